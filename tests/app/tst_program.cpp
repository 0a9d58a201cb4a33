#include "support/boardscript.h"
#include "support/fakecontroller.h"
#include "support/waitbound.h"

#include <QDataStream>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRect>
#include <QSettings>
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

    // Settings of "settings.ini" as the program finds them at its start.
    void configure(const QVariantMap &values)
    {
        QSettings file(dir.filePath(QStringLiteral("settings.ini")), QSettings::IniFormat);
        for (auto it = values.cbegin(); it != values.cend(); ++it)
            file.setValue(it.key(), it.value());
    }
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
    // A search with --sync waits for the program's start. Events go on
    // meanwhile: a controller in this process answers the program.
    if (!QTest::qWaitFor([&tool] { return tool.state() == QProcess::NotRunning; }, 240000)
        || tool.exitCode() != 0)
        return "failed";
    return tool.readAllStandardOutput().trimmed();
}

// Presses the keys, as the keyboard does, in the window that has the focus.
bool pressKeys(const QString &display, const QStringList &keys)
{
    return xdotool(display, QStringList { QStringLiteral("key") } + keys) != "failed";
}

// The visible window of that title, waited for; empty when none comes.
QByteArray shownWindow(const QString &display, const QString &title)
{
    const QByteArray found = xdotool(display,
        { QStringLiteral("search"), QStringLiteral("--sync"), QStringLiteral("--onlyvisible"),
            QStringLiteral("--name"), QStringLiteral("^%1$").arg(title) });
    return found == "failed" ? QByteArray() : found.split('\n').value(0);
}

bool isShown(const QString &display, const QByteArray &window)
{
    return xdotool(display,
        { QStringLiteral("search"), QStringLiteral("--onlyvisible"), QStringLiteral("--name"),
            QStringLiteral(".") })
        .split('\n')
        .contains(window);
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

// Where the station's first window lies once it is shown; empty when none
// comes.
QRect firstWindow(const QString &display)
{
    // A search can fail while the program's windows come and go (an X error
    // on a window gone mid-search): it is tried again, for a bounded time.
    QByteArray window;
    static_cast<void>(QTest::qWaitFor(
        [&] {
            window = topWindows(display).value(0);
            return !window.isEmpty();
        },
        60000));
    return window.isEmpty() ? QRect() : windowGeometry(display, window);
}

QString rectText(const QRect &rect)
{
    return QStringLiteral("%1,%2 %3x%4")
        .arg(rect.x())
        .arg(rect.y())
        .arg(rect.width())
        .arg(rect.height());
}

// A window's place as QWidget::saveGeometry keeps it (format 3), on a
// screen of that width.
QByteArray keptGeometry(const QRect &rect, int screenWidth)
{
    QByteArray kept;
    QDataStream stream(&kept, QIODevice::WriteOnly);
    stream.setVersion(QDataStream::Qt_4_0);
    stream << quint32(0x1D9D0CB) << quint16(3) << quint16(0) << rect << rect << qint32(0)
           << quint8(0) << quint8(0) << qint32(screenWidth) << rect;
    return kept;
}

// A board on loopback that identifies itself, reports Idle and answers the
// rest with "ok".
struct Board
{
    support::FakeController peer;
    support::BoardScript script;

    Board()
    {
        script.answers.insert("$$",
            { "$22=1", "$110=3000.000", "$111=3000.000", "$112=1000.000", "$130=300.000",
                "$131=300.000", "$132=100.000", "ok" });
        script.attach(peer);
        QObject::connect(&peer, &support::FakeController::realtimeReceived, &peer, [this](char b) {
            if (b == '?')
                peer.sendLine("<Idle|MPos:0.000,0.000,0.000>");
        });
    }
    // The program's settings to reach it; empty when it cannot listen.
    QVariantMap settings()
    {
        const quint16 port = peer.listenTcp();
        if (port == 0)
            return {};
        return { { QStringLiteral("connProtocol"), 1 },
            { QStringLiteral("tcpIP"), QStringLiteral("127.0.0.1") },
            { QStringLiteral("tcpPort"), port } };
    }
    // The station has read the settings, which ends its session start.
    bool waitForSession()
    {
        return QTest::qWaitFor([this] { return peer.lineTexts().contains("$$"); }, 60000)
            && peer.waitPolls(5);
    }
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

    // A start on a screen of either shape, no window manager: the layout of
    // the screen's shape in a window inside the screen.
    void firstWindowFitsTheScreen_data()
    {
        QTest::addColumn<QSize>("screen");
        QTest::addColumn<bool>("portrait");
        // The place kept by an earlier start, none for a first one.
        QTest::addColumn<QRect>("kept");
        QTest::newRow("landscape 1920 x 1080") << QSize(1920, 1080) << false << QRect();
        QTest::newRow("portrait 1080 x 1920") << QSize(1080, 1920) << true << QRect();
        // The smallest panels the station is run on: the side columns and the
        // program's buttons leave the 3D view its room without widening the
        // window past the screen.
        QTest::newRow("landscape 1024 x 768") << QSize(1024, 768) << false << QRect();
        QTest::newRow("portrait 768 x 1024") << QSize(768, 1024) << true << QRect();
        // Kept by a window that had grown past the screen.
        QTest::newRow("landscape 1024 x 768, kept 1191 wide")
            << QSize(1024, 768) << false << QRect(0, 0, 1191, 768);
    }

    void firstWindowFitsTheScreen()
    {
        QFETCH(QSize, screen);
        QFETCH(bool, portrait);
        QFETCH(QRect, kept);
        XServer x;
        QVERIFY(x.start(screen));
        Installation installation;
        if (kept.isValid()) {
            installation.configure({ { QStringLiteral("WindowGeometry/frmMain"),
                keptGeometry(kept, screen.width()) } });
        }
        QVERIFY(installation.start(x.display));
        const QRect shown = firstWindow(x.display);
        QCOMPARE(shown.height() > shown.width(), portrait);
        QVERIFY2(QRect(QPoint(), screen).contains(shown), qPrintable(rectText(shown)));
        const QByteArray errors = installation.terminate();
        QVERIFY2(errors.isEmpty(), errors.constData());
    }

    // The smallest landscape panel with a controller connected: with the
    // console shown, with each dialog of the Machine menu open and with the
    // console hidden again, the window stays on the screen, and the next
    // start finds it there. A window grown past the screen moved the panels
    // at its right edge under the operator's pointer.
    void windowStaysOnTheScreen()
    {
        const QRect screen(0, 0, 1024, 768);
        XServer x;
        QVERIFY(x.start(screen.size()));
        Board board;
        QVariantMap settings = board.settings();
        QVERIFY(!settings.isEmpty());
        settings.insert(QStringLiteral("panelConsoleVisible"), false);
        Installation installation;
        installation.configure(settings);
        QVERIFY(installation.start(x.display));
        const QByteArray window = topWindows(x.display).value(0);
        QVERIFY(!window.isEmpty());
        QVERIFY(board.waitForSession());

        const auto focus = [&x, &window] {
            return xdotool(
                       x.display, { QStringLiteral("windowfocus"), QString::fromLatin1(window) })
                != "failed";
        };
        // Each dialog is chosen by its place in the menu, all entries enabled,
        // and the window measured while the dialog is open: keys are handled
        // in order, so the console's key before it has been handled too.
        const auto openAndMeasure = [&](const QString &title, int downs) -> QString {
            if (!focus())
                return QStringLiteral("no focus");
            QStringList keys { QStringLiteral("alt+m") };
            for (int i = 0; i < downs; ++i)
                keys << QStringLiteral("Down");
            keys << QStringLiteral("Return");
            if (!pressKeys(x.display, keys))
                return QStringLiteral("no keys");
            const QByteArray dialog = shownWindow(x.display, title);
            if (dialog.isEmpty())
                return title + QStringLiteral(" did not open");
            const QRect shown = windowGeometry(x.display, window);
            // Shown is not yet focused: on a busy machine the Escape went to
            // the main window before the dialog took the focus.
            if (xdotool(x.display,
                    { QStringLiteral("windowfocus"), QStringLiteral("--sync"),
                        QString::fromLatin1(dialog) })
                == "failed")
                return title + QStringLiteral(" took no focus");
            if (!pressKeys(x.display, { QStringLiteral("Escape") })
                || !QTest::qWaitFor(
                    [&] { return !isShown(x.display, dialog); }, support::waitBoundMs))
                return title + QStringLiteral(" did not close");
            return screen.contains(shown) ? QString()
                                          : title + QStringLiteral(" open: ") + rectText(shown);
        };
        const auto toggleConsole
            = [&] { return focus() && pressKeys(x.display, { QStringLiteral("F2") }); };
        const QString controllerInfo = QStringLiteral("CNC controller");

        QVERIFY(toggleConsole());
        const std::pair<QString, int> dialogs[]
            = { { QStringLiteral("Axis Calibration"), 0 }, { controllerInfo, 1 },
                  { QStringLiteral("Properties"), 2 }, { QStringLiteral("Tools"), 3 } };
        for (const auto &[title, downs] : dialogs) {
            const QString fault = openAndMeasure(title, downs);
            QVERIFY2(fault.isEmpty(), qPrintable(fault));
        }
        QVERIFY(toggleConsole());
        const QString hidden = openAndMeasure(controllerInfo, 1);
        QVERIFY2(hidden.isEmpty(), qPrintable(hidden));
        // Shown once more, as it stays for the next start.
        QVERIFY(toggleConsole());
        const QString shownAgain = openAndMeasure(controllerInfo, 1);
        QVERIFY2(shownAgain.isEmpty(), qPrintable(shownAgain));

        const QByteArray errors = installation.terminate();
        QVERIFY2(errors.isEmpty(), errors.constData());
        const QSettings stored(
            installation.file(QStringLiteral("settings.ini")), QSettings::IniFormat);
        QCOMPARE(
            stored.value(QStringLiteral("panelConsoleVisible")).toString(), QStringLiteral("true"));
        // The next start takes the place kept.
        QVERIFY(installation.start(x.display));
        const QRect next = firstWindow(x.display);
        QVERIFY2(screen.contains(next), qPrintable(rectText(next)));
        const QByteArray nextErrors = installation.terminate();
        QVERIFY2(nextErrors.isEmpty(), nextErrors.constData());
    }
};

QTEST_GUILESS_MAIN(tst_Program)
#include "tst_program.moc"
