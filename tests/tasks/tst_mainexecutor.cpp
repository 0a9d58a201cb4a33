#include "app/application.h"
#include "app/managers.h"
#include "controller/axisid.h"
#include "controller/backgroundtasks.h"
#include "controller/connection/connection.h"
#include "controller/controller.h"
#include "controller/controllersession.h"
#include "controller/executors/machinestop.h"
#include "controller/isendqueue.h"
#include "controller/sendqueue.h"
#include "controller/status/cncstatus.h"
#include "controller/status/devicestatus.h"
#include "gcode/programdata.h"
#include "gcode/programs/activeprogramholder.h"
#include "gcode/programs/programexecutioncontext.h"
#include "gcode/programs/programwithdata.h"
#include "machine/ijogcontroller.h"
#include "scripting/macromanager.h"
#include "scripting/scriptvars.h"
#include "services/nodetestboard.h"
#include "settings/database/toolradiusprovider.h"
#include "settings/mainsettings.h"
#include "settings/records/macroaction.h"
#include "support/sessionstart.h"
#include "support/waitbound.h"
#include "tasks/macroprogram.h"
#include "tasks/mainexecutor.h"
#include "ui/mainwindow/frmmain.h"

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QDeadlineTimer>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPointer>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTest>

#include <algorithm>
#include <functional>
#include <memory>

using Line = support::FakeController::Line;

// The executor's signals carry the executable.
Q_DECLARE_METATYPE(Executable *)

namespace {

frmMain *window() { return Application::instance()->mainWindow(); }
MainExecutor *executor() { return dynamic_cast<MainExecutor *>(window()->mainExecutor()); }

const QByteArray barrier = "$BARRIER";

QByteArray withoutPolls(QByteArray bytes) { return bytes.replace('?', QByteArray()); }

// Closes the window's box that shows the text.
void closeBox(const QString &text)
{
    for (QWidget *widget : QApplication::topLevelWidgets()) {
        auto *box = qobject_cast<QMessageBox *>(widget);
        if (box && box->text() == text)
            box->close();
    }
}

// The window's open boxes whose text holds the given text.
QList<QMessageBox *> openBoxes(const QString &text)
{
    QList<QMessageBox *> boxes;
    for (QWidget *widget : QApplication::topLevelWidgets()) {
        auto *box = qobject_cast<QMessageBox *>(widget);
        if (box && box->isVisible() && box->text().contains(text))
            boxes << box;
    }
    return boxes;
}

// The Resume button of the box of a held job, when one is open.
QAbstractButton *heldJobResume()
{
    const QList<QMessageBox *> boxes = openBoxes(QStringLiteral("The program is paused"));
    if (boxes.isEmpty())
        return nullptr;
    for (QAbstractButton *button : boxes.first()->buttons()) {
        if (button->text() == QLatin1String("Resume"))
            return button;
    }
    return nullptr;
}

} // namespace

// The main executor of the running application against the fake controller:
// what goes over the link when jobs and macros start, pause and stop.
class tst_MainExecutor : public QObject
{
    Q_OBJECT

    std::unique_ptr<NodeTestBoard> m_board;
    // Lines for which this returns true go unanswered until released.
    std::function<bool(const QByteArray &)> m_hold;
    QList<Line> m_held;

    support::FakeController &peer() { return m_board->peer; }

    void answerAsBoard()
    {
        peer().setResponder([this](const Line &line) {
            if (line.text == barrier || m_board->script.answer(peer(), line))
                return;
            if (m_hold && m_hold(line.text)) {
                m_held.append(line);
                return;
            }
            peer().reply(line, "ok");
        });
    }

    void releaseHeld()
    {
        m_hold = nullptr;
        const QList<Line> held = std::exchange(m_held, {});
        for (const Line &line : held)
            peer().reply(line, "ok");
    }

    // Whether the fake has received the line; waits in a real event loop,
    // where QTest::qWaitFor sleeps between the link's posted reply lines.
    bool waitForLine(const QByteArray &text)
    {
        QSignalSpy received(&peer(), &support::FakeController::lineReceived);
        const auto arrived = [&] {
            for (const Line &line : peer().lines()) {
                if (line.text == text)
                    return true;
            }
            return false;
        };
        const QDeadlineTimer deadline(support::waitBoundMs);
        while (!arrived()) {
            if (deadline.hasExpired() || !received.wait(int(deadline.remainingTime()) + 1))
                return false;
        }
        return true;
    }

    // The real-time bytes, polls left out, that reached the fake before a
    // line written now; the link keeps the order.
    QByteArray realtimeSoFar()
    {
        Managers::connection()->write(barrier + '\n');
        if (!waitForLine(barrier))
            return "no barrier";
        return withoutPolls(peer().realtimeBytes());
    }

    MacroAction *addMacro(const QString &script)
    {
        auto *macro = new MacroAction(
            QUuid::createUuid(), 0, 0, QStringLiteral("test"), QString(), script, QKeySequence());
        macroManager()->insertMacro(macro);
        return macro;
    }

    ProgramWithData *loadProgram(const QStringList &lines)
    {
        ActiveProgramHolder *holder = window()->activeProgramHolder();
        holder->setActiveProgram(nullptr);
        ProgramWithData *program = holder->activeProgram();
        auto *data = qobject_cast<ProgramData *>(program->data());
        data->unload();
        data->loadText(lines.join(QLatin1Char('\n')));
        return program;
    }

    bool reportState(const QByteArray &state)
    {
        m_board->state = state;
        const auto wanted = controller::DeviceStatus::fromReportText(QString::fromLatin1(state));
        return QTest::qWaitFor(
            [&] { return Managers::cncStatus()->status() == wanted; }, support::waitBoundMs);
    }

private Q_SLOTS:
    void initTestCase()
    {
        qRegisterMetaType<Executable *>();
        QTRY_VERIFY(window());
        QVERIFY(executor());
        m_board = std::make_unique<NodeTestBoard>();
        answerAsBoard();
        QVERIFY(m_board->connect());
        QTRY_VERIFY(executor()->isMachineReady());
        // The session start activates the default node; its lines are not the cases'.
        QVERIFY(m_board->settleSessionStart());
    }

    void cleanup()
    {
        m_board->reportsHeld = false;
        m_board->fields.clear();
        if (executor()->isExecuting())
            executor()->abort();
        releaseHeld();
        QTRY_VERIFY_WITH_TIMEOUT(!executor()->isExecuting(), support::waitBoundMs);
        QVERIFY(reportState("Idle"));
        // The next case starts from a machine seen at rest: a start is
        // refused while a line answered may still move it.
        const auto *queue = dynamic_cast<const controller::SendQueue *>(
            Managers::controller()->sendQueue.object());
        QTRY_VERIFY_WITH_TIMEOUT(queue && !queue->hasActedSinceReport(), support::waitBoundMs);
        peer().clearReceived();
    }

    void windowTakesItsServicesFromTheExecutor()
    {
        QCOMPARE(window()->mainExecutor(), static_cast<IMainExecutor *>(executor()));
        QCOMPARE(executor()->mainExecutor(), static_cast<IMainExecutor *>(executor()));
        QVERIFY(window()->scriptVars());
        QCOMPARE(executor()->scriptVars(), window()->scriptVars());
        QVERIFY(window()->activeProgramHolder());
        QCOMPARE(executor()->activeProgramHolder(), window()->activeProgramHolder());
        QVERIFY(window()->taskListHolder());
        QCOMPARE(executor()->taskListHolder(), window()->taskListHolder());
    }

    void contextCarriesTheServices()
    {
        std::unique_ptr<ProgramExecutionContext> context(executor()->makeContext());
        QCOMPARE(context->controller(), Managers::controller());
        QCOMPARE(context->entry<MainSettings>(), Managers::mainSettings());
        QCOMPARE(context->entry<ScriptVars>(), window()->scriptVars());
        QCOMPARE(context->entry<IMainExecutor>(), static_cast<IMainExecutor *>(executor()));
        QCOMPARE(context->entry<TaskListHolder>(), window()->taskListHolder());
        auto *radii = context->entry<IToolRadiusProvider>();
        QVERIFY(radii);
        QCOMPARE(radii->parent(), context.get());
        QVERIFY(dynamic_cast<DBToolRadiusProvider *>(radii));

        // The entries as other readers find them: void pointers under names
        // with the decimal type id.
        const QVariant settings
            = context->holderObject()->property("generic_holder_pointer_8009950633484079324");
        QCOMPARE(settings.userType(), 31);
        QCOMPARE(settings.value<void *>(), static_cast<void *>(Managers::mainSettings()));
        const QVariant vars
            = context->holderObject()->property("generic_holder_pointer_18246241198164382981");
        QCOMPARE(vars.value<void *>(), static_cast<void *>(window()->scriptVars()));
        const QVariant self
            = context->holderObject()->property("generic_holder_pointer_13400088947349098331");
        QCOMPARE(
            self.value<void *>(), static_cast<void *>(static_cast<IMainExecutor *>(executor())));
        QCOMPARE(context->holderObject()
                     ->property("generic_holder_pointer_12465107601448408459")
                     .value<void *>(),
            static_cast<void *>(window()->taskListHolder()));
        const QVariant provider
            = context->holderObject()->property("generic_holder_pointer_12530297174132094590");
        QCOMPARE(provider.value<void *>(), static_cast<void *>(radii));

        // Any other context reads nothing.
        ControllerExecutionContext plain(Managers::controller());
        QVERIFY(!ProgramExecutionContext::entry<MainSettings>(&plain));
        QCOMPARE(
            ProgramExecutionContext::entry<MainSettings>(context.get()), Managers::mainSettings());
    }

    void sessionRunsMacrosInTheExecutorsContexts()
    {
        controller::ControllerSession *session = Managers::controller()->session();
        QVERIFY(session);
        controller::BackgroundTasks *tasks = session->backgroundTasks();
        const QString id = QUuid::createUuid().toString();
        const std::unique_ptr<Executable> made(tasks->executableFactory().create<Executable>(id));
        auto *program = dynamic_cast<MacroProgram *>(made.get());
        QVERIFY(program);
        QCOMPARE(program->macroId(), id);
        const std::unique_ptr<ExecutionContext> context(
            tasks->contextFactory().create<ExecutionContext>());
        QCOMPARE(ProgramExecutionContext::entry<IMainExecutor>(context.get()),
            static_cast<IMainExecutor *>(executor()));
    }

    void macroByUuidSendsItsLines()
    {
        MacroAction *macro = addMacro(QStringLiteral("G0 X1\nG0 Y2"));
        const QString id = macro->id().toString();
        MainExecutorEvents *events = executor()->events();
        QSignalSpy started(events, &MainExecutorEvents::macroStarted);
        QSignalSpy done(events, &MainExecutorEvents::macroDone);
        QSignalSpy executionDone(events, &MainExecutorEvents::executionDone);
        QSignalSpy report(executor(), &MainExecutor::showWorkReport);

        executor()->runMacro(macro->id());
        QVERIFY(done.wait(support::waitBoundMs));
        QCOMPARE(started.count(), 1);
        QCOMPARE(started.at(0).at(0).toString(), id);
        QVERIFY(id.startsWith(QLatin1Char('{')));
        QCOMPARE(done.at(0).at(0).toString(), id);
        QCOMPARE(executionDone.count(), 1);
        QCOMPARE(m_board->linesUntilMarker(), (QList<QByteArray> { "G0 X1", "G0 Y2" }));
        QCOMPARE(report.count(), 0);
    }

    void stopMacroTakesTheMachineStop_data()
    {
        QTest::addColumn<QByteArray>("state");
        QTest::addColumn<QByteArray>("bytes");
        // The feed hold at once, the board's stop byte after its delay.
        QTest::newRow("taken") << QByteArray("Idle") << QByteArray("!\x19");
        // Still under way once the hold should have settled, and again after
        // the hold and the stop byte (held back while it runs) went once
        // more: everything the station has, and said.
        QTest::newRow("the machine running on") << QByteArray("Run") << QByteArray("!!\x19\x18");
    }

    void stopMacroTakesTheMachineStop()
    {
        QFETCH(QByteArray, state);
        QFETCH(QByteArray, bytes);
        MacroAction *macro = addMacro(QStringLiteral("G0 X1\nG0 Y2"));
        m_hold = [](const QByteArray &text) { return text == "G0 X1"; };
        QSignalSpy done(executor()->events(), &MainExecutorEvents::macroDone);
        QSignalSpy stopNotTaken(Managers::controller(), &controller::Controller::stopNotTaken);
        executor()->runMacro(macro->id().toString());
        QVERIFY(waitForLine("G0 X1"));
        QVERIFY(executor()->isMacroRunning());
        QVERIFY(executor()->canToggleMacro());
        m_board->fields = state == "Run" ? "|FS:1000,0" : "";
        QVERIFY(reportState(state));
        support::SessionStart restart(Managers::controller(), &peer());

        executor()->stopMacro();
        QCOMPARE(realtimeSoFar(), QByteArray("!"));
        releaseHeld();
        QVERIFY(!done.isEmpty() || done.wait(support::waitBoundMs));
        QTRY_COMPARE_WITH_TIMEOUT(
            withoutPolls(peer().realtimeBytes()), bytes, support::waitBoundMs);
        QCOMPARE(stopNotTaken.count(), bytes.endsWith('\x18') ? 1 : 0);
        if (bytes.endsWith('\x18')) {
            m_board->fields.clear();
            QVERIFY(reportState("Idle"));
            QVERIFY(restart.wait());
            QVERIFY(m_board->settleSessionStart());
            return;
        }
        const QList<QByteArray> lines = m_board->linesUntilMarker();
        QVERIFY2(!lines.contains("G0 Y2"), lines.join(' ').constData());
        // Past the stop's look at whether the hold took, and its reports:
        // nothing more for a machine at rest.
        QTest::qWait(controller::stopDelayMs(Managers::config()) + controller::stopSettleMarginMs);
        QVERIFY(peer().waitPolls(3));
        QCOMPARE(withoutPolls(peer().realtimeBytes()), bytes);
        QCOMPARE(stopNotTaken.count(), 0);
    }

    // The exit's stop of a jog keeps following the jog line the controller
    // holds unanswered: answered after the jog cancel, it was planned to its
    // old target and gets a cancel of its own, before the stop byte.
    void exitStopCancelsALateJogLineAgain()
    {
        m_hold = [](const QByteArray &text) { return text.startsWith("$J="); };
        Managers::jogController()->continuousJogStart(controller::AxisId::X, 1000);
        QTRY_VERIFY(!m_held.isEmpty());
        QVERIFY(reportState("Jog"));
        peer().clearReceived();
        bool stopped = false;
        executor()->stopForExit([&stopped] { stopped = true; });
        QCOMPARE(realtimeSoFar(), QByteArray("\x85"));

        // Still braking: then the line finds room and is answered.
        releaseHeld();
        QTRY_COMPARE(withoutPolls(peer().realtimeBytes()).left(2), QByteArray("\x85\x85"));
        QVERIFY(reportState("Idle"));
        QTRY_VERIFY_WITH_TIMEOUT(stopped, support::waitBoundMs);
        QCOMPARE(withoutPolls(peer().realtimeBytes()), QByteArray("\x85\x85\x19"));
        // Held for the link that would go on the way out.
        if (auto *queue
            = dynamic_cast<controller::SendQueue *>(Managers::controller()->sendQueue.object()))
            queue->setBlocked(false, false, controller::SendQueue::ExitBlock);
    }

    // The stop ends at rest only once the controller has answered every line
    // of the station's: a move it holds unanswered, dropped by the exit while
    // the machine holds, keeps the stop waiting, however the reports read.
    void exitStopWaitsForTheLinesTheControllerHolds()
    {
        m_hold = [](const QByteArray &text) { return text == "G0 X1"; };
        Managers::controller()->send(QStringLiteral("G0 X1"));
        QVERIFY(waitForLine("G0 X1"));
        peer().clearReceived();
        bool stopped = false;
        executor()->stopForExit([&stopped] { stopped = true; });
        QCOMPARE(realtimeSoFar(), QByteArray("!"));
        QVERIFY(reportState("Hold:0"));
        QTRY_VERIFY_WITH_TIMEOUT(
            withoutPolls(peer().realtimeBytes()).contains('\x19'), support::waitBoundMs);
        // Reports of the machine at rest, after the stop byte.
        QVERIFY(peer().waitPolls(3));
        QVERIFY(!stopped);

        releaseHeld();
        QTRY_VERIFY(stopped);
        QCOMPARE(withoutPolls(peer().realtimeBytes()), QByteArray("!\x19"));
        // Held for the link that would go on the way out.
        if (auto *queue
            = dynamic_cast<controller::SendQueue *>(Managers::controller()->sendQueue.object()))
            queue->setBlocked(false, false, controller::SendQueue::ExitBlock);
    }

    void macroByIndexWantsAReadyMachine()
    {
        auto *selectable = new MacroAction(QUuid::createUuid(), 0, 0, QStringLiteral("selectable"),
            QString(), QStringLiteral("G0 X1"), QKeySequence());
        macroManager()->addUserMacro(selectable);
        const int index = macroManager()->selectableMacros().indexOf(selectable);
        QVERIFY(index >= 0);
        Executable *before = executor()->current();
        QVERIFY(reportState("Run"));
        QVERIFY(!executor()->isMachineReady());
        executor()->runMacro(index);
        executor()->toggleMacro(index);
        QCOMPARE(executor()->current(), before);
        QTest::ignoreMessage(
            QtCriticalMsg, "macro with Id '{00000000-0000-0000-0000-000000000000}' not found");
        executor()->runMacro(QStringLiteral("not a uuid"));
        QCOMPARE(executor()->current(), before);

        // By id the state is not asked.
        QSignalSpy started(executor()->events(), &MainExecutorEvents::macroStarted);
        executor()->runMacro(selectable->id().toString());
        QVERIFY(executor()->current() != before);
        QVERIFY(started.wait(support::waitBoundMs));
    }

    void startOrContinueWhileRunning_data()
    {
        QTest::addColumn<QByteArray>("state");
        QTest::addColumn<bool>("macro");
        QTest::addColumn<QByteArray>("written");
        QTest::newRow("program held") << QByteArray("Hold:0") << false << QByteArray("~");
        QTest::newRow("program running") << QByteArray("Run") << false << QByteArray("!");
        QTest::newRow("program in check mode") << QByteArray("Check") << false << QByteArray();
        QTest::newRow("macro held") << QByteArray("Hold:0") << true << QByteArray();
    }

    void startOrContinueWhileRunning()
    {
        QFETCH(QByteArray, state);
        QFETCH(bool, macro);
        QFETCH(QByteArray, written);

        m_hold = [](const QByteArray &text) { return text == "G1 X1"; };
        QSignalSpy started(executor()->events(), &MainExecutorEvents::executionStarted);
        if (macro) {
            executor()->runMacro(addMacro(QStringLiteral("G1 X1\nG1 X2"))->id());
        } else {
            loadProgram({ QStringLiteral("G1 X1"), QStringLiteral("G1 X2") });
            executor()->startOrContinue();
        }
        QVERIFY(waitForLine("G1 X1"));
        QVERIFY(executor()->isExecuting());
        QCOMPARE(started.count(), 1);
        QCOMPARE(executor()->isMacroRunning(), macro);
        QVERIFY(reportState(state));
        peer().clearReceived();

        executor()->startOrContinue();
        QCOMPARE(realtimeSoFar(), written);
        QCOMPARE(executor()->isPaused(), !macro && state == "Hold:0");
        QCOMPARE(started.count(), 1);
    }

    // A start while a stop runs is refused with the reason: nothing of the
    // job goes. Once the stop has ended the job starts, and nothing of the
    // stop follows its first line.
    void aStartWaitsForTheStop()
    {
        QVERIFY(reportState("Run"));
        peer().clearReceived();
        QObject asker;
        bool stopped = false;
        controller::stopMachine(
            Managers::controller(), &asker, [] { return true; }, [&stopped] { stopped = true; });
        QCOMPARE(realtimeSoFar(), QByteArray("!"));
        // The board brakes to rest.
        QVERIFY(reportState("Hold:0"));
        loadProgram({ QStringLiteral("G1 X1"), QStringLiteral("G1 X2") });
        QSignalSpy refused(executor(), &MainExecutor::startRefused);
        QSignalSpy started(executor()->events(), &MainExecutorEvents::executionStarted);
        executor()->startOrContinue();
        QVERIFY(refused.wait(support::waitBoundMs));
        QVERIFY2(refused.at(0).at(0).toString().startsWith(
                     QLatin1String("The machine is being stopped")),
            qPrintable(refused.at(0).at(0).toString()));
        QCOMPARE(started.count(), 0);
        QVERIFY(!stopped);

        QTRY_VERIFY_WITH_TIMEOUT(stopped, support::waitBoundMs);
        QVERIFY(reportState("Idle"));
        const QByteArray stop = realtimeSoFar();
        QCOMPARE(stop, QByteArray("!\x19"));
        executor()->startOrContinue();
        QVERIFY(started.wait(support::waitBoundMs));
        QVERIFY(waitForLine("G1 X2"));
        QTRY_VERIFY_WITH_TIMEOUT(!executor()->isExecuting(), support::waitBoundMs);
        QCOMPARE(realtimeSoFar(), stop);
        const QList<QByteArray> lines = peer().lineTexts();
        QCOMPARE(int(std::count(lines.cbegin(), lines.cend(), QByteArray("G1 X1"))), 1);
        closeBox(refused.at(0).at(0).toString());
    }

    // A start while a stopped run still ends is refused with the reason,
    // not taken for a pause or a resume of the stopped job.
    void aStartWhileAStoppedRunEndsSaysWhy()
    {
        m_hold = [](const QByteArray &text) { return text == "G1 X1"; };
        loadProgram({ QStringLiteral("G1 X1"), QStringLiteral("G1 X2") });
        QSignalSpy started(executor()->events(), &MainExecutorEvents::executionStarted);
        executor()->startOrContinue();
        QVERIFY(waitForLine("G1 X1"));
        QVERIFY(reportState("Run"));
        peer().clearReceived();
        executor()->stop(false);
        QCOMPARE(realtimeSoFar(), QByteArray("!"));
        QVERIFY(reportState("Hold:0"));
        QVERIFY(executor()->isExecuting());

        QSignalSpy refused(executor(), &MainExecutor::startRefused);
        executor()->startOrContinue();
        QCOMPARE(refused.count(), 1);
        const QString reason = refused.at(0).at(0).toString();
        QVERIFY2(
            reason.startsWith(QLatin1String("The machine is being stopped")), qPrintable(reason));
        QCOMPARE(realtimeSoFar(), QByteArray("!"));
        QCOMPARE(started.count(), 1);
        releaseHeld();
        QVERIFY(reportState("Idle"));
        QTRY_VERIFY_WITH_TIMEOUT(!executor()->isExecuting(), support::waitBoundMs);
        closeBox(reason);
    }

    void aStartThatCannotStartNowIsRefused_data()
    {
        QTest::addColumn<QByteArray>("state");
        QTest::addColumn<QString>("reason");
        QTest::newRow("a console move held") << QByteArray("Hold:0") << "The machine is Hold";
        QTest::newRow("the door's hold of a stop") << QByteArray("Door:0") << "The machine is Door";
        QTest::newRow("a console move running") << QByteArray("Run") << "The machine is Run";
        // No state: the reports have fallen silent.
        QTest::newRow("reports silent")
            << QByteArray() << "The controller has sent no status report for a while";
    }
    // A start acts now or is refused now, with its reason: never kept to
    // start the job whenever the machine happens to come to rest.
    void aStartThatCannotStartNowIsRefused()
    {
        QFETCH(QByteArray, state);
        QFETCH(QString, reason);
        if (state.isEmpty()) {
            m_board->reportsHeld = true;
            QTRY_VERIFY_WITH_TIMEOUT(Managers::cncStatus()->isSilent(), support::waitBoundMs);
        } else {
            QVERIFY(reportState(state));
        }
        loadProgram({ QStringLiteral("G1 X7"), QStringLiteral("M30") });
        QSignalSpy refused(executor(), &MainExecutor::startRefused);
        QSignalSpy started(executor()->events(), &MainExecutorEvents::executionStarted);
        executor()->startOrContinue();
        QTRY_VERIFY_WITH_TIMEOUT(!refused.isEmpty() || !started.isEmpty(), support::waitBoundMs);
        QCOMPARE(started.count(), 0);
        const QString said = refused.at(0).at(0).toString();
        QVERIFY2(said.startsWith(reason), qPrintable(said));
        // Nothing went out: neither a line nor a hold.
        QCOMPARE(realtimeSoFar(), QByteArray());

        m_board->reportsHeld = false;
        QVERIFY(reportState("Idle"));
        QVERIFY(peer().waitPolls(5));
        QCOMPARE(started.count(), 0);
        QVERIFY(!executor()->isExecuting());
        QVERIFY(!peer().lineTexts().contains("G1 X7"));
        closeBox(said);
    }

    // "$H" typed into the console while a job runs is refused at once with
    // its reason: the job's lines keep going, and the controller never gets
    // it to home the machine in the middle of the job.
    void aHomingTypedDuringAJobIsRefusedAtOnce()
    {
        m_hold = [](const QByteArray &text) { return text == "G1 X1"; };
        loadProgram({ QStringLiteral("G1 X1"), QStringLiteral("G1 X2"), QStringLiteral("G1 X3"),
            QStringLiteral("M30") });
        QSignalSpy done(executor()->events(), &MainExecutorEvents::executionDone);
        executor()->startOrContinue();
        QVERIFY(waitForLine("G1 X1"));
        QVERIFY(reportState("Run"));
        auto *box = window()->findChild<QComboBox *>(QStringLiteral("cboCommand"));
        auto *log = window()->findChild<QPlainTextEdit *>(QStringLiteral("txtConsole"));
        QVERIFY(box && log);
        box->setFocus();
        box->setEditText(QStringLiteral("$H"));
        QTest::keyClick(box, Qt::Key_Return);
        QTRY_VERIFY(log->toPlainText().contains(QLatin1String("A job is running")));

        releaseHeld();
        QVERIFY(waitForLine("M30"));
        QVERIFY(reportState("Idle"));
        QVERIFY(!done.isEmpty() || done.wait(support::waitBoundMs));
        QVERIFY(!peer().lineTexts().contains("$H"));
    }

    // A job's own homing line waits behind the job's move for the machine
    // at rest, then homes, and the job goes on after it.
    void aJobHomesAfterItsOwnMove()
    {
        m_hold = [](const QByteArray &text) { return text == "G91 G0 X5"; };
        loadProgram({ QStringLiteral("G91 G0 X5"), QStringLiteral("$H"),
            QStringLiteral("G90 G0 X1"), QStringLiteral("M30") });
        QSignalSpy report(executor(), &MainExecutor::showWorkReport);
        executor()->startOrContinue();
        QVERIFY(waitForLine("G91 G0 X5"));
        QVERIFY(reportState("Run"));
        releaseHeld();
        QVERIFY(peer().waitPolls(3));
        QVERIFY(!peer().lineTexts().contains("$H"));
        QVERIFY(reportState("Idle"));
        QVERIFY(waitForLine("M30"));
        const QList<QByteArray> lines = peer().lineTexts();
        QVERIFY2(lines.indexOf("G91 G0 X5") < lines.indexOf("$H")
                && lines.indexOf("$H") < lines.indexOf("G90 G0 X1"),
            lines.join(' ').constData());
        QVERIFY(report.wait(support::waitBoundMs));
    }

    void aRunsHomingLineTakesItsLinesBehindIt_data()
    {
        QTest::addColumn<QByteArray>("state");
        QTest::addColumn<QList<QByteArray>>("sent");
        QTest::newRow("the machine comes to rest")
            << QByteArray("Idle") << QList<QByteArray> { "G91 G0 Z5", "$H", "G90 G0 X1" };
        QTest::newRow("the machine is held")
            << QByteArray("Hold:0") << QList<QByteArray> { "G91 G0 Z5" };
    }
    // A macro sends the safe position's lines at once: a move, a homing
    // cycle and a move after it. The homing line waits for the move and
    // the machine at rest, and the macro's line behind it waits with it,
    // then goes after the cycle; a homing line refused while it waits (the
    // machine held) takes the macro's line behind it along, which never
    // goes.
    void aRunsHomingLineTakesItsLinesBehindIt()
    {
        QFETCH(QByteArray, state);
        QFETCH(QList<QByteArray>, sent);
        SettingsAttribute<QString> &safePosition = Managers::mainSettings()->safePositionCommand;
        const QString before = safePosition.value();
        const auto restore = qScopeGuard([&] { safePosition.setValue(before); });
        safePosition.setValue(QStringLiteral("G91 G0 Z5;$H;G90 G0 X1"));
        MacroAction *macro = addMacro(QStringLiteral("{\n$.gotosafe();\n}"));
        m_hold = [](const QByteArray &text) { return text == "G91 G0 Z5"; };
        QSignalSpy done(executor()->events(), &MainExecutorEvents::macroDone);
        executor()->runMacro(macro->id());
        QVERIFY(waitForLine("G91 G0 Z5"));
        QVERIFY(reportState(state));
        releaseHeld();
        QVERIFY(!done.isEmpty() || done.wait(support::waitBoundMs));
        QVERIFY(reportState("Idle"));
        QCOMPARE(m_board->linesUntilMarker(sent), sent);
    }

    // A job held at a line refused while the reports were silent, its
    // machine held: the first reports back, asked for before GRBL took the
    // hold, still show the run. Resume is offered only once a report shows
    // the hold taken; then the job goes on from that line, each line once.
    void aHeldJobIsOfferedResumeOnlyOnceTheHoldShows()
    {
        QStringList job;
        for (int i = 1; i <= 8; ++i)
            job << QStringLiteral("G1 X%1.000 Y1.000 Z1.000 F600").arg(i);
        job << QStringLiteral("M30");
        loadProgram(job);
        // Unanswered, they fill the controller's buffer: a line waits.
        m_hold = [](const QByteArray &text) { return text.startsWith("G1"); };
        QSignalSpy held(executor(), &MainExecutor::runHeld);
        QSignalSpy done(executor()->events(), &MainExecutorEvents::executionDone);
        executor()->startOrContinue();
        QVERIFY(waitForLine(job.first().toLatin1()));
        QVERIFY(reportState("Run"));
        m_board->reportsHeld = true;
        QVERIFY(held.wait(support::waitBoundMs));
        QCOMPARE(realtimeSoFar(), QByteArray("!"));
        // Opened on a later turn.
        QTRY_COMPARE(openBoxes(QStringLiteral("The program is paused")).size(), 1);
        const QPointer<QAbstractButton> resume = heldJobResume();
        QVERIFY(resume);

        releaseHeld();
        m_board->reportsHeld = false;
        QTRY_VERIFY_WITH_TIMEOUT(!Managers::cncStatus()->isSilent(), support::waitBoundMs);
        QVERIFY(peer().waitPolls(3));
        QVERIFY2(!resume->isEnabled(),
            qPrintable(QStringLiteral("Resume offered on a report of ")
                + Managers::cncStatus()->statusName()));

        QVERIFY(reportState("Hold:0"));
        QTRY_VERIFY(resume->isEnabled());
        resume->click();
        QVERIFY(reportState("Idle"));
        QVERIFY(!done.isEmpty() || done.wait(support::waitBoundMs));
        QCOMPARE(realtimeSoFar(), QByteArray("!~"));
        const QList<QByteArray> lines = peer().lineTexts();
        for (const QString &line : qAsConst(job))
            QCOMPARE(int(lines.count(line.toLatin1())), 1);
    }

    // The same in check mode, where GRBL moves nothing and ignores a feed
    // hold: none goes, Resume is offered on the first report of the machine
    // checking after the hold, and the job goes on without a cycle start.
    void aJobHeldInCheckModeIsOfferedResume()
    {
        QStringList job;
        for (int i = 1; i <= 8; ++i)
            job << QStringLiteral("G1 X%1.000 Y1.000 Z1.000 F600").arg(i);
        job << QStringLiteral("M30");
        loadProgram(job);
        QVERIFY(reportState("Check"));
        m_hold = [](const QByteArray &text) { return text.startsWith("G1"); };
        QSignalSpy held(executor(), &MainExecutor::runHeld);
        QSignalSpy done(executor()->events(), &MainExecutorEvents::executionDone);
        executor()->startOrContinue();
        QVERIFY(waitForLine(job.first().toLatin1()));
        m_board->reportsHeld = true;
        QVERIFY(held.wait(support::waitBoundMs));
        QTRY_COMPARE(openBoxes(QStringLiteral("The program is paused")).size(), 1);
        const QPointer<QAbstractButton> resume = heldJobResume();
        QVERIFY(resume);
        QVERIFY(!resume->isEnabled());

        releaseHeld();
        m_board->reportsHeld = false;
        QTRY_VERIFY_WITH_TIMEOUT(resume->isEnabled(), support::waitBoundMs);
        resume->click();
        QVERIFY(!done.isEmpty() || done.wait(support::waitBoundMs));
        QCOMPARE(realtimeSoFar(), QByteArray());
        const QList<QByteArray> lines = peer().lineTexts();
        for (const QString &line : qAsConst(job))
            QCOMPARE(int(lines.count(line.toLatin1())), 1);
    }

    void aStopThatLostSightOfTheMachineSaysWhatItSaw_data()
    {
        QTest::addColumn<QByteArray>("fields");
        // Neither braking nor at rest (no rate, no change of position) until
        // its wait for rest ran out.
        QTest::newRow("no rate") << QByteArray("|FS:0,0");
        // Running on at its rate: the board's stop byte, held back while the
        // machine moved, goes with the feed hold at the longest braking.
        QTest::newRow("running on at its rate") << QByteArray("|FS:1000,0");
    }
    // A board's stop that began while the reports were silent, whose reports
    // came back showing the machine under way: the stop does not wait on it
    // for good, and the operator is told what the reports showed last, not
    // that they stayed silent.
    void aStopThatLostSightOfTheMachineSaysWhatItSaw()
    {
        QFETCH(QByteArray, fields);
        // Those of earlier cases.
        for (QMessageBox *box : openBoxes(QStringLiteral("Check the machine")))
            box->close();
        m_board->reportsHeld = true;
        QTRY_VERIFY_WITH_TIMEOUT(Managers::cncStatus()->isSilent(), support::waitBoundMs);
        QObject asker;
        bool stopped = false;
        controller::stopMachine(
            Managers::controller(), &asker, [] { return true; }, [&stopped] { stopped = true; });
        m_board->state = "Run";
        m_board->fields = fields;
        m_board->reportsHeld = false;
        QTRY_VERIFY_WITH_TIMEOUT(stopped, controller::maxBrakingMs + support::waitBoundMs);
        QVERIFY(!controller::isStopUnderWay(Managers::controller()));
        const QByteArray bytes = realtimeSoFar();
        QVERIFY2(bytes.endsWith("\x19"), bytes.toHex(' ').constData());
        QTRY_COMPARE(openBoxes(QStringLiteral("Check the machine")).size(), 1);
        const QString text = openBoxes(QStringLiteral("Check the machine")).first()->text();
        closeBox(text);
        QVERIFY2(
            text.contains(QLatin1String("the last status report showed it Run")), qPrintable(text));
    }

    // A run may end while a step of it still holds its context: a task
    // dragged to another place in the list while it runs leaves the list's
    // run at once. A homing cycle asked for after the run's end is not
    // refused as one during a job.
    void aHomingAfterTheRunIsNotRefusedForIt()
    {
        Executable lingering([](const Executable::DoneCallback &, Executable *) {});
        Executable run([&lingering](const Executable::DoneCallback &done, Executable *self) {
            lingering.start(self->context());
            done(false);
        });
        QSignalSpy done(executor()->events(), &MainExecutorEvents::executionDone);
        executor()->start(&run);
        QVERIFY(done.wait(support::waitBoundMs));
        QVERIFY(lingering.context());

        const controller::command::TCommand homing
            = Managers::controller()->send(QStringLiteral("$H"));
        QTRY_VERIFY_WITH_TIMEOUT(homing->isSent() || homing->isError(), support::waitBoundMs);
        QVERIFY2(homing->isSent(), qPrintable(homing->finalError().message()));
        lingering.abort(true);
    }

    void aRunLastsWhileTheMachineRunsIt_data()
    {
        QTest::addColumn<QStringList>("job");
        // The last report before the last answer: Run, or an Idle from
        // before the move's cycle.
        QTest::addColumn<bool>("oldIdle");
        QTest::addColumn<bool>("aborted");
        const QStringList noEnd { QStringLiteral("G21 G90"), QStringLiteral("G1 Z0.3 F6") };
        QTest::newRow("no program end, at rest") << noEnd << false << false;
        QTest::newRow("program end, at rest")
            << noEnd + QStringList { QStringLiteral("M30") } << false << false;
        QTest::newRow("answered after an old Idle") << noEnd << true << false;
        QTest::newRow("aborted while the machine runs") << noEnd << false << true;
    }

    // The controller answers a move once it has planned it: a job whose
    // lines are all answered runs on, Pause and Abort live, until a report
    // shows the machine at rest, and an Abort meanwhile stops the machine.
    // At rest it ends, done only when it sent its program end.
    void aRunLastsWhileTheMachineRunsIt()
    {
        QFETCH(QStringList, job);
        QFETCH(bool, oldIdle);
        QFETCH(bool, aborted);
        const QByteArray last = job.constLast().toLatin1();
        m_hold = [last](const QByteArray &text) { return text == last; };
        loadProgram(job);
        QSignalSpy done(executor()->events(), &MainExecutorEvents::executionDone);
        QSignalSpy report(executor(), &MainExecutor::showWorkReport);
        executor()->startOrContinue();
        QVERIFY(waitForLine(last));
        if (oldIdle) {
            // Every poll the board reads from the answer on gets Run.
            m_board->state = "Run";
            releaseHeld();
            QVERIFY(reportState("Run"));
        } else {
            QVERIFY(reportState("Run"));
            releaseHeld();
        }
        controller::ISendQueue *queue = Managers::controller()->sendQueue.object();
        QTRY_COMPARE(queue->sentCount(), 0);
        QVERIFY(peer().waitPolls(3));

        QVERIFY(executor()->isExecutingProgram());
        auto *pause = window()->findChild<QAbstractButton *>(QStringLiteral("cmdFilePause"));
        auto *abort = window()->findChild<QAbstractButton *>(QStringLiteral("cmdFileAbort"));
        QVERIFY(pause && abort);
        QTRY_VERIFY(pause->isEnabled() && abort->isEnabled());
        QCOMPARE(done.count(), 0);
        if (aborted) {
            peer().clearReceived();
            QTest::mouseClick(abort, Qt::LeftButton);
            QCOMPARE(realtimeSoFar(), QByteArray("!"));
        }
        QVERIFY(reportState("Idle"));
        QVERIFY(!done.isEmpty() || done.wait(support::waitBoundMs));
        QCOMPARE(report.count(), !aborted && job.contains(QStringLiteral("M30")) ? 1 : 0);
        if (aborted)
            QTRY_COMPARE_WITH_TIMEOUT(
                withoutPolls(peer().realtimeBytes()), QByteArray("!\x19"), support::waitBoundMs);
    }

    void programRunReportsItsWork()
    {
        ProgramWithData *program = loadProgram({ QStringLiteral("G1 X1"), QStringLiteral("M30") });
        QSignalSpy report(executor(), &MainExecutor::showWorkReport);
        executor()->startOrContinue();
        QVERIFY(report.wait(support::waitBoundMs));
        QCOMPARE(report.at(0).at(0).value<Executable *>(), static_cast<Executable *>(program));
    }

    void secondStartInTheSameTurnIsDropped()
    {
        ProgramWithData *program = loadProgram({ QStringLiteral("G1 X1"), QStringLiteral("M30") });
        Executable other([](const Executable::DoneCallback &done, Executable *) { done(true); });
        QSignalSpy otherStarted(other.signals(), &ExecutableSignals::started);
        QSignalSpy report(executor(), &MainExecutor::showWorkReport);
        executor()->start(program);
        executor()->start(&other);
        QVERIFY(report.wait(support::waitBoundMs));
        QCOMPARE(report.at(0).at(0).value<Executable *>(), static_cast<Executable *>(program));
        QCOMPARE(otherStarted.count(), 0);
        QCOMPARE(executor()->current(), static_cast<Executable *>(program));
    }

    void stopTellsWhetherToRemember_data()
    {
        QTest::addColumn<bool>("macro");
        QTest::addColumn<bool>("forced");
        QTest::addColumn<QList<bool>>("told");
        QTest::newRow("program stopped") << false << false << QList<bool> { true };
        QTest::newRow("program aborted") << false << true << QList<bool> {};
        QTest::newRow("macro stopped") << true << false << QList<bool> {};
    }

    void stopTellsWhetherToRemember()
    {
        QFETCH(bool, macro);
        QFETCH(bool, forced);
        QFETCH(QList<bool>, told);

        m_hold = [](const QByteArray &text) { return text == "G1 X1"; };
        QSignalSpy started(executor()->events(), &MainExecutorEvents::executionStarted);
        QSignalSpy done(executor()->events(), &MainExecutorEvents::executionDone);
        if (macro) {
            executor()->runMacro(addMacro(QStringLiteral("G1 X1\nG1 X2"))->id());
        } else {
            loadProgram({ QStringLiteral("G1 X1"), QStringLiteral("G1 X2") });
            executor()->start();
        }
        QVERIFY(started.wait(support::waitBoundMs));
        QVERIFY(waitForLine("G1 X1"));

        QSignalSpy remember(executor(), &MainExecutor::setRestoreOnAbort);
        if (forced)
            executor()->abort();
        else
            executor()->stop(true);
        releaseHeld();
        QVERIFY(!done.isEmpty() || done.wait(support::waitBoundMs));
        QList<bool> seen;
        for (const QList<QVariant> &signal : qAsConst(remember))
            seen << signal.at(0).toBool();
        QCOMPARE(seen, told);

        // A finished run is not told again.
        executor()->stop(false);
        QCOMPARE(remember.count(), told.size());
    }

    void runEndsWhenTheLinkDrops_data()
    {
        QTest::addColumn<int>("loss");
        QTest::newRow("link dropped") << 0;
        QTest::newRow("operator's reset") << 1;
        QTest::newRow("board reset by itself") << 2;
    }

    void runEndsWhenTheLinkDrops()
    {
        QFETCH(int, loss);

        // Enough lines that most still wait when the link goes.
        QStringList lines { QStringLiteral("G1 X1") };
        for (int i = 2; i < 200; ++i)
            lines << QStringLiteral("G1 X%1").arg(i);
        ProgramWithData *program = loadProgram(lines);
        m_hold = [](const QByteArray &text) { return text.startsWith("G1"); };
        MainExecutorEvents *events = executor()->events();
        QSignalSpy done(events, &MainExecutorEvents::executionDone);
        QList<bool> executingAtCallback;
        QObject context;
        int callsBeforeDone = -1;
        int callsAtDone = -1;
        // Around the binding's own connection: what it did at the run's end.
        connect(events, &MainExecutorEvents::executionDone, &context,
            [&] { callsBeforeDone = executingAtCallback.size(); });
        window()->bindMachineStateChanges(
            &context, [&] { executingAtCallback << executor()->isExecuting(); });
        connect(events, &MainExecutorEvents::executionDone, &context,
            [&] { callsAtDone = executingAtCallback.size(); });

        executor()->start();
        QVERIFY(waitForLine("G1 X1"));
        QVERIFY(executingAtCallback.contains(true));
        QSignalSpy sessions(Managers::controller(), &controller::Controller::newSession);
        m_held.clear();
        if (loss == 0)
            peer().dropConnection();
        else if (loss == 1)
            Managers::controller()->reset();
        else
            peer().sendLine(m_board->script.banner);
        QVERIFY(!done.isEmpty() || done.wait(support::waitBoundMs));
        QCOMPARE(done.at(0).at(0).value<Executable *>(), static_cast<Executable *>(program));
        QVERIFY(!program->isSuccessful());
        QCOMPARE(callsAtDone, callsBeforeDone + 1);
        QCOMPARE(executingAtCallback.at(callsAtDone - 1), false);

        QVERIFY(sessions.wait(support::waitBoundMs));
        peer().clearReceived();
        m_hold = nullptr;
        const QList<QByteArray> after = m_board->linesUntilMarker();
        for (const QByteArray &line : after)
            QVERIFY2(!line.startsWith("G1"), line.constData());
        QVERIFY(!executor()->isExecuting());
    }
};

int main(int argc, char *argv[]) { return runInApplication<tst_MainExecutor>(argc, argv); }

#include "tst_mainexecutor.moc"
