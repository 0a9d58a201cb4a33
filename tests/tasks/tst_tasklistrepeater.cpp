#include "app/application.h"
#include "app/managers.h"
#include "services/nodetestboard.h"
#include "settings/mainsettings.h"
#include "support/recordinginterface.h"
#include "support/speedsync.h"
#include "support/waitbound.h"
#include "tasks/mainexecutor.h"
#include "tasks/programtask.h"
#include "tasks/programtasklist.h"
#include "tasks/restoreprogramstate.h"
#include "tasks/tasklistholder.h"
#include "tasks/tasklistrepeater.h"
#include "ui/mainwindow/frmmain.h"
#include "visualiser/programs/repeatgriddrawer.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using Lines = QList<QByteArray>;
using Passes = QList<QPair<int, int>>;

// The executor's signals carry the executable.
Q_DECLARE_METATYPE(Executable *)

namespace {

frmMain *window() { return Application::instance()->mainWindow(); }
MainExecutor *executor() { return dynamic_cast<MainExecutor *>(window()->mainExecutor()); }

} // namespace

// The repeats of a task list run in the running application against the fake
// controller: the passes, the lines that move the work origin between grid
// cells, the pause dialog and the counter of a restored run.
class TestTaskListRepeater : public QObject
{
    Q_OBJECT

    std::unique_ptr<NodeTestBoard> m_board;
    QTemporaryDir m_files;
    support::RecordingInterface m_interface;
    AUserInterface *m_widgets = nullptr;
    TaskListRepeaterInfo *m_repeaterInfo = nullptr;

    // A fresh list whose only task sends "G0 X1", with node 1 and no pause.
    ProgramTaskList *oneTaskList()
    {
        const QString path = m_files.filePath(QStringLiteral("task.nc"));
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly))
            return nullptr;
        file.write("G0 X1\nM30\n");
        file.close();
        ProgramTaskList *list = window()->taskListHolder()->create(QString());
        list->addTasks({ path }, true);
        ProgramTask *task = list->task(0);
        task->setSelectedExecutors(QList<int> { 1 });
        task->setPauseBeforeTaskStart(false);
        // Loaded before the run: a load asked for while the last list's task
        // still unloads is dropped, and asked for again. A real event loop
        // meanwhile, as in run().
        QSignalSpy loaded(task, &ProgramTask::loaded);
        const QDeadlineTimer deadline(support::waitBoundMs);
        for (task->load(); !task->isLoaded(); task->load()) {
            if (deadline.hasExpired())
                return nullptr;
            loaded.wait(20);
        }
        return list;
    }

    static void setGrid(ProgramTaskList *list, int columns, int rows)
    {
        list->setRepeatTaskListMode(RepeatTaskListAttributes::Grid);
        list->setGridSizeX(columns);
        list->setGridSizeY(rows);
        list->setCellSizeX(100);
        list->setCellSizeY(100);
        list->setGridOriginXMpos(10);
        list->setGridOriginYMpos(20);
        list->setRepeatCount(columns * rows);
        list->setStrategy(RepeatTaskListAttributes::HorizontalSerpentine);
    }

    // Runs the list to its end, answering every pause dialog with Ok; the
    // lines sent, without the "$" queries of the task's preparation.
    Lines run(ProgramTaskList *list, Passes *passes = nullptr)
    {
        auto *repeater = list->findChild<TaskListRepeater *>();
        if (!repeater)
            return { "no repeater" };
        QSignalSpy iterations(repeater, &TaskListRepeater::iteration);
        QSignalSpy done(executor()->events(), &MainExecutorEvents::executionDone);
        executor()->start(list->executable());
        int answered = 0;
        // A real event loop: QTest::qWaitFor sleeps whenever only posted
        // calls are pending, and the link handles one reply line per posted
        // call. Each pause dialog is answered once it is there.
        const QDeadlineTimer deadline(support::waitBoundMs);
        while (done.isEmpty() && !deadline.hasExpired()) {
            for (; answered < m_interface.dialogs.size(); ++answered) {
                support::RecordedDialog *dialog = m_interface.dialogs.at(answered);
                if (dialog && dialog->title() == QLatin1String("Pause after iteration"))
                    dialog->answer(ADialog::Ok);
            }
            done.wait(20);
        }
        const bool ended = !done.isEmpty();
        if (!ended)
            return { "not done" };
        if (!list->executable()->isSuccessful())
            return { "failed" };
        if (passes) {
            for (const QList<QVariant> &pass : qAsConst(iterations))
                *passes << qMakePair(pass.at(0).toInt(), pass.at(1).toInt());
        }
        Lines lines;
        for (const QByteArray &line : m_board->linesUntilMarker()) {
            if (!line.startsWith('$'))
                lines << line;
        }
        return lines;
    }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(m_files.isValid());
        qRegisterMetaType<Executable *>();
        QTRY_VERIFY(window());
        // The program control panel's repeat and test switches: the
        // panel's own once the main view has made it, else one it will
        // take over.
        m_repeaterInfo
            = TaskListRepeaterInfo::of(window()->taskListHolder(), Managers::mainSettings());
        m_board = std::make_unique<NodeTestBoard>("10");
        QVERIFY(m_board->connect());
        QTRY_VERIFY(executor()->isMachineReady());
        QVERIFY(m_board->settleSessionStart());
        m_widgets = Application::instance()->userInterface();
        Application::instance()->setUserInterface(&m_interface);
    }

    void cleanupTestCase() { Application::instance()->setUserInterface(m_widgets); }

    void init()
    {
        m_repeaterInfo->setRepeat(false);
        m_repeaterInfo->setTestMode(false);
        m_interface.dialogs.clear();
        // The marker of the last look must not end the next one.
        m_board->peer.clearReceived();
        QVERIFY(m_board->settleSessionStart());
    }

    void gridVisitsEachCellOnce_data()
    {
        QTest::addColumn<bool>("repeat");
        QTest::newRow("counted") << false;
        QTest::newRow("repeat switch on") << true;
    }
    void gridVisitsEachCellOnce()
    {
        QFETCH(bool, repeat);
        ProgramTaskList *list = oneTaskList();
        QVERIFY(list);
        setGrid(list, 2, 1);
        m_repeaterInfo->setRepeat(repeat);
        const Lines expected { "G21", "G4P0.1", "G10 L2 P0 X10 Y20", "G4P1", "G0 X1", "M30",
            "G21G90", "G53G0Z0", "G21", "G4P0.1", "G10 L2 P0 X110 Y20", "G4P1", "G0 X1", "M30" };
        QCOMPARE(run(list), expected);
        // One pause between the cells with the switch on, none after the last.
        QCOMPARE(m_interface.dialogs.size(), repeat ? 1 : 0);
    }

    void cyclicRepeatSendsNoLinesOfItsOwn()
    {
        ProgramTaskList *list = oneTaskList();
        QVERIFY(list);
        list->setRepeatTaskListMode(RepeatTaskListAttributes::Cyclic);
        list->setRepeatCount(3);
        Passes passes;
        QCOMPARE(run(list, &passes), Lines({ "G0 X1", "M30", "G0 X1", "M30", "G0 X1", "M30" }));
        QCOMPARE(passes, Passes({ { 1, 3 }, { 2, 3 }, { 3, 3 } }));
        QVERIFY(m_interface.dialogs.isEmpty());
    }

    void testModeRunsOnePass()
    {
        ProgramTaskList *list = oneTaskList();
        QVERIFY(list);
        list->setRepeatTaskListMode(RepeatTaskListAttributes::Cyclic);
        list->setRepeatCount(5);
        m_repeaterInfo->setTestMode(true);
        QCOMPARE(run(list), Lines({ "G0 X1", "M30" }));
    }

    void restoredRunContinuesAtItsPass()
    {
        ProgramTaskList *list = oneTaskList();
        QVERIFY(list);
        setGrid(list, 2, 2);
        const QPointF third = list->cellOffset(2, QPointF());
        const QPointF fourth = list->cellOffset(3, QPointF());
        list->setIteration(2);
        RestoreProgramState::markRestored(list->executable());
        Passes passes;
        const Lines expected { "G21", "G4P0.1",
            QStringLiteral("G10 L2 P0 X%1 Y%2").arg(third.x()).arg(third.y()).toLatin1(), "G4P1",
            "G0 X1", "M30", "G21G90", "G53G0Z0", "G21", "G4P0.1",
            QStringLiteral("G10 L2 P0 X%1 Y%2").arg(fourth.x()).arg(fourth.y()).toLatin1(), "G4P1",
            "G0 X1", "M30" };
        QCOMPARE(run(list, &passes), expected);
        QCOMPARE(passes, Passes({ { 3, 4 }, { 4, 4 } }));
        // The next run starts from the first pass again.
        passes.clear();
        run(list, &passes);
        QCOMPARE(passes.value(0), qMakePair(1, 4));
    }

    void cellLinesNeverUseExponents()
    {
        ProgramTaskList *list = oneTaskList();
        QVERIFY(list);
        setGrid(list, 1, 1);
        list->setGridOriginXMpos(0.00005);
        list->setGridOriginYMpos(1234567);
        list->setStrategy(RepeatTaskListAttributes::HorizontalSerpentine);
        const Lines lines = run(list);
        QVERIFY2(lines.contains("G10 L2 P0 X0.00005 Y1234570"), lines.join(' ').constData());
    }

    void eachListGetsOneRepeaterBeforeItIsAnnounced()
    {
        TaskListHolder holder;
        RepeatGridDrawer drawer;
        // The drawer listens first; the repeater must still be there for it.
        connect(&holder, &TaskListHolder::newCreated, &drawer, &RepeatGridDrawer::setTaskList);
        auto *info = new TaskListRepeaterInfo(&holder, Managers::mainSettings());
        ProgramTaskList *list = holder.create(QString());
        QCOMPARE(list->findChildren<TaskListRepeater *>().size(), 1);
        info->attach(list);
        QCOMPARE(list->findChildren<TaskListRepeater *>().size(), 1);
        QSignalSpy passes(&drawer, &RepeatGridDrawer::taskListIteration);
        Q_EMIT list->findChild<TaskListRepeater *>()->iteration(2, 4);
        QCOMPARE(passes.size(), 1);
        QCOMPARE(passes.at(0).at(0).toInt(), 2);
    }
};

int main(int argc, char *argv[]) { return runInApplication<TestTaskListRepeater>(argc, argv); }

#include "tst_tasklistrepeater.moc"
