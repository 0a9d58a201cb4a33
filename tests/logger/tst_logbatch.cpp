/*
 * Follows log lines from the caught message to the batch handed to listeners. A LogEvent keeps
 * type, text, context and time, and LogAccumulator::add() posts it to be collected on a turn of
 * the event loop, so a test runs one turn before it expects the event there. LogsEmitter takes
 * what was collected, turns it into LogRecords with a category and emits categorizedLogs, then
 * logs. EmitterFixture does the logging and keeps the batches; its tests either call emitLogs()
 * themselves or start the timer and wait.
 */
#include "logger/logaccumulator.h"
#include "logger/logevent.h"
#include "logger/loglevel.h"
#include "logger/logrecord.h"
#include "logger/logsemitter.h"
#include "support/eventloop.h"
#include "support/waitbound.h"

#include <QtTest>

using namespace logger;

namespace {

const QString timeFormat = QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz");

LogEvent makeEvent(QtMsgType type, const QString &message)
{
    return LogEvent(type, QMessageLogContext(), message);
}

// What one batch of the emitter handed out, in the order it did so.
struct Batch
{
    QStringList order;
    TCategorizedLogs categorized;
    TLogs all;
};

struct EmitterFixture
{
    LogAccumulator accumulator;
    LogsEmitter emitter { &accumulator };
    QList<Batch> batches;

    EmitterFixture()
    {
        QObject::connect(&emitter, &LogsEmitter::categorizedLogs, [this](const auto &logs) {
            // A batch begins with categorizedLogs, and the handler for logs below completes the
            // last one. It relies on that order, since last() needs a list that is not empty.
            batches.append(Batch());
            batches.last().order.append(QStringLiteral("categorizedLogs"));
            batches.last().categorized = logs;
        });
        QObject::connect(&emitter, &LogsEmitter::logs, [this](const TLogs &logs) {
            batches.last().order.append(QStringLiteral("logs"));
            batches.last().all = logs;
        });
    }

    void log(QtMsgType type, const QString &message)
    {
        accumulator.add(makeEvent(type, message));
        support::runOneTurn();
    }
};

QStringList categories(const TLogs &logs)
{
    QStringList result;
    for (const LogRecord &record : logs)
        result.append(record.category);
    return result;
}

} // namespace

class TestLogBatch : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void levelsRankApartFromQtNumbers_data();
    void levelsRankApartFromQtNumbers();
    void forEachLevelVisitsInRankOrder();

    void eventKeepsMessageAndContext();
    void tagBecomesCategory_data();
    void tagBecomesCategory();

    void accumulatorFiltersOnArrival_data();
    void accumulatorFiltersOnArrival();
    void accumulatorAddReturnsBeforeCollecting();
    void accumulatorStaysBounded();

    void quietSecondEmitsNothing();
    void batchGroupsByCategoryWithAllFirstInOrder();
    void allTagHasNoListOfItsOwn();
    void batchTimerDrainsEverySecond();
    void batchWaitsOnlyWhileEventsDo_data();
    void batchWaitsOnlyWhileEventsDo();
};

void TestLogBatch::levelsRankApartFromQtNumbers_data()
{
    // Qt numbers its types 0 Debug, 1 Warning, 2 Critical, 3 Fatal and 4 Info, which is not the
    // order of severity. The rank puts Info between Debug and Warning, and a number outside the
    // table gets -1 and a null name.
    QTest::addColumn<int>("type");
    QTest::addColumn<int>("rank");
    QTest::addColumn<QString>("name");
    QTest::newRow("debug") << int(QtDebugMsg) << 0 << "Debug";
    QTest::newRow("info ranks 1 though Qt numbers it 4") << int(QtInfoMsg) << 1 << "Info";
    QTest::newRow("warning") << int(QtWarningMsg) << 2 << "Warning";
    QTest::newRow("critical") << int(QtCriticalMsg) << 3 << "Critical";
    QTest::newRow("fatal") << int(QtFatalMsg) << 4 << "Fatal";
    QTest::newRow("outside the table") << 17 << -1 << QString();
}

void TestLogBatch::levelsRankApartFromQtNumbers()
{
    QFETCH(int, type);
    QFETCH(int, rank);
    QFETCH(QString, name);
    QCOMPARE(levelRank(type), rank);
    QCOMPARE(levelName(type), name);
    // QCOMPARE takes a null and an empty string as equal, so null is compared by itself.
    QCOMPARE(levelName(type).isNull(), name.isNull());
}

void TestLogBatch::forEachLevelVisitsInRankOrder()
{
    QStringList names;
    // Visiting by Qt's numbers would put Info last, after Fatal.
    forEachLevel([&names](QtMsgType type) { names.append(levelName(type)); });
    QCOMPARE(names, QStringList({ "Debug", "Info", "Warning", "Critical", "Fatal" }));
}

void TestLogBatch::eventKeepsMessageAndContext()
{
    const QMessageLogContext context("motion.cpp", 42, "void move()", "default");
    // Bounds the event's time from below; the check further down bounds it from above, so no exact
    // time is needed.
    const QDateTime before = QDateTime::currentDateTime();
    const LogEvent caught(QtWarningMsg, context, QStringLiteral("[jog] Ä limit"));
    QCOMPARE(caught.message(), QStringLiteral("[jog] Ä limit"));
    QCOMPARE(caught.type(), int(QtWarningMsg));
    QCOMPARE(caught.line(), 42);
    QCOMPARE(caught.file(), QStringLiteral("motion.cpp"));
    QCOMPARE(caught.function(), QStringLiteral("void move()"));
    QCOMPARE(caught.category(), QStringLiteral("default"));
    QVERIFY(caught.time() >= before && caught.time() <= QDateTime::currentDateTime());
    QCOMPARE(caught.time().timeSpec(), Qt::LocalTime);

    const LogEvent bare = makeEvent(QtInfoMsg, QStringLiteral("x"));
    QVERIFY(bare.file().isNull());
    QVERIFY(bare.function().isNull());
}

void TestLogBatch::tagBecomesCategory_data()
{
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("category");
    QTest::addColumn<QString>("rest");
    // The text puts one blank after the time and then whatever followed the tag. Here that is "
    // Connected" with its own blank, which makes two.
    QTest::newRow("tag keeps the blank after it") << "[ctrl] Connected"
                                                  << "ctrl"
                                                  << "  Connected";
    QTest::newRow("no tag") << "hello"
                            << "other"
                            << " hello";
    // Empty brackets name no category, so the line goes to other, yet the brackets are cut off. An
    // unclosed tag, in the next row, stays in the text.
    QTest::newRow("empty tag") << "[]x"
                               << "other"
                               << " x";
    QTest::newRow("unclosed tag") << "[ctrl Connected"
                                  << "other"
                                  << " [ctrl Connected";
    QTest::newRow("only a tag") << "[ctrl]"
                                << "ctrl"
                                << " ";
    QTest::newRow("case counts") << "[Ctrl] a"
                                 << "Ctrl"
                                 << "  a";
    QTest::newRow("tag later in the text") << "a [ctrl] b"
                                           << "other"
                                           << " a [ctrl] b";
}

void TestLogBatch::tagBecomesCategory()
{
    QFETCH(QString, message);
    QFETCH(QString, category);
    QFETCH(QString, rest);
    const LogEvent caught = makeEvent(QtCriticalMsg, message);
    const LogRecord record = formatLogRecord(caught);
    QCOMPARE(record.category, category);
    QCOMPARE(record.text, '(' + caught.time().toString(timeFormat) + ')' + rest);
    QCOMPARE(record.type, int(QtCriticalMsg));
}

void TestLogBatch::accumulatorFiltersOnArrival_data()
{
    QTest::addColumn<bool>("enabled");
    QTest::addColumn<int>("minimumRank");
    QTest::addColumn<QStringList>("kept");
    const QStringList everyLevel { "d", "i", "w", "c", "f" };
    // An event is kept when its rank reaches the minimum. At 2, Warning (rank 2) stays and Info
    // (rank 1) goes; by Qt's own numbers, 1 and 4, it would be the other way round.
    QTest::newRow("defaults keep Info and up") << true << 1 << QStringList { "i", "w", "c", "f" };
    QTest::newRow("rank 0 keeps all") << true << 0 << everyLevel;
    QTest::newRow("rank 2 drops Debug and Info") << true << 2 << QStringList { "w", "c", "f" };
    QTest::newRow("rank 3 drops a Warning") << true << 3 << QStringList { "c", "f" };
    QTest::newRow("disabled keeps nothing") << false << 0 << QStringList();
}

void TestLogBatch::accumulatorFiltersOnArrival()
{
    QFETCH(bool, enabled);
    QFETCH(int, minimumRank);
    QFETCH(QStringList, kept);
    LogAccumulator accumulator;
    accumulator.setEnabled(enabled);
    accumulator.setMinimumLevel(minimumRank);
    const QList<QPair<QtMsgType, QString>> messages { { QtDebugMsg, "d" }, { QtInfoMsg, "i" },
        { QtWarningMsg, "w" }, { QtCriticalMsg, "c" }, { QtFatalMsg, "f" } };
    for (const auto &message : messages)
        accumulator.add(makeEvent(message.first, message.second));
    support::runOneTurn();

    QStringList collected;
    for (const LogEvent &caught : accumulator.takeAll())
        collected.append(caught.message());
    QCOMPARE(collected, kept);
    // The first takeAll() emptied the accumulator, so an event is handed out once.
    QVERIFY(accumulator.takeAll().isEmpty());
}

// The flag applies when the posted call runs, not when the message is logged.
void TestLogBatch::accumulatorAddReturnsBeforeCollecting()
{
    LogAccumulator accumulator;
    accumulator.add(makeEvent(QtInfoMsg, "early"));
    QVERIFY(accumulator.takeAll().isEmpty());
    // Switched off between add() and the turn that collects, so the posted event is dropped.
    accumulator.setEnabled(false);
    support::runOneTurn();
    QVERIFY(accumulator.takeAll().isEmpty());
}

void TestLogBatch::accumulatorStaysBounded()
{
    LogAccumulator accumulator;
    const int extra = 5;
    // Five more than fit are logged. The oldest give way, so messages 0 to 4 are gone, 5 is the
    // first and the last is maxCollected + 4.
    for (int i = 0; i < LogAccumulator::maxCollected + extra; ++i)
        accumulator.add(makeEvent(QtInfoMsg, QString::number(i)));
    support::runOneTurn();
    const QList<LogEvent> collected = accumulator.takeAll();
    QCOMPARE(collected.size(), LogAccumulator::maxCollected);
    QCOMPARE(collected.first().message(), QString::number(extra));
    QCOMPARE(collected.last().message(), QString::number(LogAccumulator::maxCollected + extra - 1));
}

void TestLogBatch::quietSecondEmitsNothing()
{
    EmitterFixture fixture;
    fixture.emitter.emitLogs();
    QCOMPARE(fixture.batches.size(), 0);

    fixture.log(QtInfoMsg, "[ctrl] a");
    fixture.emitter.emitLogs();
    // The call before drained the accumulator; this one finds nothing and must not add an empty
    // batch.
    fixture.emitter.emitLogs();
    QCOMPARE(fixture.batches.size(), 1);
}

void TestLogBatch::batchGroupsByCategoryWithAllFirstInOrder()
{
    EmitterFixture fixture;
    fixture.log(QtInfoMsg, "[queue] sent");
    fixture.log(QtWarningMsg, "[ctrl] Connected");
    fixture.log(QtInfoMsg, "[queue] done");
    fixture.emitter.emitLogs();

    QCOMPARE(fixture.batches.size(), 1);
    const Batch &batch = fixture.batches.first();
    QCOMPARE(batch.order, QStringList({ "categorizedLogs", "logs" }));
    // queue was logged first, but the keys come as all, ctrl, queue; within a list the order of
    // arrival is kept.
    QCOMPARE(batch.categorized.keys(), QStringList({ "all", "ctrl", "queue" }));
    QCOMPARE(categories(batch.all), QStringList({ "queue", "ctrl", "queue" }));
    QCOMPARE(categories(batch.categorized.value("all")), categories(batch.all));
    QCOMPARE(batch.categorized.value("queue").size(), 2);
    QVERIFY(batch.categorized.value("queue").at(1).text.endsWith(QLatin1String(")  done")));
    QCOMPARE(batch.categorized.value("ctrl").first().type, int(QtWarningMsg));
}

void TestLogBatch::allTagHasNoListOfItsOwn()
{
    EmitterFixture fixture;
    fixture.log(QtInfoMsg, "[all] everyone");
    fixture.log(QtInfoMsg, "[ctrl] one");
    fixture.emitter.emitLogs();
    const TCategorizedLogs &categorized = fixture.batches.first().categorized;
    // A line tagged [all] falls under the same key as the list of everything. That list must hold
    // two records, not the tagged one twice.
    QCOMPARE(categorized.keys(), QStringList({ "all", "ctrl" }));
    QCOMPARE(categories(categorized.value("all")), QStringList({ "all", "ctrl" }));
}

void TestLogBatch::batchTimerDrainsEverySecond()
{
    EmitterFixture fixture;
    fixture.emitter.start();
    fixture.log(QtInfoMsg, "[ctrl] a");
    QTRY_COMPARE_WITH_TIMEOUT(fixture.batches.size(), 1, support::waitBoundMs);
    fixture.log(QtInfoMsg, "[ctrl] b");
    QTRY_COMPARE_WITH_TIMEOUT(fixture.batches.size(), 2, support::waitBoundMs);
    // The second batch carries the new line alone; the first line was drained with the batch
    // before.
    QCOMPARE(fixture.batches.last().all.size(), 1);
}

void TestLogBatch::batchWaitsOnlyWhileEventsDo_data()
{
    QTest::addColumn<bool>("loggedBeforeStart");
    QTest::newRow("first event after the start") << false;
    QTest::newRow("event collected before the start") << true;
}

// An idle log thread sleeps: nothing wakes it until there is a line to hand out.
void TestLogBatch::batchWaitsOnlyWhileEventsDo()
{
    QFETCH(bool, loggedBeforeStart);
    EmitterFixture fixture;
    // log() runs a turn, so the event lies in the accumulator before the emitter starts, and the
    // start has to notice it.
    if (loggedBeforeStart)
        fixture.log(QtInfoMsg, "[ctrl] early");
    fixture.emitter.start();
    support::runOneTurn();
    // Once started, the emitter waits for a batch just when something was collected before; an
    // empty accumulator leaves it idle.
    QCOMPARE(fixture.emitter.isBatchPending(), loggedBeforeStart);

    if (!loggedBeforeStart) {
        fixture.log(QtInfoMsg, "[ctrl] a");
        QCOMPARE(fixture.emitter.isBatchPending(), true);
    }
    QTRY_COMPARE_WITH_TIMEOUT(fixture.batches.size(), 1, support::waitBoundMs);
    QCOMPARE(fixture.emitter.isBatchPending(), false);

    // After a drain the emitter is idle again, and a later event has to start the wait anew.
    fixture.log(QtInfoMsg, "[ctrl] b");
    QCOMPARE(fixture.emitter.isBatchPending(), true);
    QTRY_COMPARE_WITH_TIMEOUT(fixture.batches.size(), 2, support::waitBoundMs);
    QCOMPARE(fixture.emitter.isBatchPending(), false);
}

// The batch timer needs an event loop but no window system, so a QCoreApplication is enough.
QTEST_GUILESS_MAIN(TestLogBatch)
#include "tst_logbatch.moc"
