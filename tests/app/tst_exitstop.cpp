#include "app/application.h"
#include "app/managers.h"
#include "controller/axisid.h"
#include "controller/connection/connection.h"
#include "controller/controller.h"
#include "controller/executors/machinestop.h"
#include "controller/isendqueue.h"
#include "controller/machineaccount.h"
#include "controller/status/cncstatus.h"
#include "gcode/programdata.h"
#include "gcode/programs/activeprogramholder.h"
#include "gcode/programs/programwithdata.h"
#include "machine/ijogcontroller.h"
#include "machine/imainexecutor.h"
#include "scripting/macromanager.h"
#include "services/icontrolfunctions.h"
#include "services/nodetestboard.h"
#include "settings/mainsettings.h"
#include "settings/records/macroaction.h"
#include "support/fakemachine.h"
#include "support/identificationtimings.h"
#include "support/modalanswers.h"
#include "support/sessionstart.h"
#include "support/speedsync.h"
#include "support/stoponthewire.h"
#include "support/testfiles.h"
#include "support/waitbound.h"
#include "tasks/programtasklist.h"
#include "tasks/tasklistholder.h"
#include "ui/mainwindow/frmmain.h"

#include <QAbstractButton>
#include <QAction>
#include <QComboBox>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <optional>

namespace {

using support::FakeMachine;
using support::ModalAnswers;

const QString closeWindow = QStringLiteral("window closed");
const QString quitAction = QStringLiteral("quit");
const QString abortButton = QStringLiteral("abort");
const QString connectionChanged = QStringLiteral("connection settings changed");

const QString jogHeld = QStringLiteral("continuous jog, a line unanswered");
const QString spindleOn = QStringLiteral("spindle on at rest");
const QString run = QStringLiteral("run");
const QString moveTo = QStringLiteral("move-to");

const QString runQuestion = QStringLiteral("File sending in progress. Terminate and exit?");
const QString stopNotTakenStart = QStringLiteral("The controller did not stop");

// How a stop's machine behaves in the braking table.
const QString holdBrakesLong = QStringLiteral("feed hold braking past the stop delay");
const QString jogBrakesLong = QStringLiteral("jog braking, equal rates in a row");
const QString toolStaysOn = QStringLiteral("spindle on after a stop byte that does not take");
const QString fallsSilent = QStringLiteral("controller silent mid-brake");

// What the station does not know of the machine in the unknown-state table.
const QString moveAnswered = QStringLiteral("a move answered, closed before the next report");
const QString reportsStop = QStringLiteral("reports stop while lines are answered");
const QString oldIdleAnswered = QStringLiteral("an old Idle after the move's answer");
const QString foreignMove = QStringLiteral("another sender's move while reports are silent");
const QString unknownStateBox = QStringLiteral("The controller stopped reporting");

frmMain *window() { return Application::instance()->mainWindow(); }

// Where the machine stood when the station let go of the link.
class StateAtClose : public QObject
{
public:
    StateAtClose(support::FakeController &peer, FakeMachine &machine)
    {
        connect(&peer, &support::FakeController::clientDisconnected, this, [this, &machine] {
            rested = machine.isAtRestAndOff();
            report = machine.statusReport();
        });
    }
    bool rested = false;
    QByteArray report = "open";
};

// The log line of an ALARM:3: the position was lost.
QRegularExpression positionLostLine()
{
    return QRegularExpression(
        QStringLiteral("ALARM:3.*the position was lost; home the machine or set its zero again"));
}

QByteArray withoutPolls(QByteArray bytes) { return bytes.replace('?', QByteArray()); }

// The real-time bytes less the polls and the jog cancels after the first:
// each jog line answered after a cancel gets its own.
QByteArray stopBytes(const QByteArray &received)
{
    QByteArray bytes = withoutPolls(received);
    const int cancel = bytes.indexOf(support::StopOnTheWire::jogCancel);
    if (cancel >= 0)
        bytes = bytes.left(cancel + 1)
            + bytes.mid(cancel + 1).replace(support::StopOnTheWire::jogCancel, QByteArray());
    return bytes;
}

// Answers the run's question with Yes and every other question with No;
// a box with OK only gets OK.
ModalAnswers::Handler answerForLeaving()
{
    return [](QWidget *modal) {
        auto *box = qobject_cast<QMessageBox *>(modal);
        if (!box) {
            modal->close();
            return;
        }
        QAbstractButton *button
            = box->button(box->text() == runQuestion ? QMessageBox::Yes : QMessageBox::No);
        if (!button)
            button = box->button(QMessageBox::Ok);
        if (button)
            button->click();
        else
            box->close();
    };
}

QList<ModalAnswers::Handler> answersForLeaving()
{
    return { answerForLeaving(), answerForLeaving(), answerForLeaving(), answerForLeaving() };
}

// The line typed into the console and sent with Return.
void typeCommand(const QString &text)
{
    auto *box = window()->findChild<QComboBox *>(QStringLiteral("cboCommand"));
    QVERIFY(box);
    box->setFocus();
    box->setEditText(text);
    QTest::keyClick(box, Qt::Key_Return);
}

// The box of a job held at a line refused while the reports were silent.
QMessageBox *heldJobBox()
{
    for (QWidget *widget : QApplication::topLevelWidgets()) {
        auto *box = qobject_cast<QMessageBox *>(widget);
        if (box && box->isVisible()
            && box->text().startsWith(QLatin1String("The program is paused at a line")))
            return box;
    }
    return nullptr;
}

QAbstractButton *resumeButton(const QMessageBox *box)
{
    for (QAbstractButton *button : box->buttons()) {
        if (button->text() == QLatin1String("Resume"))
            return button;
    }
    return nullptr;
}

QString consoleText()
{
    const auto *log = window()->findChild<QPlainTextEdit *>(QStringLiteral("txtConsole"));
    return log ? log->toPlainText() : QString();
}

} // namespace

// Every way out (the window closed, Quit, the Abort button) stops a machine
// that moves or whose tool works, on the board and on plain GRBL: the motion
// halted (the jog cancel again for every jog line answered after it), the
// controller's own stop byte (the board's 0x19, GRBL's soft reset once its
// hold settled), and the link closes only once the machine rests with the
// spindle off and every line is answered. No lost-link box of the station's
// own making. An abort that the controller ignores is stopped again and said.
class tst_ExitStop : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        // Made on a later turn of the started application.
        QTRY_VERIFY(Managers::controller() && window());
        Managers::mainSettings()->autoLine.setValue(false);
    }

    void everyWayOutStopsTheMachine_data()
    {
        QTest::addColumn<QString>("way");
        QTest::addColumn<QString>("work");
        QTest::addColumn<bool>("board");
        // A controller that did not identify itself runs no jobs: no run
        // and no Abort on plain GRBL.
        for (const bool board : { false, true }) {
            const char *kind = board ? "board" : "plain GRBL";
            for (const QString &way : { closeWindow, quitAction }) {
                for (const QString &work : { jogHeld, spindleOn, run, moveTo }) {
                    if (work != run || board)
                        QTest::addRow("%s, %s, %s", qPrintable(way), qPrintable(work), kind)
                            << way << work << board;
                }
            }
        }
        QTest::addRow("abort, run, board") << abortButton << run << true;
        // The link replaced by another: the machine of the old one is stopped
        // first, as on the way out, and that stop ends with its link; the
        // cases after these meet a stop of the next link's own.
        for (const bool board : { false, true }) {
            for (const QString &work : { jogHeld, spindleOn, moveTo }) {
                QTest::addRow("%s, %s, %s", qPrintable(connectionChanged), qPrintable(work),
                    board ? "board" : "plain GRBL")
                    << connectionChanged << work << board;
            }
        }
    }

    void everyWayOutStopsTheMachine()
    {
        QFETCH(QString, way);
        QFETCH(QString, work);
        QFETCH(bool, board);
        support::FakeController peer;
        FakeMachine machine(peer, board ? FakeMachine::Kind::Board : FakeMachine::Kind::PlainGrbl);
        connectTo(peer, machine);
        if (QTest::currentTestFailed())
            return;
        QTemporaryDir folder;
        startWork(work, peer, machine, folder);
        if (QTest::currentTestFailed())
            return;

        const StateAtClose atClose(peer, machine);
        const char halt = work == jogHeld ? support::StopOnTheWire::jogCancel
                                          : support::StopOnTheWire::feedHold;
        const char stop
            = board ? support::StopOnTheWire::boardStop : support::StopOnTheWire::softReset;
        support::StopOnTheWire wire(peer, halt, stop);
        ModalAnswers answers(answersForLeaving());
        if (way == abortButton) {
            clickAbort();
            if (QTest::currentTestFailed())
                return;
            QTRY_VERIFY_WITH_TIMEOUT(machine.isAtRestAndOff(), support::waitBoundMs);
            QVERIFY(wire.waitForStop());
            QTRY_VERIFY(!window()->mainExecutor()->isExecuting());
            // The abort's restore lines follow its stop byte: its bytes only.
            QCOMPARE(withoutPolls(peer.realtimeBytes()), QByteArray("\x18!\x19"));
        } else {
            if (way == quitAction)
                window()->findChild<QAction *>(QStringLiteral("actFileExit"))->trigger();
            else if (way == closeWindow)
                QVERIFY(window()->close());
            else
                pointElsewhere();
            QCOMPARE(window()->isVisible(), way == connectionChanged);
            QTRY_VERIFY(!peer.isConnected());
            QVERIFY2(atClose.rested, atClose.report.constData());
            QVERIFY(wire.waitForStop());
            // A machine known to stand gets its stop byte at once.
            const QString problem
                = wire.problem(work == spindleOn ? 0 : controller::stopDelayMs(Managers::config()));
            QVERIFY2(problem.isEmpty(),
                qPrintable(problem + QStringLiteral(" in ")
                    + QString::fromLatin1(withoutPolls(peer.realtimeBytes()).toHex(' '))));
        }
        QVERIFY2(machine.isAtRestAndOff(), machine.statusReport().constData());
        // Neither the link's end nor the stop has a box of its own.
        QCOMPARE(
            answers.texts.filter(QStringLiteral("link to the controller was lost")), QStringList());
        QCOMPARE(answers.texts.filter(QStringLiteral("still moving")), QStringList());
        QCOMPARE(answers.texts.filter(stopNotTakenStart), QStringList());

        if (way == abortButton)
            window()->close();
        leave();
    }

    // The controller ignores the abort's feed hold once and keeps cutting:
    // the board's stop byte waits while the reports show it running, and
    // once the hold should have settled the station sends the hold and the
    // stop byte again. The machine brakes on those and stops, with no soft
    // reset that would cut its braking, and no line goes after the abort.
    void anAbortTheControllerIgnoresIsStoppedAgain()
    {
        support::FakeController peer;
        FakeMachine machine(peer, FakeMachine::Kind::Board);
        QTemporaryDir folder;
        connectAndStart(peer, machine, run, folder);
        if (QTest::currentTestFailed())
            return;
        machine.ignoreNext(support::StopOnTheWire::feedHold);

        peer.clearReceived();
        // Lines written before the abort's feed hold are the job's.
        int linesBeforeHold = -1;
        connect(&peer, &support::FakeController::realtimeReceived, this, [&](char byte) {
            if (byte == support::StopOnTheWire::feedHold && linesBeforeHold < 0)
                linesBeforeHold = peer.lines().size();
        });
        ModalAnswers answers(answersForLeaving());
        clickAbort();
        if (QTest::currentTestFailed())
            return;
        QTRY_VERIFY_WITH_TIMEOUT(
            !window()->mainExecutor()->isExecuting() && machine.isAtRestAndOff(),
            support::waitBoundMs);
        QCOMPARE(withoutPolls(peer.realtimeBytes()), QByteArray("!!\x19"));
        QCOMPARE(machine.resetsInMotion(), 0);
        QCOMPARE(answers.texts.filter(stopNotTakenStart), QStringList());
        // Past the abort's own lines and a few reports: no line of the job.
        QVERIFY(peer.waitPolls(5));
        QVERIFY(linesBeforeHold >= 0);
        for (const QByteArray &line : peer.lineTexts().mid(linesBeforeHold))
            QVERIFY2(!line.startsWith("G1 X"), line.constData());
        QVERIFY(!window()->mainExecutor()->isExecuting());

        window()->close();
        leave();
    }

    // A controller that keeps running through the abort's hold and stop byte
    // gets the soft reset, which cuts the motion: its ALARM:3 brings one
    // box and one log line, both saying that the position was lost.
    void aResetInMotionSaysThePositionWasLost()
    {
        support::FakeController peer;
        FakeMachine machine(peer, FakeMachine::Kind::Board);
        QTemporaryDir folder;
        connectAndStart(peer, machine, run, folder);
        if (QTest::currentTestFailed())
            return;
        machine.setKeepsRunning(true);
        QTest::ignoreMessage(QtWarningMsg, positionLostLine());
        ModalAnswers answers(answersForLeaving());
        clickAbort();
        if (QTest::currentTestFailed())
            return;
        QTRY_COMPARE_WITH_TIMEOUT(machine.resetsInMotion(), 1, support::waitBoundMs);
        QTRY_COMPARE(answers.texts.filter(QStringLiteral("position was lost")).size(), 1);
        // The station says the reset was its own.
        QCOMPARE(
            answers.texts.filter(QStringLiteral("soft reset that the station sent itself")).size(),
            1);
        QCOMPARE(machine.state(), QByteArray("Alarm"));
        QVERIFY(peer.waitPolls(5));
        QCOMPARE(answers.texts.filter(QStringLiteral("position was lost")).size(), 1);

        window()->close();
        leave();
    }

    // The operator's Reset into a move: the controller answers ALARM:3
    // before its banner, and the station says that the position was lost, in
    // its box and a log line. Past the reset only the station's queries go
    // out; a move, a homing cycle or an unlock is the operator's to ask.
    void theResetButtonInMotionSaysThePositionWasLost_data()
    {
        QTest::addColumn<bool>("board");
        QTest::newRow("board") << true;
        QTest::newRow("plain GRBL") << false;
    }

    void theResetButtonInMotionSaysThePositionWasLost()
    {
        QFETCH(bool, board);
        support::FakeController peer;
        FakeMachine machine(peer, board ? FakeMachine::Kind::Board : FakeMachine::Kind::PlainGrbl);
        QTemporaryDir folder;
        connectAndStart(peer, machine, moveTo, folder);
        if (QTest::currentTestFailed())
            return;
        QTest::ignoreMessage(QtWarningMsg, positionLostLine());
        ModalAnswers answers(answersForLeaving());
        controller::Controller *cnc = Managers::controller();
        QSignalSpy refused(cnc, &controller::Controller::identificationFailed);
        support::SessionStart restart(cnc, &peer);
        const int linesBefore = int(peer.lines().size());
        auto *button = window()->findChild<QAbstractButton *>(QStringLiteral("cmdReset"));
        QVERIFY(button);
        QTRY_VERIFY(button->isEnabled());
        QTest::mouseClick(button, Qt::LeftButton);
        QTRY_COMPARE(machine.resetsInMotion(), 1);
        const QString positionLost = QStringLiteral("position was lost");
        QTRY_COMPARE(answers.texts.filter(positionLost).size(), 1);
        QCOMPARE(answers.texts.filter(QStringLiteral("the station's reset, asked for with Reset"))
                     .size(),
            1);
        QCOMPARE(machine.state(), QByteArray("Alarm"));
        // The session that the reset starts anew, or the refused
        // identification, and a few reports after it.
        if (board)
            QVERIFY(restart.wait());
        else
            QVERIFY(refused.wait(support::waitBoundMs) || !refused.isEmpty());
        QVERIFY(peer.waitPolls(5));
        QCOMPARE(answers.texts.filter(positionLost).size(), 1);
        for (const QByteArray &line : peer.lineTexts().mid(linesBefore))
            QVERIFY2(line.startsWith('$') && !line.startsWith("$J=") && !line.startsWith("$H")
                    && !line.startsWith("$X"),
                line.constData());

        window()->close();
        leave();
    }

    // A macro that ends with the script's stop: the whole stop goes out after
    // the macro and its script objects are gone, at rest and in motion, on
    // the board (its stop byte after the delay) and on plain GRBL (its soft
    // reset once the hold settled).
    void aScriptsStopOutlivesItsMacro_data()
    {
        QTest::addColumn<bool>("board");
        QTest::addColumn<bool>("moving");
        QTest::addColumn<QByteArray>("bytes");
        for (const bool board : { true, false }) {
            for (const bool moving : { false, true }) {
                QTest::addRow(
                    "%s, %s", moving ? "moving" : "at rest", board ? "board" : "plain GRBL")
                    << board << moving << QByteArray(board ? "!\x19" : "!\x18");
            }
        }
    }

    void aScriptsStopOutlivesItsMacro()
    {
        QFETCH(bool, board);
        QFETCH(bool, moving);
        QFETCH(QByteArray, bytes);
        support::FakeController peer;
        FakeMachine machine(peer, board ? FakeMachine::Kind::Board : FakeMachine::Kind::PlainGrbl);
        QTemporaryDir folder;
        connectTo(peer, machine);
        if (!QTest::currentTestFailed() && moving)
            startWork(moveTo, peer, machine, folder);
        if (QTest::currentTestFailed())
            return;
        auto *macro = new MacroAction(QUuid::createUuid(), 0, 0, QStringLiteral("Stop"), QString(),
            QStringLiteral("{ $.rt.stop(); }"), QKeySequence());
        Managers::macroManager()->insertMacro(macro);
        IMainExecutor *executor = window()->mainExecutor();
        QSignalSpy done(executor->events(), &MainExecutorEvents::macroDone);
        peer.clearReceived();
        ModalAnswers answers(answersForLeaving());

        executor->runMacro(macro->id().toString());
        QVERIFY(done.wait(support::waitBoundMs));
        QTRY_COMPARE_WITH_TIMEOUT(
            withoutPolls(peer.realtimeBytes()).toHex(' '), bytes.toHex(' '), support::waitBoundMs);
        QTRY_VERIFY2(machine.isAtRestAndOff(), machine.statusReport().constData());
        QCOMPARE(machine.resetsInMotion(), 0);
        leave();
    }

    // A jog that brakes for longer than the stop delay and its margin (a
    // plain controller's accelerations are not read, or low) is braking,
    // not ignoring the cancel: no soft reset in motion, which would leave
    // the controller in Alarm with its position lost; it follows once the
    // machine rests.
    void aMachineStillBrakingIsNotResetInMotion()
    {
        support::FakeController peer;
        FakeMachine machine(peer, FakeMachine::Kind::PlainGrbl);
        connectTo(peer, machine);
        if (QTest::currentTestFailed())
            return;
        QTemporaryDir folder;
        startWork(jogHeld, peer, machine, folder);
        if (QTest::currentTestFailed())
            return;
        // Braking from the jog's 1000 mm/min for longer than that.
        const int brakingMs = controller::stopDelayMs(Managers::config())
            + 2 * controller::stopSettleMarginMs + 500;
        machine.setAcceleration(1000.0 / 60 / (brakingMs / 1000.0));
        ModalAnswers answers(answersForLeaving());
        QVERIFY(window()->close());
        QTRY_VERIFY_WITH_TIMEOUT(!peer.isConnected(), support::waitBoundMs);
        // A soft reset that cut a motion leaves Alarm.
        QCOMPARE(machine.state(), QByteArray("Idle"));
        QVERIFY(machine.resetCount() > 0);
        QVERIFY2(machine.isAtRestAndOff(), machine.statusReport().constData());
        QCOMPARE(answers.texts.filter(stopNotTakenStart), QStringList());
        QVERIFY(!withoutPolls(peer.realtimeBytes()).contains('!'));
        leave();
    }

    // After an abort nothing but real-time bytes and polls reach the
    // controller until the operator acts: no speed line of the tool's sync,
    // although the controller reports another speed than the job's. A job
    // that ends by its program end is no abort: the sync goes on.
    void noSpeedLineAfterAnAbort_data()
    {
        QTest::addColumn<bool>("aborted");
        QTest::newRow("aborted") << true;
        QTest::newRow("ended by M30") << false;
    }

    void noSpeedLineAfterAnAbort()
    {
        QFETCH(bool, aborted);
        support::FakeController peer;
        FakeMachine machine(peer, FakeMachine::Kind::Board);
        connectTo(peer, machine);
        if (QTest::currentTestFailed())
            return;
        QTemporaryDir folder;
        ModalAnswers answers(answersForLeaving());
        int endOfJob = -1;
        if (aborted) {
            startWork(run, peer, machine, folder);
            if (QTest::currentTestFailed())
                return;
            connect(&peer, &support::FakeController::realtimeReceived, this, [&](char byte) {
                if (byte == support::StopOnTheWire::feedHold && endOfJob < 0)
                    endOfJob = peer.lines().size();
            });
            clickAbort();
            if (QTest::currentTestFailed())
                return;
        } else {
            runJob({ "M3 S1000", "G1 X10 F1000", "M30" }, folder);
            if (QTest::currentTestFailed())
                return;
            QTRY_VERIFY_WITH_TIMEOUT(peer.lineTexts().contains("M30"), support::waitBoundMs);
            endOfJob = int(peer.lineTexts().indexOf("M30")) + 1;
        }
        QTRY_VERIFY_WITH_TIMEOUT(!window()->mainExecutor()->isExecuting(), support::waitBoundMs);
        QTRY_VERIFY_WITH_TIMEOUT(machine.state() == "Idle", support::waitBoundMs);
        // The job's speed differs from the controller's parser state (S0).
        QCOMPARE(Managers::toolControl()->speed(), 1000);
        // Two rounds of the sync, each of which would send its line.
        QSignalSpy ticks(Managers::toolControl(), &IToolControl::speedSyncTick);
        QTRY_VERIFY_WITH_TIMEOUT(ticks.count() >= 4, support::waitBoundMs);
        if (aborted) {
            QCOMPARE(speedLinesAfter(peer, endOfJob), QList<QByteArray>());
        } else {
            QTRY_VERIFY(!speedLinesAfter(peer, endOfJob).isEmpty());
            QCOMPARE(speedLinesAfter(peer, endOfJob).constFirst(), QByteArray("S1000"));
        }

        window()->close();
        leave();
    }

    // Stops that take time, or that do not take at once, on the board (whose
    // stop byte the machine ignores once, as a board that does not stop on
    // it) and on plain GRBL, all by closing the window: a hold or a jog that
    // brakes for longer than the stop delay and its margin (the rate falling,
    // the same rate in reports close together) gets no soft reset until it
    // rests; a spindle still on after the stop byte gets the stop byte again;
    // a controller that falls silent mid-brake gets the real-time stops again
    // (plain GRBL the safety door, and no reset without reports of rest), and
    // the operator is told. The machine ends at
    // rest with its tool off, never in Alarm.
    void aStopEndsAtRest_data()
    {
        QTest::addColumn<QString>("behaviour");
        QTest::addColumn<bool>("board");
        QTest::addColumn<QByteArray>("bytes");
        // The start of the box's text at the exit, or none.
        QTest::addColumn<QString>("box");
        const QByteArray hold(1, support::StopOnTheWire::feedHold);
        const QByteArray cancel(1, support::StopOnTheWire::jogCancel);
        const QByteArray boardStop(1, support::StopOnTheWire::boardStop);
        const QByteArray reset(1, support::StopOnTheWire::softReset);
        const QByteArray door(1, support::StopOnTheWire::safetyDoor);
        for (const bool board : { true, false }) {
            const char *kind = board ? "board" : "plain GRBL";
            const QByteArray stop = board ? boardStop : reset;
            QTest::addRow("%s, %s", qPrintable(holdBrakesLong), kind)
                << holdBrakesLong << board << QByteArray(hold + stop) << QString();
            QTest::addRow("%s, %s", qPrintable(jogBrakesLong), kind)
                << jogBrakesLong << board << QByteArray(cancel + stop) << QString();
            QTest::addRow("%s, %s", qPrintable(toolStaysOn), kind)
                << toolStaysOn << board << QByteArray(hold + stop + stop)
                << QStringLiteral("The spindle or the coolant was still on after the stop");
            QTest::addRow("%s, %s", qPrintable(fallsSilent), kind)
                << fallsSilent << board
                << (board ? QByteArray(hold + hold + boardStop) : QByteArray(hold + hold + door))
                << unknownStateBox;
        }
    }

    void aStopEndsAtRest()
    {
        QFETCH(QString, behaviour);
        QFETCH(bool, board);
        QFETCH(QByteArray, bytes);
        QFETCH(QString, box);
        support::FakeController peer;
        FakeMachine machine(peer, board ? FakeMachine::Kind::Board : FakeMachine::Kind::PlainGrbl);
        connectTo(peer, machine);
        if (QTest::currentTestFailed())
            return;
        QTemporaryDir folder;
        // Braking at these accelerations, mm/s^2, from 3000 mm/min (the
        // move-to's G0) or 1000 (the jog) lasts about 8 s; the station,
        // which has not read them, reckons with GRBL's default of 10.
        if (behaviour == jogBrakesLong) {
            // One long jog line: a jog brakes no further than its lines go.
            machine.setAcceleration(2);
            Managers::jogController()->stepJog(controller::AxisId::X, 300, 1000);
            QTRY_VERIFY(machine.state() == "Jog");
            QTRY_VERIFY(Managers::cncStatus()->isJog());
        } else if (behaviour == toolStaysOn) {
            startWork(spindleOn, peer, machine, folder);
        } else {
            machine.setAcceleration(behaviour == fallsSilent ? 10 : 6);
            machine.setSilentFromHalt(behaviour == fallsSilent);
            startWork(moveTo, peer, machine, folder);
        }
        if (QTest::currentTestFailed())
            return;
        // The board's stop that does not take; plain GRBL's reset, once,
        // where the tool stays on.
        if (board)
            machine.ignoreNext(support::StopOnTheWire::boardStop);
        else if (behaviour == toolStaysOn)
            machine.ignoreNext(support::StopOnTheWire::softReset);
        peer.clearReceived();

        const StateAtClose atClose(peer, machine);
        ModalAnswers answers(answersForLeaving());
        QVERIFY(window()->close());
        QTRY_VERIFY_WITH_TIMEOUT(!peer.isConnected(), support::waitBoundMs);
        const QString wire = QString::fromLatin1(stopBytes(peer.realtimeBytes()).toHex(' '));
        QCOMPARE(wire, QString::fromLatin1(bytes.toHex(' ')));
        QCOMPARE(machine.resetsInMotion(), 0);
        // The rows' premise: the machine braked for longer than the stop
        // delay and its margin.
        if (behaviour == holdBrakesLong || behaviour == jogBrakesLong)
            QVERIFY2(machine.lastHaltMs()
                    > controller::stopDelayMs(Managers::config()) + controller::stopSettleMarginMs,
                qPrintable(QString::number(machine.lastHaltMs())));
        if (behaviour == fallsSilent) {
            // Its state is unknown to the station; the machine itself stops.
            QTRY_VERIFY2_WITH_TIMEOUT(
                machine.isAtRestAndOff(), machine.statusReport().constData(), support::waitBoundMs);
        } else {
            QVERIFY2(atClose.rested, atClose.report.constData());
        }
        const QStringList stopBoxes = answers.texts.filter(QStringLiteral("Check the machine"));
        if (box.isEmpty()) {
            QCOMPARE(stopBoxes, QStringList());
        } else {
            QCOMPARE(stopBoxes.size(), 1);
            QVERIFY2(stopBoxes.first().startsWith(box), qPrintable(stopBoxes.first()));
        }
        leave();
    }

    // A machine the station does not know to stand is stopped. A move
    // answered, and the window closed before a report showed what it does,
    // or right after an old Idle that the controller reported after the
    // move's answer: the stop goes out as for a moving machine. Reports that
    // stop while the controller still answers lines: the state field names
    // the silence, a console line is refused, and closing the window or the
    // Abort sends the hold without waiting for reports, the board's stop
    // byte after its delay, plain GRBL's safety door; and says the machine's
    // state is unknown. A move of another sender while the reports are
    // silent is never reset into.
    void anUnknownStateIsStopped_data()
    {
        QTest::addColumn<QString>("situation");
        QTest::addColumn<QString>("way");
        QTest::addColumn<bool>("board");
        QTest::addColumn<QByteArray>("bytes");
        const QByteArray hold(1, support::StopOnTheWire::feedHold);
        const QByteArray boardStop(1, support::StopOnTheWire::boardStop);
        const QByteArray reset(1, support::StopOnTheWire::softReset);
        const QByteArray door(1, support::StopOnTheWire::safetyDoor);
        for (const bool board : { true, false }) {
            const char *kind = board ? "board" : "plain GRBL";
            const QByteArray stop = board ? boardStop : reset;
            for (const QString &situation : { moveAnswered, oldIdleAnswered })
                QTest::addRow("%s, %s, %s", qPrintable(situation), qPrintable(closeWindow), kind)
                    << situation << closeWindow << board << hold + stop;
            QTest::addRow("%s, %s, %s", qPrintable(reportsStop), qPrintable(closeWindow), kind)
                << reportsStop << closeWindow << board << hold + (board ? boardStop : door);
        }
        QTest::addRow("%s, %s, plain GRBL", qPrintable(foreignMove), qPrintable(closeWindow))
            << foreignMove << closeWindow << false << hold + door;
        QTest::addRow("%s, %s, board", qPrintable(reportsStop), qPrintable(abortButton))
            << reportsStop << abortButton << true << hold + boardStop;
    }

    void anUnknownStateIsStopped()
    {
        QFETCH(QString, situation);
        QFETCH(QString, way);
        QFETCH(bool, board);
        QFETCH(QByteArray, bytes);
        support::FakeController peer;
        FakeMachine machine(peer, board ? FakeMachine::Kind::Board : FakeMachine::Kind::PlainGrbl);
        // GRBL's own rates, which the station takes for plain GRBL.
        if (!board) {
            machine.setTopRate(500);
            machine.setAcceleration(10);
        }
        connectTo(peer, machine);
        if (QTest::currentTestFailed())
            return;
        QTemporaryDir folder;
        const QByteArray move = "G0 X200";
        const controller::ISendQueue *queue = Managers::controller()->sendQueue.object();
        const StateAtClose atClose(peer, machine);
        // Made just before the way out, so that no box of the set-up takes
        // its answers.
        std::optional<ModalAnswers> answers;
        bool closed = false;
        QObject closing;
        if (way == abortButton) {
            // A full planner: the job's lines wait in the controller's hands
            // when the reports stop, and the job with them.
            machine.setPlannerBlocks(2);
            runJob({ "G1 X200 F1000", "G1 X0 F1000", "G1 X200 F1000", "G1 X0 F1000" }, folder);
            if (QTest::currentTestFailed())
                return;
            QTRY_VERIFY_WITH_TIMEOUT(
                machine.linesWaiting() > 0 && Managers::cncStatus()->isRun(), support::waitBoundMs);
            machine.setReportsHeld(true);
        } else if (situation == oldIdleAnswered) {
            // Closed as the old Idle is taken in, before a later report.
            answers.emplace(answersForLeaving());
            machine.reportOldStateAfterNextMove();
            connect(Managers::cncStatus(), &controller::CncStatus::reported, &closing, [&] {
                if (closed || !peer.lineTexts().contains(move) || queue->sentCount() > 0)
                    return;
                closed = true;
                QVERIFY(Managers::cncStatus()->isIdle());
                peer.clearReceived();
                window()->close();
            });
            typeCommand(QString::fromLatin1(move));
        } else if (situation == foreignMove) {
            machine.setReportsHeld(true);
        } else {
            machine.holdReportsAfter(move);
            typeCommand(QString::fromLatin1(move));
            if (QTest::currentTestFailed())
                return;
            QTRY_VERIFY_WITH_TIMEOUT(
                peer.lineTexts().contains(move) && queue->sentCount() == 0, support::waitBoundMs);
        }
        if (situation == moveAnswered) {
            // The reports come back with the stop, which then ends at rest.
            connect(&peer, &support::FakeController::realtimeReceived, this, [&machine](char byte) {
                if (byte == support::StopOnTheWire::feedHold)
                    machine.setReportsHeld(false);
            });
        } else if (situation != oldIdleAnswered) {
            QTRY_VERIFY_WITH_TIMEOUT(Managers::cncStatus()->isSilent(), support::waitBoundMs);
            const auto *field = window()->findChild<QLineEdit *>(QStringLiteral("txtStatus"));
            QVERIFY(field);
            QTRY_VERIFY2(field->text().startsWith(QLatin1String("No report for")),
                qPrintable(field->text()));
            const QString refused = QStringLiteral("G0 X10");
            typeCommand(refused);
            QTRY_VERIFY2(consoleText().contains(refused
                             + QStringLiteral(" < refused: The "
                                              "controller has sent no "
                                              "status report")),
                qPrintable(consoleText()));
            QVERIFY(!peer.lineTexts().contains(refused.toLatin1()));
        }
        // A pendant's move, with the spindle, that no report shows.
        if (situation == foreignMove)
            machine.runForeignLine("M3 S1000 G0 X150");

        if (situation != oldIdleAnswered) {
            peer.clearReceived();
            answers.emplace(answersForLeaving());
        }
        if (way == abortButton) {
            QVERIFY(window()->mainExecutor()->isExecuting());
            clickAbort();
            if (QTest::currentTestFailed())
                return;
            QTRY_COMPARE_WITH_TIMEOUT(
                withoutPolls(peer.realtimeBytes()), bytes, support::waitBoundMs);
            // The stop waits for a report of rest after its stop byte first.
            QTRY_VERIFY_WITH_TIMEOUT(
                !window()->mainExecutor()->isExecuting(), support::waitBoundMs);
            // Once no report came in the wait for one after the stop byte.
            QTRY_COMPARE_WITH_TIMEOUT(
                answers->texts.filter(unknownStateBox).size(), 1, support::waitBoundMs);
        } else {
            if (situation != oldIdleAnswered)
                QVERIFY(window()->close());
            QTRY_VERIFY_WITH_TIMEOUT(!peer.isConnected(), support::waitBoundMs);
            QCOMPARE(stopBytes(peer.realtimeBytes()).toHex(' '), bytes.toHex(' '));
        }
        const QStringList stopBoxes = answers->texts.filter(QStringLiteral("Check the machine"));
        if (situation == moveAnswered || situation == oldIdleAnswered) {
            QVERIFY2(atClose.rested, atClose.report.constData());
            QCOMPARE(stopBoxes, QStringList());
        } else {
            QCOMPARE(stopBoxes.size(), 1);
            QVERIFY2(stopBoxes.first().startsWith(unknownStateBox), qPrintable(stopBoxes.first()));
        }
        QCOMPARE(machine.resetsInMotion(), 0);
        // Its state was unknown to the station; the machine itself stops,
        // the spindle too.
        if (way != abortButton)
            QTRY_VERIFY2_WITH_TIMEOUT(
                machine.isAtRestAndOff(), machine.statusReport().constData(), support::waitBoundMs);

        // Known again, the machine is left at rest.
        machine.setReportsHeld(false);
        if (way == abortButton)
            window()->close();
        leave();
    }

    // New connection settings 1.4 s into a silence, while another sender's
    // rapid runs: the last report, an Idle from before the rapid, is younger
    // than the silence limit and decides nothing. The link goes only after
    // the stop, judged by a report asked for then, which never comes: the
    // hold, then plain GRBL's safety door. (Plain GRBL: the board's tool
    // control sends spindle-speed lines of its own, which alone make the
    // machine busy by the old report.)
    void aChangeOfLinkInAYoungSilenceStopsTheMachine()
    {
        support::FakeController peer;
        FakeMachine machine(peer, FakeMachine::Kind::PlainGrbl);
        machine.setTopRate(500);
        machine.setAcceleration(10);
        connectTo(peer, machine);
        if (QTest::currentTestFailed())
            return;
        const controller::CncStatus *status = Managers::cncStatus();
        // By the last report, the machine rests.
        QTRY_VERIFY(!controller::MachineAccount(Managers::controller()).needsStop());
        machine.setReportsHeld(true);
        machine.runForeignLine("G0 X150");
        QTRY_VERIFY(status->silentMs() >= 1400);
        QVERIFY2(!status->isSilent(), "the silence was no longer young");
        QVERIFY(!controller::MachineAccount(Managers::controller()).needsStop());
        peer.clearReceived();
        ModalAnswers answers(answersForLeaving());
        pointElsewhere();
        QTRY_VERIFY_WITH_TIMEOUT(!peer.isConnected(), support::waitBoundMs);
        const QByteArray bytes
            = QByteArray(1, support::StopOnTheWire::feedHold) + support::StopOnTheWire::safetyDoor;
        QCOMPARE(stopBytes(peer.realtimeBytes()).toHex(' '), bytes.toHex(' '));
        QCOMPARE(machine.resetsInMotion(), 0);
        QTRY_VERIFY2_WITH_TIMEOUT(
            machine.isAtRestAndOff(), machine.statusReport().constData(), support::waitBoundMs);
        machine.setReportsHeld(false);
        leave();
    }

    // GRBL reports nothing while it homes: the state field says Home, not a
    // silence, and a console line waits in the controller as GRBL makes it
    // wait, refused by nothing. Closing the window meanwhile sends the soft
    // reset, which alone cuts the cycle, and says the homing was cut; the
    // waiting line never runs.
    void anExitDuringHomingCutsIt()
    {
        support::FakeController peer;
        FakeMachine machine(peer, FakeMachine::Kind::Board);
        machine.setHomingMs(600000);
        connectTo(peer, machine);
        if (QTest::currentTestFailed())
            return;
        typeCommand(QStringLiteral("$H"));
        QTRY_VERIFY_WITH_TIMEOUT(machine.isHoming(), support::waitBoundMs);
        const controller::CncStatus *status = Managers::cncStatus();
        const int periodMs = MainSettings::statusPeriodWithinBounds(
            Managers::mainSettings()->queryStateTime.value());
        const quint64 ticks = status->pollCount();
        QTRY_VERIFY_WITH_TIMEOUT(status->pollCount()
                > ticks + 2 * quint64(controller::CncStatus::silenceMs(periodMs) / periodMs),
            support::waitBoundMs);
        const auto *field = window()->findChild<QLineEdit *>(QStringLiteral("txtStatus"));
        QVERIFY(field);
        QCOMPARE(field->text(), QStringLiteral("Home"));
        // A move typed meanwhile is refused for the homing, never kept to
        // run after it.
        // The console keeps its last lines only: what came before is cleared
        // rather than counted past.
        window()->findChild<QPlainTextEdit *>(QStringLiteral("txtConsole"))->clear();
        typeCommand(QStringLiteral("G0 X5"));
        QTRY_VERIFY_WITH_TIMEOUT(
            consoleText().contains(QLatin1String("A homing cycle waits")), support::waitBoundMs);
        QVERIFY(!peer.lineTexts().contains("G0 X5"));

        peer.clearReceived();
        ModalAnswers answers(answersForLeaving());
        QVERIFY(window()->close());
        QTRY_VERIFY_WITH_TIMEOUT(!peer.isConnected(), support::waitBoundMs);
        QCOMPARE(withoutPolls(peer.realtimeBytes()).toHex(' '), QByteArray("18"));
        QCOMPARE(machine.homingsCut(), 1);
        QCOMPARE(answers.texts.filter(QStringLiteral("The machine was homing")).size(), 1);
        QCOMPARE(machine.x(), 0.0);
        leave();
    }

    // Reports that stop while a job runs: its next line is refused, never
    // sent; the job waits there, the machine is held and the operator is
    // told which line and why; the Abort in that box stops the machine as
    // one whose state is unknown.
    void aJobLineRefusedForSilenceHoldsAndTells()
    {
        support::FakeController peer;
        FakeMachine machine(peer, FakeMachine::Kind::Board);
        connectTo(peer, machine);
        if (QTest::currentTestFailed())
            return;
        QTemporaryDir folder;
        // Short moves, many more than the silence lets go.
        QList<QByteArray> lines;
        for (int i = 0; i < 400; ++i)
            lines << (i % 2 ? "G1 X0 F600" : "G1 X1 F600");
        machine.setPlannerBlocks(2);
        runJob(lines, folder);
        if (QTest::currentTestFailed())
            return;
        QTRY_VERIFY_WITH_TIMEOUT(Managers::cncStatus()->isRun(), support::waitBoundMs);
        peer.clearReceived();
        machine.setReportsHeld(true);
        QMessageBox *box = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT((box = heldJobBox()), support::waitBoundMs);
        QVERIFY2(box->text().contains(QLatin1String("< error: The controller has sent no status "
                                                    "report")),
            qPrintable(box->text()));
        const int sentBefore = peer.lineTexts().size();
        QTRY_VERIFY(withoutPolls(peer.realtimeBytes()).startsWith('!'));
        QCOMPARE(peer.lineTexts().size(), sentBefore);

        ModalAnswers answers(answersForLeaving());
        box->button(QMessageBox::Abort)->click();
        QTRY_VERIFY_WITH_TIMEOUT(!window()->mainExecutor()->isExecuting(), support::waitBoundMs);
        QTRY_COMPARE_WITH_TIMEOUT(
            withoutPolls(peer.realtimeBytes()), QByteArray("!!\x19"), support::waitBoundMs);
        QTRY_COMPARE(answers.texts.filter(unknownStateBox).size(), 1);
        QCOMPARE(machine.resetsInMotion(), 0);
        machine.setReportsHeld(false);
        window()->close();
        leave();
    }

    // Reports muted for a while in the middle of a job: the job holds at the
    // line refused for the silence, with the machine, and its box offers to
    // resume once a report asked for after the hold is back. Resume sends
    // the refused line and every line after it, each once and in order, and
    // the job ends well. Where the reports come back with the hold, GRBL's
    // first report may still show the run, the hold not taken yet: a resume
    // on it sent no cycle start, and the job stood in the hold for good.
    void aJobHeldBySilenceResumesFromTheRefusedLine_data()
    {
        QTest::addColumn<bool>("backWithTheHold");
        QTest::newRow("reports back later") << false;
        QTest::newRow("reports back with the hold, taken after a report") << true;
    }

    void aJobHeldBySilenceResumesFromTheRefusedLine()
    {
        QFETCH(bool, backWithTheHold);
        support::FakeController peer;
        FakeMachine machine(peer, FakeMachine::Kind::Board);
        connectTo(peer, machine);
        if (QTest::currentTestFailed())
            return;
        MainSettings *settings = Managers::mainSettings();
        settings->showGcodeResult.setValue(false);
        const auto showResult
            = qScopeGuard([settings] { settings->showGcodeResult.setValue(true); });
        QTemporaryDir folder;
        // Short moves, each line its own text.
        QList<QByteArray> lines;
        for (int i = 1; i <= 200; ++i)
            lines << "G1 X" + QByteArray(i % 2 ? "0.5" : "0") + " F" + QByteArray::number(600 + i);
        lines << "M30";
        const auto jobLines = [&peer, &lines] {
            QList<QByteArray> sent = peer.lineTexts();
            sent.erase(std::remove_if(sent.begin(), sent.end(),
                           [&lines](const QByteArray &line) { return !lines.contains(line); }),
                sent.end());
            return sent;
        };
        machine.setPlannerBlocks(2);
        machine.holdReportsAfter(lines.at(44));
        QObject context;
        if (backWithTheHold) {
            machine.setHoldAfterNextReport(true);
            // Resume the moment it is offered.
            connect(&peer, &support::FakeController::realtimeReceived, &context, [&](char byte) {
                QMessageBox *box = heldJobBox();
                if (byte != support::StopOnTheWire::feedHold || !box)
                    return;
                machine.setReportsHeld(false);
                QAbstractButton *resume = resumeButton(box);
                connect(Managers::cncStatus(), &controller::CncStatus::reported, resume, [resume] {
                    if (resume->isEnabled() && resume->isVisible())
                        resume->click();
                });
            });
        }
        peer.clearReceived();
        runJob(lines, folder);
        if (QTest::currentTestFailed())
            return;

        if (!backWithTheHold) {
            QMessageBox *box = nullptr;
            QTRY_VERIFY_WITH_TIMEOUT((box = heldJobBox()), support::waitBoundMs);
            QVERIFY2(box->text().contains(QLatin1String("< error: The controller has sent no "
                                                        "status report")),
                qPrintable(box->text()));
            QAbstractButton *resume = resumeButton(box);
            QVERIFY(resume);
            QVERIFY(!resume->isEnabled());
            QTRY_VERIFY(withoutPolls(peer.realtimeBytes()).contains('!'));
            QVERIFY(window()->mainExecutor()->isExecuting());
            const int sentWhileHeld = jobLines().size();
            QVERIFY2(sentWhileHeld > 45 && sentWhileHeld < lines.size(),
                qPrintable(QString::number(sentWhileHeld)));

            machine.setReportsHeld(false);
            QTRY_VERIFY_WITH_TIMEOUT(resume->isEnabled(), support::waitBoundMs);
            QCOMPARE(jobLines().size(), sentWhileHeld);
            QTest::mouseClick(resume, Qt::LeftButton);
        } else {
            QTRY_VERIFY_WITH_TIMEOUT(
                withoutPolls(peer.realtimeBytes()).contains('!'), support::waitBoundMs);
        }
        QTRY_VERIFY_WITH_TIMEOUT(!window()->mainExecutor()->isExecuting(), support::waitBoundMs);
        QCOMPARE(jobLines(), lines);
        const QByteArray bytes = withoutPolls(peer.realtimeBytes());
        QVERIFY2(bytes.indexOf('~') > bytes.indexOf('!'), bytes.toHex(' ').constData());
        QVERIFY(window()->taskListHolder()->taskList()->executable()->isSuccessful());
        QVERIFY(!heldJobBox());
        ModalAnswers answers(answersForLeaving());
        window()->close();
        leave();
    }

    // A plain controller's settings are never read: a machine that does not
    // take the hold is reset only once it could have braked at GRBL's own
    // acceleration (10 mm/s^2), not at the station's defaults.
    void aPlainControllerBrakesAtGrblsDefaults()
    {
        support::FakeController peer;
        FakeMachine machine(peer, FakeMachine::Kind::PlainGrbl);
        QTemporaryDir folder;
        connectAndStart(peer, machine, moveTo, folder);
        if (QTest::currentTestFailed())
            return;
        machine.setKeepsRunning(true);
        QElapsedTimer held;
        qint64 resetAfterMs = -1;
        connect(&peer, &support::FakeController::realtimeReceived, this, [&](char byte) {
            if (byte == support::StopOnTheWire::feedHold && !held.isValid())
                held.start();
            if (byte == support::StopOnTheWire::softReset && resetAfterMs < 0 && held.isValid())
                resetAfterMs = held.elapsed();
        });
        ModalAnswers answers(answersForLeaving());
        QVERIFY(window()->close());
        QTRY_VERIFY_WITH_TIMEOUT(!peer.isConnected(), support::waitBoundMs);
        // The move-to's 3000 mm/min at 10 mm/s^2.
        const int brakingMs = controller::brakingMs(nullptr, 3000);
        QCOMPARE(brakingMs, 5000);
        QVERIFY2(resetAfterMs >= brakingMs, qPrintable(QString::number(resetAfterMs)));
        QCOMPARE(answers.texts.filter(stopNotTakenStart).size(), 1);
        leave();
    }

    // A stop ends with the link it began on: new connection settings that
    // replace the link end it at once, and nothing of it reaches the next
    // link's machine.
    void aStopEndsWithItsLink()
    {
        support::FakeController peer;
        FakeMachine machine(peer, FakeMachine::Kind::Board);
        // A stop delay of 10 s, which the stop would wait out otherwise.
        machine.script.answers.insert("$$", { "$110=5400", "$120=10", "ok" });
        QTemporaryDir folder;
        connectAndStart(peer, machine, moveTo, folder);
        if (QTest::currentTestFailed())
            return;
        QCOMPARE(controller::stopDelayMs(Managers::config()), 10000);
        QObject context;
        bool stopped = false;
        controller::stopMachine(
            Managers::controller(), &context, [] { return true; }, [&stopped] { stopped = true; });
        QTRY_COMPARE(withoutPolls(peer.realtimeBytes()).right(1), QByteArray("!"));

        support::FakeController next;
        FakeMachine nextMachine(next, FakeMachine::Kind::Board);
        ModalAnswers answers(answersForLeaving());
        support::SessionStart start(Managers::controller(), &next);
        Managers::controller()->setTcpConnection(
            QStringLiteral("127.0.0.1"), next.listenTcp(32768, 60999));
        QVERIFY(start.wait());
        QVERIFY(next.waitPolls(3));
        QVERIFY(stopped);
        QCOMPARE(withoutPolls(next.realtimeBytes()), QByteArray("\x18"));
        leave();
    }

private:
    // The operator's click on Abort, once it is enabled.
    void clickAbort()
    {
        auto *button = window()->findChild<QAbstractButton *>(QStringLiteral("cmdFileAbort"));
        QVERIFY(button);
        QTRY_VERIFY(button->isEnabled());
        QTest::mouseClick(button, Qt::LeftButton);
    }

    // The bare "S" lines the peer received from the index on.
    static QList<QByteArray> speedLinesAfter(const support::FakeController &peer, int from)
    {
        static const QRegularExpression speedLine(QStringLiteral("^S\\d+$"));
        QList<QByteArray> found;
        for (const QByteArray &line : peer.lineTexts().mid(from)) {
            if (speedLine.match(QString::fromLatin1(line)).hasMatch())
                found << line;
        }
        return found;
    }
    // Points the station at the machine and waits until it reports, its
    // identification done (the board) or refused (plain GRBL).
    void connectTo(support::FakeController &peer, FakeMachine &machine)
    {
        controller::Controller *cnc = Managers::controller();
        support::stopParserStateReads();
        QSignalSpy refused(cnc, &controller::Controller::identificationFailed);
        cnc->setReadTimings(support::identificationTimings(machine.kind()));
        support::SessionStart start(cnc, &peer);
        MainSettings *settings = Managers::mainSettings();
        settings->tcpIP.setValue(QStringLiteral("127.0.0.1"));
        settings->tcpPort.setValue(peer.listenTcp(32768, 60999));
        settings->connProtocol.setValue(MainSettings::TCP);
        if (machine.kind() == FakeMachine::Kind::Board) {
            QVERIFY(start.wait());
        } else {
            QVERIFY(refused.wait(support::waitBoundMs) || !refused.isEmpty());
            // Its box goes before the case starts.
            ModalAnswers ok({ support::press(QMessageBox::Ok) });
            QTRY_COMPARE(ok.met.size(), 1);
        }
        QTRY_VERIFY(cnc->status->isIdle());
    }

    void startWork(const QString &work, support::FakeController &peer, FakeMachine &machine,
        const QTemporaryDir &folder)
    {
        const controller::CncStatus *status = Managers::cncStatus();
        if (work == jogHeld) {
            // A full planner: a jog line is in the controller's hands,
            // unanswered, when the station stops.
            machine.setPlannerBlocks(1);
            // What the station held when the jog was asked for, and every
            // line it refused meanwhile: told if the jog never comes.
            controller::ISendQueue *queue = Managers::controller()->sendQueue.object();
            QStringList refusals;
            QObject listening;
            connect(queue->events(), &controller::QueueEvents::commandRefused, &listening,
                [&refusals](const controller::command::TCommand &command, const QString &reason) {
                    refusals << command->text() + QStringLiteral(": ") + reason;
                });
            const QString atStart = QStringLiteral("at the start: can jog %1, silent %2, %3")
                                        .arg(Managers::jogController()->canJog())
                                        .arg(status->isSilent())
                                        .arg(QString::fromLatin1(machine.statusReport()));
            Managers::jogController()->continuousJogStart(controller::AxisId::X, 1000);
            const auto jogTold = [&] {
                return QStringLiteral("%1; now %2, %3 lines waiting, jogging %4; refused: %5; "
                                      "last lines: %6")
                    .arg(atStart, QString::fromLatin1(machine.statusReport()))
                    .arg(machine.linesWaiting())
                    .arg(Managers::jogController()->isJogging())
                    .arg(refusals.join(QStringLiteral(" | ")),
                        peer.lineTexts().mid(qMax(0, peer.lineTexts().size() - 5)).join(' '));
            };
            // On plain GRBL, whose accelerations the station never reads,
            // the pieces are short and the next one soon finds the planner
            // full. The board's settings make the path ahead long, so the
            // next piece may come only after many seconds; its stop byte
            // ends the jog whatever was planned.
            const bool plain = machine.kind() == FakeMachine::Kind::PlainGrbl;
            QVERIFY2(QTest::qWaitFor(
                         [&] {
                             return machine.state() == "Jog"
                                 && (!plain || machine.linesWaiting() > 0);
                         },
                         support::waitBoundMs),
                qPrintable(jogTold()));
            QTRY_VERIFY(status->isJog());
        } else if (work == spindleOn) {
            machine.setSpindle(1000);
            QTRY_VERIFY(status->isToolWorking());
        } else if (work == moveTo) {
            Managers::controlFunctions()->moveTo(QStringLiteral("G0X500"));
            QTRY_VERIFY(machine.state() == "Run");
            QTRY_VERIFY(status->isRun());
        } else {
            // Moves of 12 s each: the machine still cuts whenever the
            // station stops it.
            QList<QByteArray> lines { "M3 S1000" };
            for (int i = 1; i <= 3000; ++i)
                lines << "G1 X" + QByteArray::number(i % 2 * 200) + " F1000";
            runJob(lines, folder);
            if (QTest::currentTestFailed())
                return;
            QTRY_VERIFY_WITH_TIMEOUT(
                peer.lines().size() > 20 && machine.state() == "Run", support::waitBoundMs);
            QTRY_VERIFY(status->isRun());
        }
    }

    void connectAndStart(support::FakeController &peer, FakeMachine &machine, const QString &work,
        const QTemporaryDir &folder)
    {
        connectTo(peer, machine);
        if (!QTest::currentTestFailed())
            startWork(work, peer, machine, folder);
    }

    // Starts the lines as the job of a task list, from a file.
    void runJob(const QList<QByteArray> &lines, const QTemporaryDir &folder)
    {
        const QString file = folder.filePath(QStringLiteral("job.nc"));
        QByteArray text;
        for (const QByteArray &line : lines)
            text += line + "\r\n";
        QVERIFY(support::writeFile(file, text));
        ModalAnswers discard({ support::press(QMessageBox::No) });
        window()->taskListHolder()->create(QString());
        window()->taskListHolder()->taskList()->addTasks({ file }, false);
        QTRY_VERIFY_WITH_TIMEOUT(window()->mainExecutor()->canToggleMacro()
                && window()->activeProgramHolder()->activeProgram()
                && window()->activeProgramHolder()->activeProgram()->hasLoadedLines(),
            support::waitBoundMs);
        window()->mainExecutor()->start();
    }

    // The connection settings name a port that is not there.
    static void pointElsewhere()
    {
        MainSettings *settings = Managers::mainSettings();
        settings->port.setValue(QStringLiteral("/nonexistent/tty"));
        settings->connProtocol.setValue(MainSettings::Serial);
    }

    // Back for the next case: the window shown, the link pointed elsewhere.
    void leave()
    {
        window()->show();
        pointElsewhere();
        QTRY_VERIFY_WITH_TIMEOUT(
            Managers::controller()->connection->settings()->toString().contains(
                QLatin1String("/nonexistent/tty")),
            support::waitBoundMs);
    }
};

int main(int argc, char *argv[]) { return runInApplication<tst_ExitStop>(argc, argv); }

#include "tst_exitstop.moc"
