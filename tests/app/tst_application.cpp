/*
 * Runs the whole application against fake boards on loopback and checks how its parts work
 * together, from start-up and shared services to polling, readiness and stored data. main builds
 * one Application over temporary folders, and the tests share it through its static accessors. A
 * test that needs a machine makes a Board, points the settings at it and waits for the session,
 * since changing the settings is what opens the connection. After each test cleanup aims the
 * settings at a missing serial port, waits for the session to end and resets several settings, so
 * the next test starts disconnected.
 */
#include "app/application.h"
#include "app/managers.h"
#include "controller/axes.h"
#include "controller/cncinfo.h"
#include "controller/connection/connection.h"
#include "controller/controller.h"
#include "controller/status/cncstatus.h"
#include "gui/dynamicorientation.h"
#include "gui/virtualkeyboard.h"
#include "gui/waylandpopupfocusfixer.h"
#include "machine/jogcontroller.h"
#include "machine/machinedescriptor.h"
#include "machine/octantview.h"
#include "scripting/macromanager.h"
#include "scripting/scriptvars.h"
#include "services/advancedmode.h"
#include "services/control/controlfunctions.h"
#include "services/control/overriding.h"
#include "services/control/toolcontrol.h"
#include "services/mainproviderinheritable.h"
#include "settings/database/macrossettings.h"
#include "settings/database/scriptvarssettings.h"
#include "settings/mainsettings.h"
#include "settings/records/macroaction.h"
#include "settings/settings.h"
#include "support/boardscript.h"
#include "support/fakecontroller.h"
#include "support/messagelog.h"
#include "support/stubmainexecutor.h"
#include "support/tempapplicationdirectory.h"
#include "support/tempdatalocation.h"
#include "support/waitbound.h"
#include "ui/mainwindow/frmmain.h"

#include <QElapsedTimer>
#include <QSettings>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

#include <algorithm>
#include <memory>
#include <stdexcept>

namespace {

MainSettings *settings() { return Managers::mainSettings(); }

// A board on loopback at a port above 32767, answering every status poll.
struct Board
{
    support::FakeController peer;
    support::BoardScript script;

    // Read at each poll, so assigning it changes the next report. It may carry further fields:
    // "Idle|MPG:1" is sent as <Idle|MPG:1|MPos:0.000,0.000,0.000>.
    QByteArray state = "Idle";

    explicit Board(const QByteArray &model = "4")
    {
        // The model number reaches the station through this answer: a board made with "10" replies
        // $459=10 and then ok, and CncInfo ends up with model 10.
        script.answers.insert("$459", { "$459=" + model, "ok" });
        script.attach(peer);
        // The question mark is the status poll; other realtime bytes get no reply. The peer is the
        // context object, so the connection ends with it.
        QObject::connect(&peer, &support::FakeController::realtimeReceived, &peer, [this](char b) {
            if (b == '?')
                peer.sendLine("<" + state + "|MPos:0.000,0.000,0.000>");
        });
    }

    // Points the station at this board over TCP.
    quint16 connect()
    {
        // The range starts just above what a signed 16-bit number holds: 32768 would turn into
        // -32768 there.
        const quint16 port = peer.listenTcp(32768, 60999);
        settings()->tcpIP.setValue(QStringLiteral("127.0.0.1"));
        settings()->tcpPort.setValue(port);
        // Set last: cleanup leaves the protocol at Serial, so the switch to TCP finds this board's
        // address and port already in place.
        settings()->connProtocol.setValue(MainSettings::TCP);
        return port;
    }
};

bool waitForSession()
{
    controller::Controller *cnc = Managers::controller();
    // The session may have begun before the spy existed, so the state is asked first and the
    // signal is awaited only without one. The result is false when the wait times out.
    QSignalSpy sessions(cnc, &controller::Controller::newSession);
    return cnc->session() || sessions.wait(support::waitBoundMs);
}

// Back to a serial port that does not exist: nothing is connected.
void disconnectAll()
{
    // The path comes before the protocol, so the switch to Serial cannot open a port that was set
    // earlier.
    settings()->port.setValue(QStringLiteral("/nonexistent/tty"));
    settings()->connProtocol.setValue(MainSettings::Serial);
}

// A panel's share of the services, handed down as the main window would.
class Holder : public MainProviderInheritable
{
public:
    Holder(IMainExecutor *executor, IControlFunctions *functions)
    {
        // The last three services stay null; the tests use a Holder only for isMachineReady and
        // bindMachineStateChanges.
        setServices(executor, functions, nullptr, nullptr, nullptr);
    }
};

} // namespace

class tst_Application : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        // The posted initialisation and the posted show.
        QTRY_VERIFY(Application::instance()->mainWindow());
        QTRY_VERIFY(Application::instance()->mainWindow()->isVisible());
        // Asked without waiting: by the time the window is visible, the initialisation must
        // already be over.
        QVERIFY(!Application::instance()->isInitializing());
    }

    void mainWindowFollowsOrientationAndTheKeyboardIsThere()
    {
        const DynamicOrientation *orientation
            = DynamicOrientation::find(Application::instance()->mainWindow());
        QVERIFY(orientation);
        // The offscreen screen is wider than high.
        QCOMPARE(orientation->orientation(), Qt::LandscapeOrientation);
        QVERIFY(Application::instance()->findChild<software_keyboard::VirtualKeyboard *>());
        // Only a Wayland session needs its popups' focus fixed.
        QVERIFY(!Application::instance()->findChild<software_keyboard::WaylandPopupFocusFixer *>());
    }
    // The inherited accessors stand below the shell and reach the
    // application's own objects through what it registered.
    void inheritedAccessorsAnswerTheApplicationsObjects()
    {
        Application *app = Application::instance();
        QCOMPARE(MainProviderInheritable::mainSettings(), app->mainSettings());
        // The cast brings both sides to one pointer type and adjusts the address to the base
        // class, as QCOMPARE needs.
        QCOMPARE(MainProviderInheritable::mainProvider(), static_cast<MainProvider *>(app));
        QCOMPARE(MainProviderInheritable::controller(), Managers::controller());
        QCOMPARE(MainProviderInheritable::cncStatus(), Managers::cncStatus());
        QCOMPARE(MainProviderInheritable::workPosition(), Managers::workPosition());
    }

    // The service holders answer the main window's machine services, which
    // the window handed down.
    void machineServicesAreTheMainWindowsObjects()
    {
        frmMain *window = Application::instance()->mainWindow();
        auto *functions = window->findChild<ControlFunctions *>();
        QVERIFY(functions);
        // Converted once, because an object's address as an interface can differ from its address
        // as a QObject. The comparisons below are all between interface pointers.
        IControlFunctions *asInterface = functions;
        QCOMPARE(Application::instance()->controlFunctions(), asInterface);
        QCOMPARE(Managers::controlFunctions(), asInterface);
        QCOMPARE(window->controlFunctions(), asInterface);
        auto *jog = window->findChild<JogController *>();
        QVERIFY(jog);
        QCOMPARE(Managers::jogController(), static_cast<IJogController *>(jog));
        // Two null pointers would compare equal, so the executor is checked by itself before the
        // comparisons.
        QVERIFY(Managers::mainExecutor());
        QCOMPARE(Managers::mainExecutor(), window->mainExecutor());
        QCOMPARE(functions->mainExecutor(), window->mainExecutor());
        ToolControl *tool = window->findChild<ToolControl *>();
        Overriding *overriding = window->findChild<Overriding *>();
        QVERIFY(tool);
        QVERIFY(overriding);
        QCOMPARE(Managers::toolControl(), tool);
        QCOMPARE(Managers::overriding(), overriding);
        // Three unrelated services seen through their common base: each must have been given the
        // same control functions and the same script variables as the window.
        for (const MainProviderInheritable *holder :
            { static_cast<MainProviderInheritable *>(functions),
                static_cast<MainProviderInheritable *>(tool),
                static_cast<MainProviderInheritable *>(overriding) }) {
            QCOMPARE(holder->controlFunctions(), asInterface);
            QCOMPARE(holder->scriptVars(), window->scriptVars());
            QVERIFY(holder->scriptVars());
        }
    }

    // What a slot lets escape is logged once and the event loop goes on.
    void anExceptionLeavingASlotIsLoggedAndSurvived()
    {
        // Made before the timers, so that it is listening when the exception is logged.
        support::MessageLog log;
        // A zero timer fires from the event loop, so the exception leaves a slot called by the
        // application and not this test function.
        QTimer::singleShot(0, qApp, [] { throw std::runtime_error("key does not exist"); });
        bool next = false;
        // Queued behind the throwing timer: once it has run, the exception is over and the loop
        // has survived it.
        QTimer::singleShot(0, qApp, [&next] { next = true; });
        QTRY_VERIFY(next);
        const QStringList failures = log.messages().filter(QStringLiteral("critical: [app]"));
        QCOMPARE(failures.size(), 1);
        QVERIFY2(failures.first().contains(QStringLiteral("key does not exist")),
            qPrintable(failures.first()));
    }

    void cleanup()
    {
        // Qt Test calls this after each test function and each data row, wherever it is declared,
        // also when the test failed.
        disconnectAll();
        // Without this wait the next waitForSession could return at once on the old session,
        // before its own board is connected.
        QTRY_VERIFY(!Managers::controller()->session());
        settings()->advancedMode.setValue(false);
        settings()->machineType.setValue(machine::Gantry);
        settings()->latheCutterOppositeSide.setValue(false);
        settings()->queryStateTime.setValue(40);
    }

    void connectsOverTcpAbove32767AndPollsAtTheSetInterval()
    {
        Board board;
        QVERIFY(board.connect() > 32767);
        QVERIFY(waitForSession());

        // Changed during a live session: the new interval has to take effect without a new
        // connection, which the last line checks by the count of 1.
        settings()->queryStateTime.setValue(200);
        board.peer.clearReceived();
        QSignalSpy polls(&board.peer, &support::FakeController::realtimeReceived);
        QElapsedTimer clock;
        clock.start();
        QList<qint64> times;
        // Only the polls: a session also brings the overrides in step.
        while (times.size() < 5 && polls.wait(support::waitBoundMs)) {
            for (const QList<QVariant> &poll : qAsConst(polls)) {
                if (poll.at(0).value<char>() == '?')
                    times.append(clock.elapsed());
            }
            polls.clear();
        }
        QCOMPARE(times.size(), 5);
        // The peer reads in this thread: a turn taken late makes one gap long
        // and the next short, so the typical gap is what counts.
        QList<qint64> gaps;
        QStringList shown;
        for (int i = 1; i < times.size(); ++i) {
            gaps << times.at(i) - times.at(i - 1);
            shown << QString::number(gaps.constLast());
        }
        std::sort(gaps.begin(), gaps.end());
        // Five times give four gaps, and index 2 of the sorted list is the upper of the middle
        // two. Gaps of 20, 200, 200 and 380 ms yield 200, so one late turn does no harm. The limit
        // of 150 leaves 50 ms of slack.
        QVERIFY2(gaps.at(gaps.size() / 2) >= 150,
            qPrintable(QStringLiteral("poll gaps %1 ms").arg(shown.join(QStringLiteral(", ")))));
        QCOMPARE(board.peer.connectionCount(), 1);
    }

    // A status period of 0 or below from the file would poll thousands of
    // times a second: the polls come at most every 10 ms. Counted over 30
    // polls, a busy machine only makes them slower.
    void storedStatusPeriodBelowTheBoundPollsEvery10Ms_data()
    {
        QTest::addColumn<int>("stored");
        QTest::newRow("0") << 0;
        QTest::newRow("-5") << -5;
    }
    void storedStatusPeriodBelowTheBoundPollsEvery10Ms()
    {
        QFETCH(int, stored);
        Board board;
        board.connect();
        QVERIFY(waitForSession());
        {
            // QSettings writes its changes out when it is destroyed, so the inner scope must end
            // before the file is read again below.
            QSettings file(MainSettings::fileName(), QSettings::IniFormat);
            file.setValue(QStringLiteral("queryStateTime"), stored);
        }
        support::MessageLog log;
        Settings file(MainSettings::fileName());
        // Loaded from the file and not set directly, because the value under test is one that is
        // already stored. Zero and -5 must each give exactly one warning.
        settings()->queryStateTime.load(&file);
        QCOMPARE(log.warnings().filter(QStringLiteral("Status query period")).size(), 1);

        // Waits for a poll first, so the clock starts while polling is under way and not during a
        // pause before it.
        QVERIFY(board.peer.waitPolls(1));
        QElapsedTimer clock;
        clock.start();
        constexpr int polls = 30;
        QVERIFY(board.peer.waitPolls(polls));
        // At one poll every 10 ms, 30 polls take about 300 ms; the check accepts 150 and more. The
        // message divides by at least 1, as the elapsed time can be 0.
        const qint64 elapsed = clock.elapsed();
        // Twice the rate the bound allows, for polls already on their way.
        QVERIFY2(elapsed >= polls * 1000 / 200,
            qPrintable(
                QStringLiteral("%1 polls a second").arg(polls * 1000 / qMax<qint64>(elapsed, 1))));
    }

    // 70000 cut to 16 bits is 4464.
    void tcpPortOutsideTheRangeIsRefused()
    {
        // Listens where a shortened port number would lead: 70000 - 65536 = 4464.
        support::FakeController wrongService;
        // The port is fixed by the arithmetic: another program on this
        // machine may hold it.
        if (wrongService.listenTcp(4464, 4464) != 4464)
            QSKIP("Port 4464 is in use by another program");
        support::MessageLog log;
        settings()->tcpIP.setValue(QStringLiteral("127.0.0.1"));
        settings()->tcpPort.setValue(70000);
        settings()->connProtocol.setValue(MainSettings::TCP);
        // Another setting applies the connection again, with the same port.
        settings()->tcpIP.setValue(QStringLiteral("localhost"));
        // Taken before the good board connects, so later warnings cannot mix in. The bad port was
        // applied more than once by now, yet a single warning is expected.
        const QStringList warnings = log.warnings();

        // A good port afterwards connects: long enough for the wrong one to
        // have been reached, had it been tried.
        Board board;
        board.connect();
        QVERIFY(waitForSession());
        // Checked only after a full session, when a connection to the wrong port would have been
        // accepted and counted.
        QCOMPARE(wrongService.connectionCount(), 0);
        QCOMPARE(warnings,
            QStringList({ QStringLiteral(
                "[app] TCP port 70000 is outside 1-65535; the connection is not opened") }));
    }

    void machineReady_data()
    {
        QTest::addColumn<bool>("running");
        QTest::addColumn<bool>("jogging");
        QTest::addColumn<QByteArray>("report");
        QTest::addColumn<bool>("ready");

        // The only row in which the machine is ready; each row below spoils exactly one condition
        // and leaves the others as they are here.
        QTest::newRow("clear and Idle") << false << false << QByteArray("Idle") << true;
        // The board still reports Idle, so only the executor can tell that a program is running.
        QTest::newRow("program running, Idle") << true << false << QByteArray("Idle") << false;
        QTest::newRow("jog pending") << false << true << QByteArray("Idle") << false;
        QTest::newRow("pendant has control") << false << false << QByteArray("Idle|MPG:1") << false;
        QTest::newRow("Run") << false << false << QByteArray("Run") << false;
    }
    void machineReady()
    {
        QFETCH(bool, running);
        QFETCH(bool, jogging);
        QFETCH(QByteArray, report);
        QFETCH(bool, ready);

        Board board;
        board.connect();
        QTRY_VERIFY_WITH_TIMEOUT(Managers::controller()->session(), support::waitBoundMs);
        QTRY_VERIFY(MainProviderInheritable::isControllerStatusValid());

        // The executor, jog controller and functions are the test's own, so the main window's are
        // left alone. The holder gets pointers to them and is declared last, which destroys it
        // first.
        support::StubMainExecutor executor;
        JogController jog(Managers::controller(), &executor);
        ControlFunctions functions(&jog, nullptr);
        Holder holder(&executor, &functions);
        executor.executing = running;
        if (jogging) {
            // The jog line stays unanswered, so it stays pending.
            board.peer.setResponder([](const support::FakeController::Line &) {});
            // Sent after the responder was replaced, as otherwise the board script could answer
            // the line and end the jog.
            jog.stepJog(controller::AxisId::X, 1.0, 100);
            QTRY_VERIFY(jog.isJogging());
        }
        board.state = report;
        // The new state arrives only with a later poll, hence the waiting. "Idle|MPG:1" still
        // counts as idle, so this line cannot tell when that report has come; the next one waits
        // for the pendant's part of it.
        QTRY_COMPARE(Managers::cncStatus()->isIdle(), report.startsWith("Idle"));
        QTRY_COMPARE(Managers::cncStatus()->isDesktopAppMode(), !report.contains("MPG"));

        QCOMPARE(holder.isMachineReady(), ready);
    }

    void machineStateChangesReachTheBinding()
    {
        Board board;
        board.connect();
        QTRY_VERIFY_WITH_TIMEOUT(Managers::controller()->session(), support::waitBoundMs);
        QTRY_VERIFY(MainProviderInheritable::isControllerStatusValid());

        support::StubMainExecutor executor;
        JogController jog(Managers::controller(), &executor);
        ControlFunctions functions(&jog, nullptr);
        Holder holder(&executor, &functions);
        // Stands in for a panel as the owner of the binding: destroying it must end all the calls.
        auto panel = std::make_unique<QObject>();
        int calls = 0;
        holder.bindMachineStateChanges(panel.get(), [&calls] { ++calls; });

        board.state = "Run";
        QTRY_VERIFY(Managers::cncStatus()->isRun());
        // The session was already Idle, so going to Run is one change and makes one call. The two
        // emits below add one each, which shows that every source is bound once.
        QCOMPARE(calls, 1);
        Q_EMIT executor.events()->executionStarted(nullptr);
        QCOMPARE(calls, 2);
        Q_EMIT jog.joggingChanged();
        QCOMPARE(calls, 3);

        panel.reset();
        // With the panel gone, both a program start and a status change must leave the count at 3.
        // The wait for Idle makes sure the status change really happened.
        Q_EMIT executor.events()->executionStarted(nullptr);
        board.state = "Idle";
        QTRY_VERIFY(Managers::cncStatus()->isIdle());
        QCOMPARE(calls, 3);
    }

    void machineKind_data()
    {
        QTest::addColumn<int>("type");
        QTest::addColumn<bool>("oppositeSide");
        QTest::addColumn<int>("octant");
        QTest::addColumn<QList<bool>>("enabled");

        // The enabled list covers the axes from index 0 to 5; a gantry has the first three.
        QTest::newRow("gantry") << 0 << false << 0
                                << QList<bool> { true, true, true, false, false, false };
        // A lathe loses the axis at index 1. Moving the cutter to the opposite side changes the
        // octant from 2 to 1 but not the axes.
        QTest::newRow("lathe") << 1 << false << 2
                               << QList<bool> { true, false, true, false, false, false };
        QTest::newRow("lathe, cutter opposite")
            << 1 << true << 1 << QList<bool> { true, false, true, false, false, false };
    }
    void machineKind()
    {
        QFETCH(int, type);
        QFETCH(bool, oppositeSide);
        QFETCH(int, octant);
        QFETCH(QList<bool>, enabled);

        // The side is set before the type, so the change to a lathe has to take a side chosen
        // earlier into account.
        settings()->latheCutterOppositeSide.setValue(oppositeSide);
        settings()->machineType.setValue(machine::MachineType(type));

        // Compared without waiting: the octant, the machine type and the axes must all follow
        // within the setValue calls.
        QCOMPARE(Application::instance()->octantView()->octant(), octant);
        QCOMPARE(Application::instance()->machineDescriptor()->machineType(), type);
        QList<bool> axes;
        for (int i = 0; i < 6; ++i)
            axes.append(Managers::axes()->at(i)->isEnabled());
        QCOMPARE(axes, enabled);
    }

    void mainWindowKeepsScriptVariables()
    {
        ScriptVars *vars = Application::instance()->mainWindow()->scriptVars();
        vars->setVar(QStringLiteral("depth"), 2.5);
        // Read through a new settings object, so the value must have been stored by setVar itself
        // and not just kept in the window's memory.
        QCOMPARE(ScriptVarsSettings().var(QStringLiteral("depth")), QVariant(2.5));

        // A window made later starts with what is stored.
        {
            frmMain later(settings());
            QCOMPARE(later.scriptVars()->var(QStringLiteral("depth")), QVariant(2.5));
        }

        // An invalid QVariant removes the variable, from the storage too, so nothing is left for
        // later tests.
        vars->setVar(QStringLiteral("depth"), QVariant());
        QVERIFY(!ScriptVarsSettings().var(QStringLiteral("depth")).isValid());
    }

    void bindingsLoadedFollowsTheMacros()
    {
        const QUuid id = QUuid::createUuid();
        MacroAction stored(id, 0, 1, QStringLiteral("probe"), QString(),
            QStringLiteral("$.send();"), QKeySequence());
        // A result of 0 or less would mean that nothing was saved, and the checks below would then
        // say nothing about loading.
        QVERIFY(MacrosSettings().saveMacro(&stored, 0) > 0);

        Managers *managers = Application::instance()->managers();
        bool macroSeen = false;
        QSignalSpy loaded(managers, &Managers::buindingsLoaded);
        // The macro is looked up inside the signal handler: listeners may use it at once, so it
        // has to be loaded before the signal goes out and not merely soon after.
        connect(managers, &Managers::buindingsLoaded, this,
            [&] { macroSeen = Managers::macroManager()->macro(id) != nullptr; });
        managers->loadBindings();
        // loadBindings emits before it returns, so no wait is needed.
        QCOMPARE(loaded.count(), 1);
        QVERIFY(macroSeen);
    }

    void advancedMode_data()
    {
        QTest::addColumn<QByteArray>("model");
        QTest::addColumn<QList<bool>>("changes");

        // The changes expected over one connection: on when the board is known, off when it is
        // lost. An empty list stands for a model that never enables the mode.
        QTest::newRow("model 10") << QByteArray("10") << QList<bool> { true, false };
        QTest::newRow("model 11") << QByteArray("11") << QList<bool> { true, false };
        QTest::newRow("model 7") << QByteArray("7") << QList<bool>();
    }
    void advancedMode()
    {
        QFETCH(QByteArray, model);
        QFETCH(QList<bool>, changes);

        AdvancedMode *mode = AdvancedMode::instance();
        QSignalSpy spy(mode, &AdvancedMode::enabledChanged);
        // The setting alone is not enough: with no board connected the mode stays off and no
        // change is announced.
        settings()->advancedMode.setValue(true);
        QVERIFY(!mode->isEnabled());
        QCOMPARE(spy.count(), 0);

        controller::CncInfo *info = Managers::cncInfo();
        {
            Board board(model);
            board.connect();
            QTRY_COMPARE_WITH_TIMEOUT(int(info->modelId()), model.toInt(), support::waitBoundMs);
            // The model number and the validity of the information are awaited separately; the
            // mode is judged only when both are there.
            QTRY_VERIFY_WITH_TIMEOUT(info->isValid(), support::waitBoundMs);
            QCOMPARE(mode->isEnabled(), !changes.isEmpty());
            // The board itself hangs up, and the mode has to go off although the setting is still
            // on.
            board.peer.dropConnection();
            QTRY_VERIFY_WITH_TIMEOUT(!info->isValid(), support::waitBoundMs);
        }

        QList<bool> seen;
        for (const QList<QVariant> &args : spy)
            seen.append(args.at(0).toBool());
        // Comparing the whole list checks the order and also rules out repeated signals: true,
        // true, false would fail for model 10.
        QCOMPARE(seen, changes);
        QVERIFY(!mode->isEnabled());
    }
};

int main(int argc, char *argv[])
{
    // Set before the Application is built, because Qt picks its platform plugin during that
    // construction.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    // The offscreen platform has no OpenGL: the keyboard's Qt Quick scene
    // draws in software.
    qputenv("QT_QUICK_BACKEND", "software");
    // Both folders are made before the Application and, as locals die in reverse order, outlive
    // it, so it has them from its start to its shutdown.
    support::TemporaryApplicationDirectory folder;
    support::TemporaryDataLocation data;
    auto application = std::make_unique<Application>(argc, argv);
    // Without a started application there is nothing to test; returning 1 makes the run count as
    // failed, and the temporary folders are still cleaned up.
    if (!application->isStarted())
        return 1;
    tst_Application test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_application.moc"
