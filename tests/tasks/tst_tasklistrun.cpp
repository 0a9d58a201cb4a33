/*
 * Runs task lists inside the whole application with a fake controller board on the other end, and
 * compares the lines the board received with those a run should send. One connection made in
 * initTestCase serves the whole class, so cleanup waits for the executor to go idle and drops what
 * the board received before the next test. Most tests build a fresh one-task list with singleTask,
 * change the task's settings, then either start the executor or load the task alone and read the
 * resulting program. Nodes, macros and the advanced mode setting live in the application, not in
 * the test, and so outlast a test that does not undo them.
 */
#include "app/application.h"
#include "app/managers.h"
#include "controller/axes.h"
#include "gcode/programdata.h"
#include "gcode/programline.h"
#include "gcode/programs/activeprogramholder.h"
#include "gcode/programs/programexecutioncontext.h"
#include "gcode/programs/programwithdata.h"
#include "scripting/macromanager.h"
#include "services/advancedmode.h"
#include "services/executivenode/executivenode.h"
#include "services/executivenode/executivenodemanager.h"
#include "services/executivenode/tooldriver.h"
#include "services/nodetestboard.h"
#include "services/workprofilemanager.h"
#include "settings/mainsettings.h"
#include "settings/records/macroaction.h"
#include "support/dxfwriter.h"
#include "support/programlines.h"
#include "support/recordinginterface.h"
#include "tasks/mainexecutor.h"
#include "tasks/programtask.h"
#include "tasks/programtasklist.h"
#include "tasks/tasklistholder.h"
#include "tasks/taskprogram.h"
#include "ui/mainwindow/frmmain.h"

#include "support/programtext.h"
#include "support/waitbound.h"
#include <QFile>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

using Lines = QList<QByteArray>;

// The executor's signals carry the executable.
Q_DECLARE_METATYPE(Executable *)

namespace {

frmMain *window() { return Application::instance()->mainWindow(); }
// The cast gives null for an executor of another type. initTestCase checks it once, which is why
// the tests use the result unchecked.
MainExecutor *executor() { return dynamic_cast<MainExecutor *>(window()->mainExecutor()); }

} // namespace

// The open task list of the running application against the fake
// controller: what its runs send, and the feeds its tasks' programs get.
class TestTaskListRun : public QObject
{
    Q_OBJECT

    std::unique_ptr<NodeTestBoard> m_board;
    // The program files stay until the test object goes, so a list left open by one test still
    // names files that exist.
    QTemporaryDir m_files;
    // Takes the place of the application's user interface only in refusedDrawingSendsNothing,
    // which puts the real one back on leaving.
    support::RecordingInterface m_interface;

    QString programFile(const QString &name, const QByteArray &text)
    {
        const QString path = m_files.filePath(name);
        QFile file(path);
        // WriteOnly truncates, so a name used again gets new content: feeds.nc is written afresh
        // for each row of loadRewritesTheFeeds.
        if (file.open(QIODevice::WriteOnly))
            file.write(text);
        return path;
    }

    // Asked anew on each call, because singleTask has the holder create another list and a pointer
    // kept from before would not be to the open one.
    ProgramTaskList *openList() { return window()->taskListHolder()->taskList(); }

    // A fresh list whose only task is the file, not loaded, run by node 1
    // without a pause before it.
    ProgramTask *singleTask(const QString &file)
    {
        ProgramTaskList *list = window()->taskListHolder()->create(QString());
        list->addTasks({ file }, true);
        ProgramTask *task = list->task(0);
        // The window stops a run whose tasks name no executor, so a node is always chosen here.
        // Tests with a node of their own replace this choice afterwards.
        task->setSelectedExecutors(QList<int> { 1 });
        task->setPauseBeforeTaskStart(false);
        return task;
    }

    // A line, a circle and an arc.
    QString drawingFile(const QString &name)
    {
        // The line's end at 50, 10 comes back in drawingLoadsThroughTheBladeNode as the cut to
        // X50.000 Y10.000.
        return programFile(name,
            DxfWriter()
                .line({ 10, 10 }, { 50, 10 })
                .circle({ 20, 30 }, 5)
                .arc({ 60, 40 }, 8, 0, 90)
                .bytes());
    }

    // A tangential blade turned by a stepper on A, the tool head of the
    // tasks that select it.
    static void addBladeNode(int id)
    {
        auto *node = new executivenode::ExecutiveNode(
            QStringLiteral("Blade"), controller::Tool::TangentialBlade);
        // The id links the three steps of a test: it is registered here, named by the task in
        // setSelectedExecutors and passed to removeNode at the end.
        node->setId(id);
        node->setDriver(new executivenode::ToolDriverStepper);
        node->setRotaryAxis(Managers::axes()->a());
        ExecutiveNodeManager::instance()->addNode(node);
    }

    // Returns the id as text because that is how setMacroAfter names its macros. The macro stays
    // in the manager after the test; a new UUID for each keeps them apart.
    QString addMacro(const QString &script)
    {
        auto *macro = new MacroAction(
            QUuid::createUuid(), 0, 0, QStringLiteral("test"), QString(), script, QKeySequence());
        macroManager()->insertMacro(macro);
        return macro->id().toString();
    }

    // What a task's preparation sends in advanced mode: the tool table, the
    // XY feed of node 1's profile, the parser state.
    const Lines preparation { "$#", "F1000", "$G" };

    // Returns false when the run has not ended within the bound. The spy's wait counts only
    // signals that arrive after it is called, so the end must come on a later turn of the event
    // loop, not inside start. A null executable leaves the choice of job to the executor: the list
    // if it has enabled tasks, otherwise the active program.
    bool runToEnd(Executable *executable)
    {
        QSignalSpy done(executor()->events(), &MainExecutorEvents::executionDone);
        executor()->start(executable);
        return done.wait(support::waitBoundMs);
    }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(m_files.isValid());
        // The spies on executionDone record its arguments, and a queued or recorded Executable
        // pointer needs a registered metatype.
        qRegisterMetaType<Executable *>();
        QTRY_VERIFY(window());
        QVERIFY(executor());
        // Advanced mode needs a model 10 board.
        Managers::mainSettings()->advancedMode.setValue(true);
        m_board = std::make_unique<NodeTestBoard>("10");
        QVERIFY(m_board->connect());
        // A successful connect does not yet mean a machine that can run: readiness is polled for
        // separately, and the tests start runs without checking it again.
        QTRY_VERIFY(executor()->isMachineReady());
        // Waits for what connecting made the application send, then drops it, so the first test
        // compares its own lines alone.
        m_board->linesUntilMarker();
        m_board->peer.clearReceived();
    }

    void cleanup()
    {
        // Also runs after a failed check, when a run may still be going. Clearing before it ends
        // would let its late lines into the next test.
        QTRY_VERIFY_WITH_TIMEOUT(!executor()->isExecuting(), support::waitBoundMs);
        m_board->peer.clearReceived();
    }

    // The window, the executor and the context of a run must share one holder; with two, a run
    // could take its tasks from a list the operator does not see.
    void windowMakesTheHolderFirst()
    {
        TaskListHolder *holder = window()->taskListHolder();
        QVERIFY(holder);
        QVERIFY(holder->taskList());
        QCOMPARE(executor()->taskListHolder(), holder);
        // The caller owns the context that makeContext returns, hence the unique_ptr. Its entries
        // are looked up by type.
        const std::unique_ptr<ProgramExecutionContext> context(executor()->makeContext());
        QCOMPARE(context->entry<TaskListHolder>(), holder);
    }

    // Of the seven lines in the file, M6 T2, m06 and T12 are dropped whatever their case or
    // leading zero. M60 stays although it begins with M6, and the T1 inside the comment does not
    // make its line a tool change. Four lines are left after the three of the preparation.
    void listRunSkipsToolChanges()
    {
        ProgramTask *task = singleTask(programFile(
            QStringLiteral("tools.nc"), "M6 T2\nm06\nT12\nM60\nG0 X1\nG1 X10 (T1 FINISH)\nM30\n"));
        // The flag belongs to the list, not the task, so it must be set after singleTask has made
        // the new list.
        openList()->setIgnoreM6TCommand(true);
        QVERIFY(openList()->hasEnabledTasks());
        // With enabled tasks the list's run is the job.
        QVERIFY(runToEnd(nullptr));
        // The task was added unloaded, so the run itself must have loaded it.
        QVERIFY(task->isLoaded());
        // The comment goes, the line stays.
        QCOMPARE(
            m_board->linesUntilMarker(), (preparation + Lines { "M60", "G0 X1", "G1 X10", "M30" }));
    }

    // Runs the same task twice: through the list's executable, where the two macros follow M30 in
    // the order given, and through its own program, where they are left out.
    void macrosAfterTheTaskRunOnlyInAListRun()
    {
        ProgramTask *task
            = singleTask(programFile(QStringLiteral("macros.nc"), "G0 X1\nG0 X2\nM30\n"));
        task->setMacroCallAfter(true);
        task->setMacroAfter(
            { addMacro(QStringLiteral("G0 Y5")), addMacro(QStringLiteral("G0 Y6")) });

        QVERIFY(runToEnd(openList()->executable()));
        QCOMPARE(m_board->linesUntilMarker(),
            (preparation + Lines { "G0 X1", "G0 X2", "M30", "G0 Y5", "G0 Y6" }));
        // Without this the second comparison would also meet the eight lines of the first run
        // instead of its own six.
        m_board->peer.clearReceived();

        QVERIFY(runToEnd(task->program()));
        QCOMPARE(m_board->linesUntilMarker(), (preparation + Lines { "G0 X1", "G0 X2", "M30" }));
    }

    // The only task is disabled, so a start with no executable falls back to the active program.
    // Its one line arrives without the preparation lines that a task brings.
    void withoutEnabledTasksTheActiveProgramRuns()
    {
        ProgramTask *task = singleTask(programFile(QStringLiteral("off.nc"), "G0 X3\n"));
        task->setEnabled(false);
        ProgramWithData *program = window()->activeProgramHolder()->activeProgram();
        auto *data = qobject_cast<ProgramData *>(program->data());
        // The active program belongs to the application and outlives the test, so it is emptied
        // before its text is loaded and again at the end.
        data->unload();
        data->loadText(QStringLiteral("G0 Z7"));
        QVERIFY(runToEnd(nullptr));
        QCOMPARE(m_board->linesUntilMarker(), (Lines { "G0 Z7" }));
        data->unload();
    }

    // The sub-loader gives the conversion the task's blade values and the
    // node's axes, whatever the case of the file's suffix.
    void drawingLoadsThroughTheBladeNode_data()
    {
        QTest::addColumn<QString>("name");
        QTest::newRow("PART.DXF") << "PART.DXF";
        QTest::newRow("part(1).dxf") << "part(1).dxf";
    }
    void drawingLoadsThroughTheBladeNode()
    {
        QFETCH(QString, name);
        addBladeNode(960);
        // A failed check returns from the test at once; the guard removes the node on that way out
        // too.
        const auto removeNode
            = qScopeGuard([] { ExecutiveNodeManager::instance()->removeNode(960); });
        ProgramTask *task = singleTask(drawingFile(name));
        QVERIFY(task->isDxf());
        task->setSelectedExecutors(QList<int> { 960 });
        task->setTanBladeFeedRate(1000);
        task->setTanBladeTurnRate(3600);

        QSignalSpy loaded(task, &ProgramTask::loaded);
        task->load();
        QVERIFY(loaded.wait(support::waitBoundMs));
        const QStringList lines = support::programLines(task->programData());
        // Also guards the at(1) below, which must not be out of range. For part(1).dxf that line
        // reads (Converted from part[1].dxf).
        QVERIFY(lines.size() > 20);
        // A comment cannot hold the name's parentheses.
        QCOMPARE(lines.at(1),
            QStringLiteral("(Converted from %1)").arg(name.replace('(', '[').replace(')', ']')));
        // The blade turns on the node's axis and cuts at the task's feed.
        QVERIFY(lines.contains(QStringLiteral("G0 A0")));
        QVERIFY(lines.contains(QStringLiteral("G1 X50.000 Y10.000 F1000")));
        QCOMPARE(programlines::firstStrangeLine(lines.join(QLatin1Char('\n'))), QString());
    }

    // A drawing the converter refuses stops the run before anything is sent:
    // the operator reads the converter's reason, and no "F-1" or any other
    // line reaches the controller. (A task without a tool head never gets
    // this far: the window stops a run whose tasks name no executor.)
    void refusedDrawingSendsNothing_data()
    {
        QTest::addColumn<double>("feedRate");
        QTest::addColumn<QString>("reason");
        QTest::newRow("feed -1")
            << -1.0
            << "Can't convert the drawing: the blade's cutting feed is not set: fill in "
               "\"Feed rate, mm/min\" of the DXF to G code settings in the "
               "task's settings";
    }
    void refusedDrawingSendsNothing()
    {
        QFETCH(double, feedRate);
        QFETCH(QString, reason);
        AUserInterface *widgets = Application::instance()->userInterface();
        Application::instance()->setUserInterface(&m_interface);
        addBladeNode(961);
        // Puts the application's interface back on each way out, then drops the recorded dialogs
        // so that the next row counts from zero.
        const auto restore = qScopeGuard([this, widgets] {
            Application::instance()->setUserInterface(widgets);
            m_interface.dialogs.clear();
            ExecutiveNodeManager::instance()->removeNode(961);
        });
        ProgramTask *task = singleTask(drawingFile(QStringLiteral("refused.dxf")));
        task->setSelectedExecutors(QList<int> { 961 });
        task->setTanBladeFeedRate(feedRate);
        task->setTanBladeTurnRate(3600);

        // runToEnd does not fit here: the run waits for the dialog's answer, which has to be given
        // between the start and the end.
        QSignalSpy done(executor()->events(), &MainExecutorEvents::executionDone);
        executor()->start(nullptr);
        QTRY_COMPARE(m_interface.dialogs.size(), 1);
        support::RecordedDialog *dialog = m_interface.dialogs.first().data();
        QCOMPARE(dialog->kind(), 3);
        QCOMPARE(dialog->text(), reason);
        dialog->answer(ADialog::Ok);
        QVERIFY(done.wait(support::waitBoundMs));
        QVERIFY(!task->isLoaded());
        QCOMPARE(m_interface.dialogs.size(), 1);
        // Even the preparation lines are missing, so the refusal came before the first of them was
        // sent.
        QCOMPARE(m_board->linesUntilMarker(), Lines {});
    }

    void taskWorkProfileLookUps()
    {
        WorkProfile profile(QStringLiteral("No XY override"), 0, {}, {}, false, 0.01, 700, true);
        WorkProfileManager::instance()->saveProfile(profile);
        auto *node
            = new executivenode::ExecutiveNode(QStringLiteral("N"), controller::Tool::Milling);
        node->setId(950);
        node->setWorkProfileId(profile.id());
        ExecutiveNodeManager::instance()->addNode(node);
        ProgramTask task;

        // The lookups go from the task to its first selected node and from there to the profile by
        // id. The task's program leads to the same profile as the task itself.
        task.setSelectedExecutors(QList<int> { 950 });
        QCOMPARE(taskWorkProfile(&task)->id(), profile.id());
        QCOMPARE(programWorkProfile(task.taskProgram()), taskWorkProfile(&task));
        // The profile does not override the XY feed.
        QCOMPARE(programXyFeedRate(&task), 0.0);
        task.setOverrideXYFeedRate(true);
        task.setXYFeedRate(1500);
        // The task's own override comes through its program as well: 0 before it is set, 1500
        // after.
        QCOMPARE(programXyFeedRate(task.taskProgram()), 1500.0);
        // Only the first node counts.
        task.setSelectedExecutors(QList<int> { 951, 950 });
        // Node 951 was never registered. The lookup gives null rather than moving on to 950.
        QVERIFY(!taskWorkProfile(&task));
        // Any QObject may be passed; one that is neither a task nor a task's program gives no
        // profile and a feed of 0.
        QVERIFY(!programWorkProfile(this));
        QCOMPARE(programXyFeedRate(this), 0.0);
        ExecutiveNodeManager::instance()->removeNode(950);
    }

    void loadRewritesTheFeeds_data()
    {
        QTest::addColumn<bool>("advanced");
        QTest::addColumn<int>("rule");
        QTest::addColumn<QStringList>("expected");
        // The order matters: the test compares the rule with 0, 1 and 2 directly and adds it to
        // 900 for the node's id.
        enum { XyOverride, RotaryNode, BladeNode };
        // The override reaches the XY move and the lone F200, which both become F800, while the
        // move of A alone keeps its F100.
        QTest::newRow("XY override 800")
            << true << int(XyOverride) << QStringList { "G1 X10 Y5 F800", "G1 A90 F100", "F800" };
        // XY moves take the 1200 set on the task, not the profile's 5000, and the A move takes the
        // profile's 3600.
        QTest::newRow("advanced, one node with rotary A")
            << true << int(RotaryNode)
            << QStringList { "G1 X10 Y5 F1200", "G1 A90 F3600", "F1200" };
        QTest::newRow("advanced off, blade node with unset rates")
            << false << int(BladeNode)
            << QStringList { "G1 X10 Y5 F2000", "G1 A90 F5760", "F2000" };
    }
    void loadRewritesTheFeeds()
    {
        QFETCH(bool, advanced);
        QFETCH(int, rule);
        QFETCH(QStringList, expected);
        Managers::mainSettings()->advancedMode.setValue(advanced);
        // The mode follows the setting with a delay, and a load started too early would use the
        // old rules.
        QTRY_COMPARE(AdvancedMode::instance()->isEnabled(), advanced);

        WorkProfile profile(QStringLiteral("A 3600"), 0, { { 0, 5000 }, { 1, 5000 }, { 3, 3600 } },
            {}, false, 0.01, 1000, true);
        WorkProfileManager::instance()->saveProfile(profile);
        const int nodeId = 900 + rule;
        auto *node = new executivenode::ExecutiveNode(QStringLiteral("Node"),
            rule == 2 ? controller::Tool::TangentialBlade : controller::Tool::Milling);
        node->setId(nodeId);
        node->setWorkProfileId(profile.id());
        node->setRotaryAxis(Managers::axes()->a());
        ExecutiveNodeManager::instance()->addNode(node);

        ProgramTask *task = singleTask(
            programFile(QStringLiteral("feeds.nc"), "G1 X10 Y5 F100\nG1 A90 F100\nF200\n"));
        if (rule == 0) {
            task->setOverrideXYFeedRate(true);
            task->setXYFeedRate(800);
        } else {
            task->setSelectedExecutors(QList<int> { nodeId });
        }
        if (rule == 1)
            task->setTanBladeFeedRate(1200);

        QSignalSpy loaded(task, &ProgramTask::loaded);
        task->load();
        QVERIFY(loaded.wait(support::waitBoundMs));
        QCOMPARE(support::programLines(task->programData()).mid(0, 3), expected);
        // Feeds rewritten during the load must not mark the program as edited.
        QVERIFY(qobject_cast<ProgramData *>(task->programData())->isContentSaved());

        ExecutiveNodeManager::instance()->removeNode(nodeId);
        // The other tests expect the preparation lines of advanced mode, so the row that turns it
        // off must not leave it so.
        Managers::mainSettings()->advancedMode.setValue(true);
    }
};

int main(int argc, char *argv[]) { return runInApplication<TestTaskListRun>(argc, argv); }

#include "tst_tasklistrun.moc"
