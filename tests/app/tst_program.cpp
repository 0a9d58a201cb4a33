#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRect>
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

    // Started on the X display given, offscreen and with leak checks without
    // one.
    bool start(const QString &display = QString())
    {
        const QString program = dir.filePath(QStringLiteral("tolvarn-cnc"));
        if (!QFile::exists(program)
            && (!QFile::copy(QStringLiteral(CNC_PROGRAM), program)
                || !copyFolder(QStringLiteral(CNC_THEMES), dir.filePath(QStringLiteral("themes")))))
            return false;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // Without OpenGL offscreen, the keyboard's Qt Quick scene draws in
        // software.
        env.insert(QStringLiteral("QT_QUICK_BACKEND"), QStringLiteral("software"));
        env.insert(QStringLiteral("XDG_DATA_HOME"), dir.filePath(QStringLiteral("data")));
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), dir.path());
        if (display.isEmpty()) {
            env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
            // The suite itself runs without leak checks; the program does not.
            // Whole stacks, so that the suppressions can name Qt's own frames.
            env.insert(QStringLiteral("ASAN_OPTIONS"),
                QStringLiteral(
                    "detect_leaks=1:fast_unwind_on_malloc=0:abort_on_error=0:exitcode=66"));
            env.insert(QStringLiteral("LSAN_OPTIONS"),
                QStringLiteral("print_suppressions=0:suppressions=" CNC_LEAK_SUPPRESSIONS));
        } else {
            env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
            env.insert(QStringLiteral("DISPLAY"), display);
            // Leak checks with whole stacks take minutes over a start on X.
            env.insert(QStringLiteral("ASAN_OPTIONS"), QStringLiteral("detect_leaks=0"));
        }
        process.setProcessEnvironment(env);
        process.setWorkingDirectory(dir.path());
        process.setProgram(program);
        process.start();
        return process.waitForStarted();
    }
    // Ends the program as SIGTERM does; its errors, empty when it ended well.
    QByteArray terminate()
    {
        ::kill(pid_t(process.processId()), SIGTERM);
        if (!process.waitForFinished(60000))
            return "did not end";
        const QByteArray errors = process.readAllStandardError();
        if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0
            || errors.contains("LeakSanitizer"))
            return errors.isEmpty() ? QByteArray("failed") : errors;
        return {};
    }
    QString file(const QString &name) const { return dir.filePath(name); }
};

// An X server of its own with one screen and no window manager, as a panel
// computer starts the station.
struct XServer
{
    QProcess process;
    QString display;

    bool start(const QSize &screen)
    {
        // The server writes its display number once it accepts clients.
        process.start(QStringLiteral("Xvfb"),
            { QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-nolisten"),
                QStringLiteral("tcp"), QStringLiteral("-screen"), QStringLiteral("0"),
                QStringLiteral("%1x%2x24").arg(screen.width()).arg(screen.height()) });
        QByteArray number;
        while (!number.endsWith('\n')) {
            if (!process.waitForReadyRead(30000))
                return false;
            number += process.readAllStandardOutput();
        }
        display = QStringLiteral(":") + QString::fromLatin1(number.trimmed());
        return true;
    }
    ~XServer()
    {
        process.terminate();
        process.waitForFinished(10000);
    }
};

// Runs xdotool on the display; its output, trimmed, or "failed".
QByteArray xdotool(const QString &display, const QStringList &arguments)
{
    QProcess tool;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("DISPLAY"), display);
    tool.setProcessEnvironment(env);
    tool.start(QStringLiteral("xdotool"), arguments);
    // A search with --sync waits for the program's start.
    if (!tool.waitForFinished(240000) || tool.exitCode() != 0)
        return "failed";
    return tool.readAllStandardOutput().trimmed();
}

// The visible windows of the station at the top of the display, the main
// window first once it is mapped.
QList<QByteArray> topWindows(const QString &display)
{
    const QStringList arguments { QStringLiteral("search"), QStringLiteral("--sync"),
        QStringLiteral("--maxdepth"), QStringLiteral("1"), QStringLiteral("--onlyvisible"),
        QStringLiteral("--name"), QStringLiteral("^Tolvarn") };
    const QByteArray found = xdotool(display, arguments);
    return found.isEmpty() || found == "failed" ? QList<QByteArray>() : found.split('\n');
}

// Where the window lies on its screen.
QRect windowGeometry(const QString &display, const QByteArray &window)
{
    const QByteArray shell = xdotool(display,
        { QStringLiteral("getwindowgeometry"), QStringLiteral("--shell"),
            QString::fromLatin1(window) });
    QMap<QByteArray, int> values;
    for (const QByteArray &line : shell.split('\n')) {
        const int equals = line.indexOf('=');
        if (equals > 0)
            values.insert(line.left(equals), line.mid(equals + 1).toInt());
    }
    return QRect(
        values.value("X"), values.value("Y"), values.value("WIDTH"), values.value("HEIGHT"));
}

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

    // A first start on a screen of either shape, no window manager: the
    // layout of the screen's shape in a window inside the screen.
    void firstWindowFitsTheScreen_data()
    {
        QTest::addColumn<QSize>("screen");
        QTest::addColumn<bool>("portrait");
        QTest::newRow("landscape 1920 x 1080") << QSize(1920, 1080) << false;
        QTest::newRow("portrait 1080 x 1920") << QSize(1080, 1920) << true;
        // The smallest panels the station is run on: the side columns and the
        // program's buttons leave the 3D view its room without widening the
        // window past the screen.
        QTest::newRow("landscape 1024 x 768") << QSize(1024, 768) << false;
        QTest::newRow("portrait 768 x 1024") << QSize(768, 1024) << true;
    }

    void firstWindowFitsTheScreen()
    {
        QFETCH(QSize, screen);
        QFETCH(bool, portrait);
        XServer x;
        QVERIFY(x.start(screen));
        Installation installation;
        QVERIFY(installation.start(x.display));
        const QByteArray first = topWindows(x.display).value(0);
        QVERIFY(!first.isEmpty());
        const QRect shown = windowGeometry(x.display, first);
        QCOMPARE(shown.height() > shown.width(), portrait);
        QVERIFY2(QRect(QPoint(), screen).contains(shown),
            qPrintable(QStringLiteral("%1,%2 %3x%4")
                           .arg(shown.x())
                           .arg(shown.y())
                           .arg(shown.width())
                           .arg(shown.height())));
        const QByteArray errors = installation.terminate();
        QVERIFY2(errors.isEmpty(), errors.constData());
    }
};

QTEST_GUILESS_MAIN(tst_Program)
#include "tst_program.moc"
