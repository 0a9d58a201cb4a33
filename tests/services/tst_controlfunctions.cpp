/*
 * Checks which lines the control functions send to a controller, with a fake board on loopback in
 * the controller's place. One application and one board session serve the whole suite, while
 * settings, nodes, coordinate system and machine state go back to a known start around each test.
 * A test calls either the functions that the application holds or, when a running program or a
 * macro run matters, an instance bound to a stub executor. Typically it sets the machine state
 * with report(), runs the operation inside sent() and compares the lines that reached the board.
 */
#include "app/application.h"
#include "app/managers.h"
#include "controller/axes.h"
#include "controller/cncparserstate.h"
#include "controller/config/config.h"
#include "controller/coordinatesystem.h"
#include "controller/sendqueue.h"
#include "controller/status/cncstatus.h"
#include "machine/jogcontroller.h"
#include "nodetestboard.h"
#include "scripting/macromanager.h"
#include "services/control/controlfunctions.h"
#include "services/control/toolcontrol.h"
#include "services/executivenode/executivenode.h"
#include "services/executivenode/executivenodemanager.h"
#include "settings/mainsettings.h"
#include "settings/records/macroaction.h"
#include "support/stubmainexecutor.h"
#include "support/waitbound.h"

#include <QScopeGuard>
#include <QTest>

#include <functional>
#include <memory>

using Lines = QList<QByteArray>;

namespace {

MainSettings *settings() { return Managers::mainSettings(); }

// Control functions with an executor of the test's own, handed down as the
// main window hands its own.
class ExecutorFunctions : public ControlFunctions
{
public:
    ExecutorFunctions(JogController *jog, support::StubMainExecutor *executor)
        : ControlFunctions(jog, nullptr)
    {
        setServices(executor, this, nullptr, nullptr, nullptr);
    }
};

// Null if the application holds some other implementation. initTestCase() checks that once, so the
// tests use the result without a check of their own.
ControlFunctions *mainFunctions()
{
    return dynamic_cast<ControlFunctions *>(Managers::controlFunctions());
}

} // namespace

class tst_ControlFunctions : public QObject
{
    Q_OBJECT

    std::unique_ptr<NodeTestBoard> m_board;
    // Declared ahead of the jog controller and the functions, which keep pointers to it, so that
    // it is destroyed after them.
    support::StubMainExecutor m_executor;
    std::unique_ptr<JogController> m_jog;
    std::unique_ptr<ExecutorFunctions> m_functions;

    // The machine reports this state and position.
    void report(const QByteArray &state, const QByteArray &position)
    {
        // These only change what the board answers to the next status poll; the station knows
        // nothing of it until that report is in, hence the wait below.
        m_board->state = state;
        m_board->position = position;
        const QString expected = QString::fromLatin1(position);
        // The wait ends once the idle flag and the third coordinate match: for
        // "0.000,0.000,-5.500,4.000" that is -5.5, and the fourth value comes in the same report.
        // A test that changes only X, Y or the kind of a non-idle state needs a wait of its own.
        QTRY_VERIFY(Managers::cncStatus()->isIdle() == (state == "Idle")
            && Managers::cncStatus()->machinePos()[2] == expected.section(',', 2, 2).toFloat());
    }

    // The lines the operation sends, and nothing else the station sends.
    Lines sent(const std::function<void()> &operation)
    {
        // What the station sent before is in once its marker is.
        m_board->peer.clearReceived();
        m_board->linesUntilMarker();
        m_board->peer.clearReceived();
        operation();
        // This second marker travels behind the operation's lines, so an empty list means that
        // nothing was sent, not that nothing has come yet. Bare "S" lines are left out of the
        // list, so a test about speeds has to read the peer directly.
        return m_board->linesUntilMarker();
    }

    // The station brings the controller's tool mode to the new kind.
    static void setMachineType(machine::MachineType kind)
    {
        settings()->machineType.setValue(kind);
        // Any kind but Lathe is expected to end in Milling; a kind with another tool mode would
        // need a case here, or the wait below would time out.
        const controller::Tool::ToolType mode
            = kind == machine::Lathe ? controller::Tool::Lathe : controller::Tool::Milling;
        QTRY_COMPARE(Managers::config()->toolMode(), mode);
    }

    void removeAllNodes()
    {
        ExecutiveNodeManager *nodes = ExecutiveNodeManager::instance();
        // A copy of the list, so that removing nodes from the manager does not disturb the loop.
        const QList<executivenode::ExecutiveNode *> all = nodes->nodes();
        for (executivenode::ExecutiveNode *node : all)
            nodes->removeNode(node->id());
        QVERIFY(!nodes->activeNode());
    }

private Q_SLOTS:
    void initTestCase()
    {
        // The window's own wiring is tested too, such as the speed it passes on from the parser
        // state, so it has to exist before the first test.
        QTRY_VERIFY(Application::instance()->mainWindow());
        m_board = std::make_unique<NodeTestBoard>();
        // This replaces the whole "$$" answer, so the board's default lines are repeated with
        // "$22" added, the GRBL setting that enables homing. It comes before connect() so that the
        // session has it from the start.
        m_board->setSettings({ "$22=3", "$30=24000", "$31=0", "$32=0", "$130=300.000",
            "$131=300.000", "$132=100.000" });
        QVERIFY(m_board->connect());
        QVERIFY(m_board->settleSessionStart());
        QVERIFY(mainFunctions());
    }
    void cleanupTestCase()
    {
        m_functions.reset();
        m_jog.reset();
        NodeTestBoard::disconnectAll();
        // The board is destroyed with the suite, so the session has to end while its peer still
        // exists.
        QTRY_VERIFY(!Managers::controller()->session());
    }
    // Runs before every data row as well as every plain test, so rows do not inherit state from
    // each other.
    void init()
    {
        m_jog = std::make_unique<JogController>(Managers::controller(), &m_executor);
        m_functions = std::make_unique<ExecutorFunctions>(m_jog.get(), &m_executor);
        // The stub is shared by all tests and keeps its records, so stops and macro runs of an
        // earlier test would be counted again without this.
        m_executor.executing = false;
        m_executor.stops.clear();
        m_executor.macroRuns.clear();
        // No stored speed: the tool control, in step at 0, sends no "S" line
        // among the lines looked at.
        settings()->spindleSpeed.setValue(0);
        settings()->laserPower.setValue(0);
        removeAllNodes();
        // G54 is why the zeroing lines name P1 in most tests; zeroXY() selects G55 and so expects
        // P2.
        Managers::coordinateSystem()->select(QStringLiteral("G54"), true);
        report("Idle", "0.000,0.000,0.000");
    }
    void cleanup()
    {
        // The functions go before the jog controller, since they were given a plain pointer to it.
        m_functions.reset();
        m_jog.reset();
        MainSettings *s = settings();
        // Settings belong to the application and outlive the test, so whatever a test may have
        // changed is put back here, even when it failed halfway.
        setMachineType(machine::Gantry);
        s->useHomePositionLimits.setValue(true);
        s->useToolHeightLimit.setValue(true);
        s->useProbeMacro.setValue(false);
        s->gantryShowAxis.setValue(7);
        s->axisReturnCommand.setValue(QStringLiteral("$J=G21G90X0Y0"));
    }

    // The probe returns the probed axis to where that axis started.
    void probeZWithTheDefaults_data()
    {
        QTest::addColumn<bool>("verticalA");
        QTest::addColumn<QByteArray>("axis");
        QTest::addColumn<QByteArray>("returnLine");
        QTest::newRow("no node") << false << QByteArray("Z") << QByteArray("G53G0Z-5.5");
        QTest::newRow("vertical axis A") << true << QByteArray("A") << QByteArray("G53G0A4");
    }
    void probeZWithTheDefaults()
    {
        QFETCH(bool, verticalA);
        QFETCH(QByteArray, axis);
        QFETCH(QByteArray, returnLine);
        if (verticalA) {
            ExecutiveNodeManager *nodes = ExecutiveNodeManager::instance();
            // Nothing removes this node at the end of the test; the next init() does, through
            // removeAllNodes().
            auto *node = new executivenode::ExecutiveNode(
                QStringLiteral("Vertical A"), controller::Tool::Milling);
            node->setVerticalAxis(Managers::axes()->a());
            nodes->addNode(node);
            nodes->setActiveNode(node, false);
            QCOMPARE(nodes->activeNode(), node);
        }
        // Z stands at -5.5 and A at 4, so the two rows need different return lines: "G53G0Z-5.5"
        // and "G53G0A4", both in machine coordinates. A return to the wrong axis or position would
        // show.
        report("Idle", "0.000,0.000,-5.500,4.000");
        // In relative mode the axis probes down by at most 50, backs off 0.7, then probes again
        // slowly by at most 1.4, which reaches 0.7 past the first contact. The work offset is set
        // at that second contact, and absolute mode is back before the return move. The distances
        // and feeds are those of the default settings.
        const Lines expected { "G91", "G21G17", "G4P0.1", "G38.2" + axis + "-50F150",
            "G0" + axis + "0.7", "G38.2" + axis + "-1.4F10", "G10 L20 P1 " + axis + "19.35", "G90",
            returnLine };
        // Each line goes after the answer to the one before: they are all in
        // once the last is, and nothing follows.
        m_board->peer.clearReceived();
        m_board->linesUntilMarker();
        m_board->peer.clearReceived();
        mainFunctions()->probeZ();
        QTRY_COMPARE(m_board->peer.lineTexts(), expected);
        QCOMPARE(m_board->linesUntilMarker(), expected);
    }

    void probeZChecksItsCondition_data()
    {
        QTest::addColumn<bool>("toolHeightLimit");
        QTest::addColumn<QByteArray>("state");
        // Each row breaks one condition and keeps the other, so each condition is shown to stop
        // the probe by itself.
        QTest::newRow("limit off") << false << QByteArray("Idle");
        QTest::newRow("running") << true << QByteArray("Run");
    }
    void probeZChecksItsCondition()
    {
        QFETCH(bool, toolHeightLimit);
        QFETCH(QByteArray, state);
        settings()->useToolHeightLimit.setValue(toolHeightLimit);
        report(state, "0.000,0.000,-5.500");
        QCOMPARE(sent([] { mainFunctions()->probeZ(); }), Lines());
    }

    void probeMacroRunsInsteadOfTheLines()
    {
        settings()->useProbeMacro.setValue(true);
        settings()->probeMacro.setValue(QStringLiteral("probe();"));
        // Counted first because the manager may hold other macros; two probes must raise the count
        // by 1, not by 2.
        const int macrosBefore = MacroManager::instance()->macros().size();
        QCOMPARE(sent([this] {
            m_functions->probeZ();
            m_functions->probeZ();
        }),
            Lines());
        // The stub only records the runs, so the probe script is never executed here.
        QCOMPARE(m_executor.macroRuns.size(), 2);
        // Each probe's macro replaces the one before: they do not pile up.
        QCOMPARE(MacroManager::instance()->macros().size() - macrosBefore, 1);
        // Looked up by the id of the last run, as the macro of the first run has been replaced by
        // then.
        const MacroAction *macro = MacroManager::instance()->macro(m_executor.macroRuns.last());
        QVERIFY(macro);
        QCOMPARE(macro->name(), QStringLiteral("ZProbe"));
        QCOMPARE(macro->script(), QStringLiteral("probe();"));
    }

    // A lathe zeroes X and Z in the current system, and only when ready.
    void zeroXY_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<bool>("programRuns");
        QTest::addColumn<Lines>("expected");
        QTest::newRow("gantry") << int(machine::Gantry) << false << Lines { "G10 L20 P2 X0Y0" };
        QTest::newRow("lathe") << int(machine::Lathe) << false << Lines { "G10 L20 P2 X0Z0" };
        QTest::newRow("gantry, program runs") << int(machine::Gantry) << true << Lines();
        QTest::newRow("lathe, program runs") << int(machine::Lathe) << true << Lines();
    }
    void zeroXY()
    {
        QFETCH(int, kind);
        QFETCH(bool, programRuns);
        QFETCH(Lines, expected);
        setMachineType(machine::MachineType(kind));
        Managers::coordinateSystem()->select(QStringLiteral("G55"), true);
        // Only the functions built on the stub see this flag, which is why the test uses
        // m_functions and not mainFunctions().
        m_executor.executing = programRuns;
        QCOMPARE(sent([this] { m_functions->zeroXY(); }), expected);
    }

    void zeroXYWaitsForIdle()
    {
        setMachineType(machine::Lathe);
        // A hold is not idle either, so both zeroing calls must send nothing. The same zeroAxis()
        // call goes through once Idle is back, which shows that the state alone held it.
        report("Hold:0", "0.000,0.000,0.000");
        QCOMPARE(sent([] { mainFunctions()->zeroXY(); }), Lines());
        QCOMPARE(sent([] { mainFunctions()->zeroAxis(controller::Z); }), Lines());
        report("Idle", "0.000,0.000,0.000");
        QCOMPARE(sent([] { mainFunctions()->zeroAxis(controller::Z); }), Lines { "G10 L20 P1 Z0" });
    }

    void axisReturnSendsEachPartWhenReady_data()
    {
        QTest::addColumn<QByteArray>("state");
        QTest::addColumn<Lines>("expected");
        QTest::newRow("idle") << QByteArray("Idle") << Lines { "G0X1", "G0Y2" };
        QTest::newRow("running") << QByteArray("Run") << Lines();
    }
    void axisReturnSendsEachPartWhenReady()
    {
        QFETCH(QByteArray, state);
        QFETCH(Lines, expected);
        // Covers the clean-up of the setting: it is split at semicolons, the empty part between
        // ";;" is dropped, spaces are trimmed and letters raised, so " g0x1 ;; G0Y2" becomes
        // "G0X1" and "G0Y2".
        settings()->axisReturnCommand.setValue(QStringLiteral(" g0x1 ;; G0Y2"));
        report(state, "0.000,0.000,0.000");
        QCOMPARE(sent([] { mainFunctions()->moveToWorkXY0(); }), expected);
    }

    void moveToSendsOneLineWhenReady()
    {
        // An empty command must not even send the line with units and distance mode.
        QCOMPARE(sent([] { mainFunctions()->moveTo(QString()); }), Lines());
        // Its values are millimetres and positions: the units and the distance
        // mode are stated unless the line does.
        QCOMPARE(sent([] { mainFunctions()->moveTo(QStringLiteral("g0x5")); }),
            (Lines { "G21G90", "G0X5" }));
        // Only the missing half is added: "G21" is in the line already, so "G90" goes alone.
        QCOMPARE(sent([] { mainFunctions()->moveTo(QStringLiteral("g21g0x5")); }),
            (Lines { "G90", "G21G0X5" }));
        QCOMPARE(sent([] { mainFunctions()->moveTo(QStringLiteral("g21g90g0x5")); }),
            Lines { "G21G90G0X5" });
        report("Run", "0.000,0.000,0.000");
        QCOMPARE(sent([] { mainFunctions()->moveTo(QStringLiteral("G0X6")); }), Lines());
    }

    void goToWorkZero_data()
    {
        QTest::addColumn<bool>("limits");
        QTest::addColumn<int>("visibleAxes");
        QTest::addColumn<QString>("units");
        QTest::addColumn<Lines>("expected");
        // With limits off there is no lift to machine Z zero first, and the units and the distance
        // mode go as two lines.
        QTest::newRow("no limits, X Y Z")
            << false << 7 << "G21" << Lines { "G21", "G90", "G0X0Y0", "G0Z0" };
        // The axes are a bit mask: 7 is 1 + 2 + 4 for X, Y and Z, and 16 adds B. Bit 8 stays
        // clear, so no move of a further axis is expected between "G0Z0" and "G0B0".
        QTest::newRow("limits, X Y Z B")
            << true << (7 | 16) << "G21"
            << Lines { "G21G90", "G53G0Z0", "G90", "G0X0Y0", "G0Z0", "G0B0" };
        // A program left inches in force: they come back after the moves.
        QTest::newRow("limits, X Y Z, inches in force")
            << true << 7 << "G20" << Lines { "G21G90", "G53G0Z0", "G90", "G0X0Y0", "G0Z0", "G20" };
    }
    void goToWorkZero()
    {
        QFETCH(bool, limits);
        QFETCH(int, visibleAxes);
        QFETCH(QString, units);
        QFETCH(Lines, expected);
        settings()->useHomePositionLimits.setValue(limits);
        settings()->gantryShowAxis.setValue(visibleAxes);
        controller::CncParserState *parser = Managers::controller()->parserState.object();
        // Fed straight into the station's parser state, without the board. It stays in force
        // because connect() has stopped the periodic parser-state reads, which would overwrite it.
        parser->parse(QStringLiteral("[GC:G0 G54 G17 %1 G90 G94 M5 M9 T0 F0 S0]").arg(units));
        // A failed compare returns from the test at once; the guard still restores G21, so that
        // inches do not leak into later tests.
        const auto metricAgain = qScopeGuard([parser] {
            parser->parse(QStringLiteral("[GC:G0 G54 G17 G21 G90 G94 M5 M9 T0 F0 S0]"));
        });
        QCOMPARE(sent([] { mainFunctions()->goToWorkZero(); }), expected);
    }

    // Not homed: homing instead of a move; while it runs, nothing more. The
    // controller reports nothing during the cycle, and the station shows its
    // own cycle as Home, where no homing is allowed; an axis homing asked for
    // once the machine is Idle again is pending until its own reply.
    void machineZeroHomesFirstAndWaitsForTheReply()
    {
        ControlFunctions *functions = mainFunctions();
        controller::CncStatus *status = Managers::cncStatus();
        QVERIFY(functions->canHome());
        QVERIFY(functions->canHomeAxis());
        // With no automatic "ok", each homing stays pending until the test replies by hand, which
        // lets it look at the state in between.
        m_board->script.silence("$H");
        m_board->script.silence("$HA");
        // Also runs when a check fails early. Otherwise the board would stay mute to polls and
        // homing lines for the remaining tests.
        const auto answered = qScopeGuard([this] {
            m_board->reportsHeld = false;
            m_board->script.answers.remove("$H");
            m_board->script.answers.remove("$HA");
        });
        m_board->peer.clearReceived();
        m_board->linesUntilMarker();
        m_board->peer.clearReceived();
        // The station homes a machine it has seen at rest since its last
        // move, as GRBL takes "$H" only then.
        const auto *queue
            = dynamic_cast<controller::SendQueue *>(Managers::controller()->sendQueue.object());
        QTRY_VERIFY_WITH_TIMEOUT(!queue->hasActedSinceReport(), support::waitBoundMs);
        // Held only after the wait above, which needs a report to end.
        m_board->reportsHeld = true;
        // The second call comes before any poll: only the pending "$H" holds it.
        functions->goToMachineZero();
        QVERIFY(functions->isHoming());
        functions->goToMachineZero();
        QTRY_COMPARE_WITH_TIMEOUT(m_board->peer.lines().size(), 1, support::waitBoundMs);
        const support::FakeController::Line homing = m_board->peer.lines().first();
        QCOMPARE(homing.text, QByteArray("$H"));
        // No report has arrived since the polls were held, so this Home state is the station's own
        // doing.
        QTRY_VERIFY_WITH_TIMEOUT(status->isHome(), support::waitBoundMs);
        // Must be refused during the cycle. The line count of 2 further down and the final list
        // would both give away a "$HA" sent from here.
        functions->homeAxis(controller::A);
        // Reports resume before the reply, so that the station can see the machine Idle again and
        // allow the next homing.
        m_board->reportsHeld = false;
        m_board->peer.reply(homing, "ok");
        QTRY_VERIFY_WITH_TIMEOUT(!functions->isHoming(), support::waitBoundMs);
        QTRY_VERIFY_WITH_TIMEOUT(status->isIdle(), support::waitBoundMs);
        functions->homeAxis(controller::A);
        QVERIFY(functions->isHoming());
        QTRY_COMPARE_WITH_TIMEOUT(m_board->peer.lines().size(), 2, support::waitBoundMs);
        const support::FakeController::Line axisHoming = m_board->peer.lines().last();
        QCOMPARE(axisHoming.text, QByteArray("$HA"));
        m_board->peer.reply(axisHoming, "ok");
        QTRY_VERIFY_WITH_TIMEOUT(!functions->isHoming(), support::waitBoundMs);
        // Everything since the last clear: one "$H" and one "$HA", so neither the repeated call
        // nor the early axis homing was sent late.
        QCOMPARE(m_board->linesUntilMarker(), (Lines { "$H", "$HA" }));
    }

    // A speed line sent during homing would be queued behind "$H" and run at
    // an unknown moment: the tool control waits for the homing reply.
    void speedLineWaitsForHoming()
    {
        ControlFunctions *functions = mainFunctions();
        ToolControl *tool = Managers::toolControl();
        // The tool control changes speeds only for an active head.
        ExecutiveNodeManager *nodes = ExecutiveNodeManager::instance();
        auto *node = new executivenode::ExecutiveNode(
            QStringLiteral("Spindle"), controller::Tool::Milling);
        nodes->addNode(node);
        nodes->setActiveNode(node, false);
        m_board->script.silence("$H");
        m_board->peer.clearReceived();
        m_board->linesUntilMarker();
        m_board->peer.clearReceived();
        functions->goToMachineZero();
        QTRY_COMPARE(m_board->peer.lines().size(), 1);
        const support::FakeController::Line homing = m_board->peer.lines().first();
        tool->setSpeed(1200);
        // Two full ticks, each of which would have sent the line.
        QSignalSpy ticks(tool, &IToolControl::speedSyncTick);
        // Counts only ticks whose argument is false, starting after setSpeed(), so the new speed
        // was already waiting at each of them.
        QTRY_VERIFY(ticks.count(QList<QVariant> { false }) >= 2);
        QCOMPARE(m_board->peer.lines().size(), 1);
        // The scripted silence goes before the reply, so that a "$H" in a later test is answered
        // again.
        m_board->script.answers.remove("$H");
        m_board->peer.reply(homing, "ok");
        // Besides, the main window may read the parser state once homing
        // is over.
        const auto withoutParserReads = [this] {
            QList<QByteArray> lines;
            for (const support::FakeController::Line &line : m_board->peer.lines()) {
                if (line.text != "$G")
                    lines << line.text;
            }
            return lines;
        };
        // The homing line is still at index 0, so the held-back speed is the second line.
        QTRY_COMPARE(withoutParserReads().size(), 2);
        QCOMPARE(withoutParserReads().at(1), QByteArray("S1200"));
        QCOMPARE(tool->speed(), 1200);
        settings()->spindleSpeed.setValue(0);
    }

    void homingNeedsLimitsAndReadiness()
    {
        settings()->useHomePositionLimits.setValue(false);
        QVERIFY(!mainFunctions()->canHome());
        QCOMPARE(sent([] { mainFunctions()->home(); }), Lines());
        // Switched back on so that the Run state is the only thing left to forbid homing.
        settings()->useHomePositionLimits.setValue(true);
        report("Run", "0.000,0.000,0.000");
        QVERIFY(!mainFunctions()->canHomeAxis());
        QCOMPARE(sent([] { mainFunctions()->homeAxis(controller::Z); }), Lines());
    }

    void stopEndsTheRunningProgram()
    {
        m_executor.executing = true;
        m_functions->stop();
        // The stub notes the argument of each stop, so this asks for exactly one call, made with
        // false.
        QCOMPARE(m_executor.stops, QList<bool> { false });
    }

    // The main window hands the parser state's speed to the tool control.
    void parserStateSpeedReachesTheToolControl()
    {
        ToolControl *tool = Managers::toolControl();
        controller::CncParserState *parserState = Managers::controller()->parserState.object();
        QSignalSpy changes(tool, &IToolControl::cncSpeedChanged);
        parserState->parse(QStringLiteral("[GC:G0 G54 M3 S800]"));
        // There is no wait: the speed has to reach the tool control before parse() returns.
        QCOMPARE(changes.size(), 1);
        QCOMPARE(tool->cncSpeed(), 800);
        // Checks that the spindle-off state is passed on too, and leaves the tool control at 0 for
        // the tests that follow.
        parserState->parse(QStringLiteral("[GC:G0 G54 M5 S0]"));
        QCOMPARE(tool->cncSpeed(), 0);
    }

    void alarmOffersItsButtons_data()
    {
        QTest::addColumn<int>("code");
        QTest::addColumn<bool>("homing");
        QTest::addColumn<int>("actions");
        // The buttons are flags joined into one int, so the compare also fails on a button too
        // many.
        QTest::newRow("1") << 1 << true << (AlarmActionOk | AlarmActionHome);
        QTest::newRow("9") << 9 << true << (AlarmActionOk | AlarmActionHome);
        // Together with the row for 9 this pins a boundary: 9 offers Home next to Ok, 10 only Ok.
        QTest::newRow("10") << 10 << true << int(AlarmActionOk);
        QTest::newRow("11") << 11 << true << int(AlarmActionHome);
        QTest::newRow("12") << 12 << true << int(AlarmActionOk);
        QTest::newRow("14") << 14 << true << int(AlarmActionReset);
        QTest::newRow("17") << 17 << true << int(AlarmActionOk);
        QTest::newRow("0") << 0 << true << int(AlarmActionOk);
        // Without homing "Home" would do nothing.
        QTest::newRow("5, homing off") << 5 << false << int(AlarmActionOk);
        // Code 11 offers Home alone when homing is on, so with homing off it has to fall back to
        // Ok, or no button would be left.
        QTest::newRow("11, homing off") << 11 << false << int(AlarmActionOk);
        QTest::newRow("14, homing off") << 14 << false << int(AlarmActionReset);
    }
    void alarmOffersItsButtons()
    {
        QFETCH(int, code);
        QFETCH(bool, homing);
        QFETCH(int, actions);
        QCOMPARE(alarmActions(code, homing), actions);
    }

    // Last: the controller restarts its session after it.
    void resetReachesTheController()
    {
        // The reset is a single realtime byte and not a line, so sent() would not show it. The spy
        // has to listen before the call.
        QSignalSpy bytes(&m_board->peer, &support::FakeController::realtimeReceived);
        mainFunctions()->reset();
        // Searches all bytes, as status polls arrive through the same signal; 0x18 is GRBL's soft
        // reset.
        QTRY_VERIFY(std::any_of(bytes.cbegin(), bytes.cend(),
            [](const QList<QVariant> &args) { return args.at(0).value<char>() == 0x18; }));
    }
};

// Runs on the default "offscreen" platform, so no display is needed. The exit code is 1 if the
// application does not start, otherwise the result of the test run.
int main(int argc, char *argv[]) { return runInApplication<tst_ControlFunctions>(argc, argv); }

#include "tst_controlfunctions.moc"
