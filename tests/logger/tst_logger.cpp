/*
 * Follows a message all the way from qInfo and its relatives through the logger's handler to the
 * batches for the views and to the log file, and checks how the logger starts, shuts down and
 * meets a fatal message. Most tests use LoggerFixture: they set the logger up, start it, log, and
 * then either poll while it runs or call shutDown and read what is left. A fatal message ends its
 * process, so the program starts itself again as a child, and main decides by an environment
 * variable which of the two roles it plays.
 */
#include "logger/logger.h"
#include "logger/loglevel.h"
#include "logger/logsemitter.h"
#include "support/eventloop.h"
#include "support/messagelog.h"
#include "support/tempdatalocation.h"
#include "support/waitbound.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QLoggingCategory>
#include <QProcess>
#include <QRegularExpression>
#include <QtTest>

#include <memory>

using namespace logger;

namespace {

// Its presence makes main play the child, and its value "off" disables logging there.
const char fatalChildVariable[] = "CNC_LOGGER_FATAL_CHILD";
// The user's rules, set before Qt reads them at its start.
const char userRules[] = "cnc.user.info=false;cnc.user.debug=false";
// The bracketed part becomes the category. The blank after it stays with the text, which is why
// the expected lines have two blanks after the time.
const char fatalText[] = "[ctrl] Spindle driver fault";

// Receives the batches in the test's thread through a queued connection, as
// the log window does.
class BatchCollector : public QObject
{
public:
    explicit BatchCollector(LogsEmitter *emitter)
    {
        // With this object as the context, the lambda runs in its thread and the connection ends
        // with it. Being queued, a batch arrives only when the event loop runs.
        connect(
            emitter, &LogsEmitter::categorizedLogs, this,
            [this](const TCategorizedLogs &logs) { batches.append(logs); }, Qt::QueuedConnection);
    }

    // Every record of every batch, as "category|text without the time".
    QStringList records() const
    {
        QStringList result;
        for (const TCategorizedLogs &batch : batches) {
            // Only the "all" entry is read, since a record also stands under its own category and
            // would be counted twice. The text is cut two characters after the first ')', so
            // "(time)  Connected" in ctrl becomes "ctrl| Connected" with one blank left.
            for (const LogRecord &record : batch.value(QStringLiteral("all")))
                result.append(
                    record.category + '|' + record.text.mid(record.text.indexOf(')') + 2));
        }
        return result;
    }

    QList<TCategorizedLogs> batches;
};

// A logger over a temporary data folder, with Qt's message handler of the
// test (a recorder) as the one it replaces.
struct LoggerFixture
{
    // The order of the members matters: the logger must find the temporary folder and the
    // recorder's handler in place when it is made, and must be gone before either of them goes.
    support::TemporaryDataLocation location;
    support::MessageLog console;
    // Without a parent, this pointer is the only owner.
    std::unique_ptr<Logger> logger { Logger::instance(nullptr) };
    BatchCollector collector { logger->emitter() };
    // A copy, because tests still need the path after shutDown has deleted the logger.
    const QString directory = logger->logDirectory();

    QString logFile(int number = 0) const
    {
        return directory + QStringLiteral("/TolvarnCNC%1.log").arg(number);
    }

    // Ends the logger as the application does at a clean shut-down.
    void shutDown()
    {
        logger.reset();
        // The last batch is still queued for the collector and would be missing from records()
        // without this.
        QCoreApplication::processEvents();
    }
};

QByteArray readFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// In the child process: a fatal message under a started logger.
int runFatalChild(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    Logger *logger = Logger::instance(&app);
    logger->setAccumulatorEnabled(qgetenv(fatalChildVariable) != "off");
    logger->start();
    qFatal("%s", fatalText);
    // Not reached, as qFatal ends the process; the function only needs a return value.
    return 0;
}

} // namespace

class TestLogger : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void instanceIsMadeOnce();
    void lineReachesTheLogFileInTheLineFormat();
    void messagesBeforeStartWaitForTheFirstBatch();
    void severityKeepsLowerLevelsOutOfViewsAndFiles_data();
    void severityKeepsLowerLevelsOutOfViewsAndFiles();
    void disabledShowsNothingAnywhere();
    void shutDownWritesWhatWasNotWrittenYet();
    void fileLimitApplies();
    void quittingHandsTheHandlerBack();
    void otherLoggingRulesAreKept_data();
    void otherLoggingRulesAreKept();
    void fatalReachesFileAndStderrBeforeTheEnd_data();
    void fatalReachesFileAndStderrBeforeTheEnd();
};

void TestLogger::instanceIsMadeOnce()
{
    QObject parent;
    // Holds only if the tests before this one have deleted their logger.
    QCOMPARE(Logger::existingInstance(), nullptr);
    Logger *logger = Logger::instance(&parent);
    QCOMPARE(logger->parent(), &parent);
    QObject other;
    // A later call returns the same object and ignores the parent it is given.
    QCOMPARE(Logger::instance(&other), logger);
    QCOMPARE(Logger::existingInstance(), logger);
    QCOMPARE(logger->parent(), &parent);
    // Deleting a child takes it out of its parent's list, so the parent does not delete it again.
    delete logger;
    QCOMPARE(Logger::existingInstance(), nullptr);
}

void TestLogger::lineReachesTheLogFileInTheLineFormat()
{
    LoggerFixture fixture;
    fixture.logger->start();
    qInfo() << "[ctrl] Connected";
    QVERIFY(fixture.logger->logDirectory().startsWith(fixture.location.root()));
    QVERIFY(fixture.logger->logDirectory().endsWith("/Syslog"));

    // Written by the periodic write, with the logger still running.
    QTRY_VERIFY_WITH_TIMEOUT(!readFile(fixture.logFile()).isEmpty(), support::waitBoundMs);
    const QByteArray contents = readFile(fixture.logFile());
    // The pattern covers the whole file, so a second line would fail it as well.
    const QRegularExpression line(QStringLiteral(
        R"(^Info \[ctrl\] \(\d{4}-\d\d-\d\d \d\d:\d\d:\d\d\.\d{3}\)  Connected\n$)"));
    QVERIFY2(line.match(QString::fromLatin1(contents)).hasMatch(), contents.constData());
    QCOMPARE(fixture.collector.records(), QStringList { "ctrl| Connected" });
    // The handler that was replaced must see nothing while the logger runs.
    QCOMPARE(fixture.console.messages(), QStringList());
}

void TestLogger::messagesBeforeStartWaitForTheFirstBatch()
{
    LoggerFixture fixture;
    qInfo() << "[queue] early";
    // A few turns of the event loop, so that a batch sent too early would have arrived by now.
    support::runTurns(3);
    QCOMPARE(fixture.collector.batches.size(), 0);
    fixture.logger->start();
    QTRY_COMPARE_WITH_TIMEOUT(
        fixture.collector.records(), QStringList { "queue| early" }, support::waitBoundMs);
}

void TestLogger::severityKeepsLowerLevelsOutOfViewsAndFiles_data()
{
    QTest::addColumn<int>("severity");
    QTest::addColumn<QStringList>("kept");
    // The number is the lowest rank kept, counted from Debug at 0 to Critical at 3. With 2, ranks
    // 0 and 1 go and Warning and Critical stay.
    QTest::newRow("0 keeps all") << 0 << QStringList { "Debug", "Info", "Warning", "Critical" };
    QTest::newRow("3 keeps a Warning out") << 3 << QStringList { "Critical" };
    QTest::newRow("2 keeps Debug and Info out") << 2 << QStringList { "Warning", "Critical" };
}

void TestLogger::severityKeepsLowerLevelsOutOfViewsAndFiles()
{
    QFETCH(int, severity);
    QFETCH(QStringList, kept);
    LoggerFixture fixture;
    fixture.logger->setMinimumLevel(severity);
    // Debug text nobody takes is not even formatted.
    QCOMPARE(QLoggingCategory::defaultCategory()->isDebugEnabled(), severity == 0);
    fixture.logger->start();
    qDebug() << "[ctrl] Debug";
    qInfo() << "[ctrl] Info";
    qWarning() << "[ctrl] Warning";
    qCritical() << "[ctrl] Critical";
    fixture.shutDown();

    QStringList inFile;
    const QList<QByteArray> lines = readFile(fixture.logFile()).split('\n');
    for (const QByteArray &line : lines) {
        // The split leaves an empty piece after the last newline. The level is the first word of a
        // line.
        if (!line.isEmpty())
            inFile.append(QString::fromLatin1(line.left(line.indexOf(' '))));
    }
    QCOMPARE(inFile, kept);
    QStringList inViews;
    // Takes what follows the first blank: "ctrl| Warning" gives "Warning".
    for (const QString &record : fixture.collector.records())
        inViews.append(record.section(' ', 1));
    QCOMPARE(inViews, kept);
}

void TestLogger::disabledShowsNothingAnywhere()
{
    LoggerFixture fixture;
    fixture.logger->setAccumulatorEnabled(false);
    fixture.logger->start();
    qWarning() << "[ctrl] Connected";
    qCritical() << "[ctrl] Lost";
    fixture.shutDown();

    // Nothing to the views, no folder on disk, and nothing passed on to the replaced handler: the
    // messages are dropped.
    QCOMPARE(fixture.collector.batches.size(), 0);
    QVERIFY2(!QFileInfo::exists(fixture.directory), qPrintable(fixture.directory));
    QCOMPARE(fixture.console.messages(), QStringList());
}

// The last two seconds before the end, the reason for it among them, are
// what the operator needs most.
void TestLogger::shutDownWritesWhatWasNotWrittenYet()
{
    LoggerFixture fixture;
    fixture.logger->start();
    qInfo() << "[ctrl] first";
    // Once the first batch has arrived, the next message cannot be part of it, so it is left for
    // the shut-down to deliver.
    QTRY_COMPARE_WITH_TIMEOUT(fixture.collector.batches.size(), 1, support::waitBoundMs);
    qCritical() << "[ctrl] Emergency stop";
    fixture.shutDown();

    const QByteArray contents = readFile(fixture.logFile());
    // Exactly two lines: the shut-down must not write the first one a second time.
    QCOMPARE(contents.count('\n'), 2);
    QVERIFY2(contents.contains("Info [ctrl] ("), contents.constData());
    QVERIFY2(contents.endsWith(")  Emergency stop\n"), contents.constData());
    QVERIFY(contents.contains("\nCritical [ctrl] ("));
    QCOMPARE(fixture.collector.records(), QStringList({ "ctrl| first", "ctrl| Emergency stop" }));
}

void TestLogger::fileLimitApplies()
{
    LoggerFixture fixture;
    // The logger has not written yet, so the folder for the old file must be made here.
    QDir().mkpath(fixture.directory);
    {
        QFile old(fixture.logFile());
        QVERIFY(old.open(QIODevice::WriteOnly));
        old.write("old line\n");
    }
    // The 9 bytes of the old line already reach a limit of 0, so the file is emptied before the
    // new line goes in.
    fixture.logger->setFileLimit(0);
    fixture.logger->start();
    qInfo() << "[ctrl] new";
    fixture.shutDown();
    const QByteArray contents = readFile(fixture.logFile());
    QVERIFY2(
        contents.startsWith("Info [ctrl] (") && contents.count('\n') == 1, contents.constData());
}

void TestLogger::quittingHandsTheHandlerBack()
{
    support::MessageLog console;
    // Becomes null when the logger is deleted, which shows below that quitting does it without an
    // owner's help.
    QPointer<Logger> logger = Logger::instance(nullptr);
    logger->start();
    qWarning() << "[ctrl] taken";
    // Calls the signal by name through the meta-object, so its receivers act as at a real quit
    // while the application and the test go on.
    QMetaObject::invokeMethod(QCoreApplication::instance(), "aboutToQuit");
    // The logger's deletion is deferred, and waits for this.
    support::runDeferredDeletes();
    QVERIFY(logger.isNull());
    QCOMPARE(Logger::existingInstance(), nullptr);
    qWarning() << "[ctrl] after quit";
    QCOMPARE(console.messages(), QStringList { "warning: [ctrl] after quit" });
}

void TestLogger::otherLoggingRulesAreKept_data()
{
    QTest::addColumn<QString>("rules");
    QTest::addColumn<int>("type");
    // Empty rules here leave just those from the environment in force.
    QTest::newRow("QT_LOGGING_RULES, info off") << QString() << int(QtInfoMsg);
    QTest::newRow("QT_LOGGING_RULES, debug off") << QString() << int(QtDebugMsg);
    QTest::newRow("set by another part")
        << QStringLiteral("cnc.user.warning=false") << int(QtWarningMsg);
}

// The logger turns debug output off and on for its level, and leaves the
// rest to the rules: through every level and after the shut-down.
void TestLogger::otherLoggingRulesAreKept()
{
    QFETCH(QString, rules);
    QFETCH(int, type);
    // The first two rows rest on what main has set; without it the type would be enabled from the
    // start.
    QCOMPARE(qgetenv("QT_LOGGING_RULES"), QByteArray(userRules));
    QLoggingCategory::setFilterRules(rules);
    // Qt updates existing categories whenever the rules or the filter change, so these two objects
    // show the current state throughout.
    const QLoggingCategory user("cnc.user");
    const QLoggingCategory plain("cnc.plain");
    const auto userTypeEnabled = [&] { return user.isEnabled(QtMsgType(type)); };
    QVERIFY(!userTypeEnabled());
    {
        LoggerFixture fixture;
        fixture.logger->setMinimumLevel(levelRank(QtInfoMsg));
        QVERIFY(!plain.isDebugEnabled());
        QVERIFY(!userTypeEnabled());
        fixture.logger->setMinimumLevel(levelRank(QtDebugMsg));
        QVERIFY(plain.isDebugEnabled());
        QVERIFY(!userTypeEnabled());
        // Leaves debug output off on purpose: if it is on again after the block, the shut-down has
        // done that and not the last level.
        fixture.logger->setMinimumLevel(levelRank(QtWarningMsg));
        fixture.shutDown();
    }
    QVERIFY(plain.isDebugEnabled());
    QVERIFY(!userTypeEnabled());
    // Rules are global to the process and would otherwise reach the tests that follow.
    QLoggingCategory::setFilterRules(QString());
}

void TestLogger::fatalReachesFileAndStderrBeforeTheEnd_data()
{
    QTest::addColumn<bool>("enabled");
    QTest::newRow("logging on") << true;
    // The reason the process ends still reaches stderr.
    QTest::newRow("logging off: stderr only") << false;
}

// Qt ends the process as soon as the handler returns from a fatal message.
void TestLogger::fatalReachesFileAndStderrBeforeTheEnd()
{
    QFETCH(bool, enabled);
    support::TemporaryDataLocation location;
    QProcess child;
    // The child gets no arguments, so what it must know travels in this environment, which is read
    // while the temporary location stands.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(fatalChildVariable, enabled ? "on" : "off");
    child.setProcessEnvironment(environment);
    child.start(QCoreApplication::applicationFilePath(), QStringList());
    QVERIFY(child.waitForFinished(60000));
    // qFatal aborts, so a normal exit would mean that the message did not end the process.
    QCOMPARE(child.exitStatus(), QProcess::CrashExit);

    const QByteArray stderrText = child.readAllStandardError();
    QVERIFY2(stderrText.contains("Fatal [ctrl] ("), stderrText.constData());
    QVERIFY2(stderrText.contains(")  Spindle driver fault\n"), stderrText.constData());

    QStringList files;
    // Searches the whole temporary folder, so a file in the wrong place is found too and fails the
    // test.
    QDirIterator it(
        location.root(), { "TolvarnCNC0.log" }, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext())
        files.append(it.next());
    if (!enabled) {
        QCOMPARE(files, QStringList());
        return;
    }
    QCOMPARE(files.size(), 1);
    QVERIFY2(files.first().endsWith("/Syslog/TolvarnCNC0.log"), qPrintable(files.first()));
    const QByteArray contents = readFile(files.first());
    const QRegularExpression line(QStringLiteral(
        R"(^Fatal \[ctrl\] \(\d{4}-\d\d-\d\d \d\d:\d\d:\d\d\.\d{3}\)  Spindle driver fault\n$)"));
    QVERIFY2(line.match(QString::fromLatin1(contents)).hasMatch(), contents.constData());
}

int main(int argc, char **argv)
{
    // Must come first: a child that ran the tests would start children of its own.
    if (qEnvironmentVariableIsSet(fatalChildVariable))
        return runFatalChild(argc, argv);
    qputenv("QT_LOGGING_RULES", userRules);
    QCoreApplication app(argc, argv);
    TestLogger test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_logger.moc"
