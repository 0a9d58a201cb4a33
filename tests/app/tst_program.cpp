#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>

namespace {

bool copyFolder(const QString &from, const QString &to)
{
    if (!QDir().mkpath(to))
        return false;
    const QFileInfoList entries
        = QDir(from).entryInfoList(QDir::Dirs | QDir::Files | QDir::NoDotAndDotDot);
    for (const QFileInfo &entry : entries) {
        const QString target = to + QLatin1Char('/') + entry.fileName();
        if (!(entry.isDir() ? copyFolder(entry.filePath(), target)
                            : QFile::copy(entry.filePath(), target)))
            return false;
    }
    return true;
}

// The program copied into a folder of its own, as an installation would hold
// it with the shipped themes, started there offscreen with its per-user data
// in the same folder.
struct Installation
{
    QTemporaryDir dir;
    QProcess process;

    bool start()
    {
        const QString program = dir.filePath(QStringLiteral("tolvarn-cnc"));
        if (!QFile::copy(QStringLiteral(CNC_PROGRAM), program)
            || !copyFolder(QStringLiteral(CNC_THEMES), dir.filePath(QStringLiteral("themes"))))
            return false;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        // Without OpenGL offscreen, the keyboard's Qt Quick scene draws in
        // software.
        env.insert(QStringLiteral("QT_QUICK_BACKEND"), QStringLiteral("software"));
        env.insert(QStringLiteral("XDG_DATA_HOME"), dir.filePath(QStringLiteral("data")));
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), dir.path());
        // The suite itself runs without leak checks; the program does not.
        // Whole stacks, so that the suppressions can name Qt's own frames.
        env.insert(QStringLiteral("ASAN_OPTIONS"),
            QStringLiteral("detect_leaks=1:fast_unwind_on_malloc=0:abort_on_error=0:exitcode=66"));
        env.insert(QStringLiteral("LSAN_OPTIONS"),
            QStringLiteral("print_suppressions=0:suppressions=" CNC_LEAK_SUPPRESSIONS));
        process.setProcessEnvironment(env);
        process.setWorkingDirectory(dir.path());
        process.setProgram(program);
        process.start();
        return process.waitForStarted();
    }
    QString file(const QString &name) const { return dir.filePath(name); }
};

} // namespace

class tst_Program : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void startsCreatesTheDatabaseAndQuitsOnTerminate()
    {
        Installation installation;
        QVERIFY(installation.start());
        QVERIFY(QFile::exists(installation.file(QStringLiteral("themes/darkteal/theme.rcc"))));
        QTRY_VERIFY_WITH_TIMEOUT(
            QFile::exists(installation.file(QStringLiteral("config.db"))), 60000);

        ::kill(pid_t(installation.process.processId()), SIGTERM);
        QVERIFY(installation.process.waitForFinished(60000));
        const QByteArray errors = installation.process.readAllStandardError();
        QCOMPARE(installation.process.exitStatus(), QProcess::NormalExit);
        QVERIFY2(installation.process.exitCode() == 0, errors.constData());
        QVERIFY2(!errors.contains("LeakSanitizer"), errors.constData());

        QFile database(installation.file(QStringLiteral("config.db")));
        QVERIFY(database.open(QIODevice::ReadOnly));
        QCOMPARE(database.read(15), QByteArray("SQLite format 3"));
        QVERIFY(QFile::exists(installation.file(QStringLiteral("settings.ini"))));
    }

    void aDatabaseThatCannotOpenEndsTheStart()
    {
        Installation installation;
        QVERIFY(QDir(installation.dir.path()).mkdir(QStringLiteral("config.db")));
        QVERIFY(installation.start());
        QVERIFY(installation.process.waitForFinished(60000));
        const QByteArray errors = installation.process.readAllStandardError();
        QCOMPARE(installation.process.exitStatus(), QProcess::NormalExit);
        QVERIFY2(installation.process.exitCode() == 1, errors.constData());
        QVERIFY2(errors.contains("config.db"), errors.constData());
        QVERIFY(!QFile::exists(installation.file(QStringLiteral("settings.ini"))));
    }
};

QTEST_GUILESS_MAIN(tst_Program)
#include "tst_program.moc"
