/*
 * Exercises program tasks, the lists that own their rows and the holder that owns a list, while
 * files are loaded, moved, replaced, saved and deleted. Tests write small program files into one
 * temporary directory, fill a local list from them and call it directly. Loads and delayed
 * deletions finish in the event loop, so results are awaited with signal spies or QTRY macros
 * before they are compared. The application, the recording interface and the count of running
 * loads are shared between tests, which is why cleanup() settles them after each one. A recurring
 * check is that the executable chain holds the same programs, in the same order, as the rows.
 */
#include "dxf/generationsettings.h"
#include "gcode/gcodeprogramdata.h"
#include "gcode/programs/programwithdata.h"
#include "machine/aapplication.h"
#include "settings/settings.h"
#include "support/recordinginterface.h"
#include "support/tempapplicationdirectory.h"
#include "support/waitbound.h"
#include "tasks/programtask.h"
#include "tasks/programtasklist.h"
#include "tasks/subloader.h"
#include "tasks/taskdeleteevent.h"
#include "tasks/tasklistholder.h"
#include "tasks/taskprogram.h"
#include "util/compositeexecutable.h"
#include "util/inplacefilter.h"

#include <QFile>
#include <QPointer>
#include <QSignalSpy>
#include <QStandardItemModel>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

namespace {

// Gives the expected content of tasksChain()->steps(). The comparison is by pointer, so a chain
// holding an equal program of another task, or a leftover of a removed one, fails it.
QList<Executable *> programsInRowOrder(const ProgramTaskList &list)
{
    QList<Executable *> programs;
    for (int row = 0; row < list.count(); ++row)
        programs << list.task(row)->program();
    return programs;
}

// The counter is static and covers the loads of every list, not one list's own. Returns false if
// loads are still running when the time bound is reached, so callers wrap it in QVERIFY.
bool noLoadRuns()
{
    return QTest::qWaitFor(
        [] { return TaskProgram::loadsInProgress() == 0; }, support::waitBoundMs);
}

} // namespace

// Tasks, task lists and the holder over real G-code and task-list files; the
// loads run through the task programs' own steps, dialogs through a
// recording user interface.
class TestProgramTaskList : public QObject
{
    Q_OBJECT

    support::TemporaryApplicationDirectory m_appDir;
    // Keeps a pointer to m_interface, which is declared later and so would be destroyed first.
    // cleanupTestCase() resets the application while the interface still exists.
    std::unique_ptr<AApplication> m_application;
    support::RecordingInterface m_interface;
    QTemporaryDir m_files;

    // WriteOnly truncates, so a second call with the same name rewrites the same file. The path
    // comes back even if the file could not be opened, and the data is flushed when the local
    // QFile closes on return.
    QString programFile(const QString &name, const QByteArray &text = "G0 X1\nG1 X2 F100\n")
    {
        const QString path = m_files.filePath(name);
        QFile file(path);
        if (file.open(QIODevice::WriteOnly))
            file.write(text);
        return path;
    }

    // Names run from p0.nc to p(count-1).nc. Tests that call this share those paths, so a file's
    // content must not be changed for one test alone.
    QStringList programFiles(int count)
    {
        QStringList files;
        for (int i = 0; i < count; ++i)
            files << programFile(QStringLiteral("p%1.nc").arg(i));
        return files;
    }

    // The list's tasks, all files read in.
    static bool loadAndWait(ProgramTask *task)
    {
        // The spy exists before load() so that it is connected in time. wait() counts only
        // emissions that arrive while it runs, so this relies on loaded being delivered from the
        // event loop and not from inside load(). The second check then lets the load's remaining
        // steps end.
        QSignalSpy loaded(task, &ProgramTask::loaded);
        task->load();
        return loaded.wait(support::waitBoundMs) && noLoadRuns();
    }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(m_files.isValid());
        // QSignalSpy stores arguments as QVariants, so the pointer types carried by the signals
        // have to be known to the meta-type system before any spy reads them.
        qRegisterMetaType<ProgramTask *>();
        qRegisterMetaType<ProgramTaskList *>();
        m_application = std::make_unique<AApplication>(QCoreApplication::instance());
        m_application->setUserInterface(&m_interface);
    }
    void cleanupTestCase() { m_application.reset(); }
    void cleanup()
    {
        // Runs after each test function and each data row. A load left running would block or
        // disturb the next test, and a leftover dialog would spoil the check that exactly one was
        // recorded.
        QVERIFY(noLoadRuns());
        m_interface.dialogs.clear();
    }

    // With true, addTasks() fills the empty list and loads nothing. With false, it replaces the
    // rows and starts loading row 0 only.
    void addTasksReplacesTheListAndLoadsTheFirst()
    {
        ProgramTaskList list;
        list.addTasks(programFiles(2), true);
        QCOMPARE(list.count(), 2);
        QVERIFY(!list.task(0)->isLoaded());
        // Row 1 is loaded on purpose: replacing the list then has to deal with one task that can
        // be deleted directly and one that must unload first.
        QVERIFY(loadAndWait(list.task(1)));
        const QPointer<ProgramTask> old0 = list.task(0);
        const QPointer<ProgramTask> old1 = list.task(1);
        QSignalSpy loadedRow(&list, &ProgramTaskList::loadedIndexChanged);

        const QStringList files { programFile(QStringLiteral("a.nc")),
            programFile(QStringLiteral("b.nc")), programFile(QStringLiteral("c.nc")) };
        list.addTasks(files, false);
        QCOMPARE(list.count(), 3);
        for (int row = 0; row < 3; ++row)
            QCOMPARE(list.task(row)->gcodeFile(), files.at(row));
        // The load started by addTasks() finishes in the event loop, so its result is polled. Rows
        // 1 and 2 are checked after loads have ended, when a wrongly started one would show.
        QTRY_VERIFY(list.task(0)->isLoaded());
        QVERIFY(noLoadRuns());
        QVERIFY(!list.task(1)->isLoaded());
        QVERIFY(!list.task(2)->isLoaded());
        QCOMPARE(list.loadedIndex().row(), 0);
        QCOMPARE(list.loadedTaskProgram(), list.task(0)->program());
        // The old tasks are gone, the loaded one once it unloaded.
        QTRY_VERIFY(!old0 && !old1);
        QCOMPARE(list.tasksChain()->steps(), programsInRowOrder(list));
    }

    // Both bounds are inclusive: removing 1 to 3 from five rows leaves the former rows 0 and 4,
    // now at rows 0 and 1. The range gives one begin and one end signal, not one pair per row.
    void removeTasksRemovesTheRangeWithOneReport()
    {
        ProgramTaskList list;
        list.addTasks(programFiles(5), true);
        QList<QPointer<ProgramTask>> tasks;
        for (int row = 0; row < 5; ++row)
            tasks << list.task(row);
        QSignalSpy begin(&list, &ProgramTaskList::taskRemoveBegin);
        QSignalSpy end(&list, &ProgramTaskList::taskRemoveEnd);
        QSignalSpy empty(&list, &ProgramTaskList::becomesEmpty);

        list.removeTasks(1, 3);
        QCOMPARE(begin.count(), 1);
        QCOMPARE(begin.at(0), (QVariantList { 1, 3 }));
        QCOMPARE(end.count(), 1);
        QCOMPARE(list.count(), 2);
        QCOMPARE(list.task(0), tasks.at(0).data());
        QCOMPARE(list.task(1), tasks.at(4).data());
        // Rows leave the list at once, but the task objects are deleted later, so their guarded
        // pointers are polled until they become null.
        QTRY_VERIFY(!tasks.at(1) && !tasks.at(2) && !tasks.at(3));
        QCOMPARE(list.tasksChain()->steps(), programsInRowOrder(list));

        // Bad ranges change nothing.
        list.removeTasks(1, 0);
        // With two rows left, row 2 is already one past the end. The call above has its last row
        // before its first, and the one below starts before row 0. All three must return before
        // taskRemoveBegin is emitted.
        list.removeTasks(2, 2);
        list.removeTasks(-1, 1);
        QCOMPARE(list.count(), 2);
        QCOMPARE(begin.count(), 1);
        QCOMPARE(empty.count(), 0);

        // A row past the end appends.
        ProgramTask *appended = list.createTask(programFile(QStringLiteral("x.nc")), 99);
        // Row 99 is clamped to the row count, here 2, so the task lands directly after rows 0 and
        // 1 and its program goes to the end of the chain.
        QCOMPARE(list.taskRow(appended), 2);
        QCOMPARE(list.tasksChain()->steps(), programsInRowOrder(list));

        // Removes all three rows in one call, so becomesEmpty is emitted once. The rejected ranges
        // and the earlier partial removal did not raise it.
        list.removeTasks(0, 2);
        QCOMPARE(end.count(), 2);
        QCOMPARE(empty.count(), 1);
    }

    // A move is an insert followed by a removal, so the list has five rows in between. Inserting
    // before row 3 puts the task at row 3, and removing source row 0 shifts it to row 2.
    void dropKeepsChainAndLoadedRow()
    {
        ProgramTaskList list;
        list.addTasks(programFiles(4), true);
        ProgramTask *moved = list.task(0);
        QVERIFY(loadAndWait(moved));
        QCOMPARE(list.loadedIndex().row(), 0);
        QSignalSpy created(&list, &ProgramTaskList::newTaskCreated);
        QSignalSpy loadedRow(&list, &ProgramTaskList::loadedIndexChanged);

        // What the view does on a drop of row 0 before row 3.
        list.insertMovedTask(0, 3);
        list.removeTasks(0);

        QCOMPARE(list.count(), 4);
        QCOMPARE(list.task(2), moved);
        QCOMPARE(list.taskRow(moved), 2);
        QVERIFY(moved->isLoaded());
        // The loaded row follows the task from 0 to 2 without loadedIndexChanged, because the same
        // task stays loaded. Likewise no newTaskCreated is emitted, since the task object is
        // reused and not cloned.
        QCOMPARE(list.loadedIndex().row(), 2);
        QCOMPARE(list.loadedTaskProgram(), moved->program());
        QCOMPARE(created.count(), 0);
        QCOMPARE(loadedRow.count(), 0);
        // The blank stand-in left with the source row.
        QTRY_COMPARE(list.tasksChain()->steps().size(), 4);
        QCOMPARE(list.tasksChain()->steps(), programsInRowOrder(list));
        // The task keeps a pointer to its model item in a dynamic property named after the list's
        // address in 16 hex digits. A list at 0x7ffe10 gives qitem_0x00000000007ffe10. After the
        // move it must point to the new item at row 2, since the source item is gone.
        QCOMPARE(moved
                     ->property(QStringLiteral("qitem_0x%1")
                                    .arg(quintptr(&list), 16, 16, QLatin1Char('0'))
                                    .toLatin1()
                                    .constData())
                     .value<void *>(),
            static_cast<void *>(list.model()->item(2)));
    }

    // isSaved() compares the current settings with what was written and is not a dirty flag: tool
    // number 7 makes the list unsaved, and going back to 1 makes it saved again. The enabled state
    // is left out of the comparison, the repeat count is part of it.
    void savedStateFollowsTheFileContents()
    {
        ProgramTaskList list;
        list.addTasks(programFiles(2), true);
        QVERIFY(!list.isSaved());
        list.setFileName(m_files.filePath(QStringLiteral("saved.ini")));
        QVERIFY(list.save());
        QVERIFY(list.isSaved());

        list.task(1)->setToolNumber(7);
        QVERIFY(!list.isSaved());
        list.task(1)->setToolNumber(1);
        QVERIFY(list.isSaved());
        list.task(0)->setEnabled(false);
        QVERIFY(list.isSaved());
        list.setRepeatCount(3);
        QVERIFY(!list.isSaved());
    }

    void runChainSavesAChangedNamedList()
    {
        const QString path = m_files.filePath(QStringLiteral("autosave.ini"));
        ProgramTaskList list;
        list.addTasks(programFiles(2), true);
        list.setFileName(path);
        QVERIFY(list.save());
        list.task(1)->setToolNumber(9);
        // Disabled tasks are passed over: the chain runs without a machine.
        list.setAllEnabled(false);
        // Both spies are connected before start(). The chain has nothing to execute, so done can
        // follow started very quickly.
        QSignalSpy started(list.executable()->signals(), &ExecutableSignals::started);
        QSignalSpy done(list.executable()->signals(), &ExecutableSignals::done);

        list.executable()->start();
        QVERIFY(started.wait(support::waitBoundMs));
        // Reads the file itself, not the list. Row 1 is stored under task0001, a zero-based row
        // padded to four digits, and the fallback 0 makes a missing key differ from the expected
        // 9. The value is there as soon as started has been seen, so saving belongs to the start
        // of the run.
        QCOMPARE(Settings(path).value(QStringLiteral("task0001/toolNumber"), 0).toInt(), 9);
        QVERIFY(list.isSaved());
        // done may already have arrived while started was awaited. wait() needs a new emission and
        // would then time out, so the count is looked at first.
        QVERIFY(done.count() || done.wait(support::waitBoundMs));

        // A list without a file name writes nothing.
        ProgramTaskList unnamed;
        unnamed.addTasks({ programFile(QStringLiteral("u.nc")) }, true);
        unnamed.setAllEnabled(false);
        QSignalSpy unnamedDone(unnamed.executable()->signals(), &ExecutableSignals::done);
        unnamed.executable()->start();
        QVERIFY(unnamedDone.wait(support::waitBoundMs));
        QVERIFY(!unnamed.isSaved());
    }

    // Times are in milliseconds and tasks are numbered from 1. Row 1 is disabled, so its 9000 is
    // missing from the text, which goes from Task 1 to Task 3. The total comes from the elapsed
    // offset: 7000 gives 00:00:07.
    void summaryNamesTheEnabledTasks()
    {
        ProgramTaskList list;
        list.addTasks(programFiles(3), true);
        list.task(1)->setEnabled(false);
        list.setTasksSpentTime(
            { QStringLiteral("5000"), QStringLiteral("9000"), QStringLiteral("2000") });
        list.executable()->setElapsedOffset(7000);
        QCOMPARE(list.executable()->elapsedText(),
            QStringLiteral("\nTask 1: 00:00:05\nTask 3: 00:00:02\nRepeated: 0\nTotal: 00:00:07"));
        // The argument limits the rows from the start of the list. Disabled rows count here,
        // unlike in the summary, so the second entry is 9000.
        QCOMPARE(list.tasksSpentTime(2),
            (QStringList { QStringLiteral("5000"), QStringLiteral("9000") }));
        // One byte per row. The length is passed explicitly because the zero for the disabled row
        // would otherwise end the string after one byte.
        QCOMPARE(list.enabledStates(), QByteArray("\x01\x00\x01", 3));
    }

    // The signal tells whether any task is enabled, not that one task changed: switching off both
    // tasks emits it once.
    void enabledFlagIsReportedOnFlips()
    {
        ProgramTaskList list;
        list.addTasks(programFiles(2), true);
        QVERIFY(list.hasEnabledTasks());
        QSignalSpy flips(&list, &ProgramTaskList::hasEnabledTasksChanged);
        list.setAllEnabled(false);
        QCOMPARE(flips.count(), 1);
        QVERIFY(!list.hasEnabledTasks());
        // One byte for two rows does not fit and enables nothing. Had row 0 been switched on, the
        // flag would have flipped and the count would be 2.
        list.setEnabledStates(QByteArray("\x01", 1));
        QCOMPARE(flips.count(), 1);
        list.task(1)->setEnabled(true);
        QCOMPARE(flips.count(), 2);
        QVERIFY(list.hasEnabledTasks());
    }

    void holderReplacesAListThatLostItsLastTask()
    {
        TaskListHolder holder;
        QSignalSpy created(&holder, &TaskListHolder::newCreated);
        ProgramTaskList *first = holder.create(QString());
        QCOMPARE(created.count(), 1);
        QCOMPARE(holder.taskList(), first);
        first->addTasks({ programFile(QStringLiteral("only.nc")) }, true);
        first->removeTasks(0);
        // The holder does not replace the list inside removeTasks(). The new one comes on a later
        // turn of the event loop, which is why the count is still 1 here and is polled on the next
        // line.
        QCOMPARE(created.count(), 1);
        QTRY_COMPARE(created.count(), 2);
        ProgramTaskList *second = holder.taskList();
        QCOMPARE(created.at(1).at(0).value<ProgramTaskList *>(), second);
        QVERIFY(second->isEmpty());
        QVERIFY(second->fileName().isEmpty());

        // Emptied and filled again in one turn: the list stays.
        const QPointer<ProgramTaskList> kept = second;
        second->addTasks({ programFile(QStringLiteral("one.nc")) }, true);
        second->addTasks({ programFile(QStringLiteral("two.nc")) }, false);
        // Gives a pending replacement the chance to run. Without these turns the unchanged count
        // below would prove nothing.
        QTest::qWait(0);
        QCoreApplication::processEvents();
        QVERIFY(noLoadRuns());
        QCOMPARE(created.count(), 2);
        QCOMPARE(holder.taskList(), kept.data());
        QCOMPARE(kept->count(), 1);
    }

    // The file is written by a list that is gone before the holder opens it, so the rows can come
    // only from disk. create() deletes the previous list before it returns, hence the plain check
    // on the guarded pointer without polling.
    void holderOpensAListFileAndDropsTheOld()
    {
        const QString path = m_files.filePath(QStringLiteral("open.ini"));
        {
            ProgramTaskList written;
            written.addTasks(programFiles(2), true);
            written.setFileName(path);
            QVERIFY(written.save());
        }
        TaskListHolder holder;
        const QPointer<ProgramTaskList> old = holder.create(QString());
        ProgramTaskList *opened = holder.create(path);
        QVERIFY(!old);
        QCOMPARE(opened->count(), 2);
        QCOMPARE(opened->fileName(), path);
        QVERIFY(opened->isSaved());

        // A file that does not exist still gives a usable list: empty, and not counted as saved.
        ProgramTaskList *missing = holder.create(m_files.filePath(QStringLiteral("none.ini")));
        QVERIFY(missing->isEmpty());
        QVERIFY(!missing->isSaved());
    }

    void deleteEventReachesTheList()
    {
        // The event type is registered once and must be the same on each call, as the filter below
        // selects events by it. Posting for a null task is accepted and reaches no list, which the
        // final count of 1 confirms.
        QCOMPARE(TaskDeleteEvent::type(), TaskDeleteEvent::type());
        QVERIFY(TaskDeleteEvent::type() >= QEvent::User);
        TaskDeleteEvent::post(nullptr);

        ProgramTaskList list;
        list.addTasks(programFiles(2), true);
        const QPointer<ProgramTask> task = list.task(1);
        int seen = 0;
        // What the view's filter does when the program may be closed.
        InplaceFilter::create(&list)->setFilter(
            [&](QEvent *event) {
                ++seen;
                // The cast is sound only because the filter is installed for this one event type.
                auto *deletion = static_cast<TaskDeleteEvent *>(event);
                if (deletion->program() == dynamic_cast<ProgramWithData *>(task->program()))
                    deletion->deleteTask();
                return true;
            },
            { TaskDeleteEvent::type() });
        TaskDeleteEvent::post(task);
        // post() only queues the event, so both rows are still there. The task goes once the list
        // receives the event and the filter calls deleteTask().
        QCOMPARE(list.count(), 2);
        QTRY_VERIFY(!task);

        // An event whose task went before it arrived does nothing.
        auto *gone = new ProgramTask;
        // Built on the stack and never posted, to control the order: the event exists first, then
        // its task is deleted. The event must notice this and return null for both task and
        // program.
        TaskDeleteEvent late(gone);
        delete gone;
        QVERIFY(!late.task());
        QVERIFY(!late.program());
        late.deleteTask();
        QCOMPARE(list.count(), 1);
        QCOMPARE(seen, 1);
    }

    // A load requested while another one runs is dropped, not queued: b stays unloaded even after
    // a has finished and the event loop has turned again.
    void oneLoadAtATime()
    {
        ProgramTaskList list;
        list.addTasks(programFiles(2), true);
        ProgramTask *a = list.task(0);
        ProgramTask *b = list.task(1);
        QSignalSpy aLoaded(a, &ProgramTask::loaded);
        QSignalSpy bLoaded(b, &ProgramTask::loaded);
        a->load();
        b->load();
        QVERIFY(aLoaded.wait(support::waitBoundMs));
        QVERIFY(noLoadRuns());
        QCoreApplication::processEvents();
        QCOMPARE(bLoaded.count(), 0);
        QVERIFY(!b->isLoaded());
    }

    // At most one task of a list is loaded, so loading row 1 first unloads row 0. The loaded row
    // therefore changes twice, to -1 and then from -1 to 1; the signal carries the old row and the
    // new one.
    void loadingUnloadsTheListsLoadedTaskFirst()
    {
        ProgramTaskList list;
        list.addTasks(programFiles(2), true);
        ProgramTask *a = list.task(0);
        ProgramTask *b = list.task(1);
        QVERIFY(loadAndWait(a));
        QStringList order;
        connect(a, &ProgramTask::unloaded, this, [&] { order << QStringLiteral("A unloaded"); });
        connect(b, &ProgramTask::loaded, this, [&] { order << QStringLiteral("B loaded"); });
        QSignalSpy loadedRow(&list, &ProgramTaskList::loadedIndexChanged);

        list.loadTask(1);
        QTRY_COMPARE(order.size(), 2);
        QCOMPARE(order, (QStringList { QStringLiteral("A unloaded"), QStringLiteral("B loaded") }));
        QVERIFY(!a->isLoaded());
        QVERIFY(b->isLoaded());
        QCOMPARE(loadedRow.count(), 2);
        QCOMPARE(loadedRow.at(1), (QVariantList { -1, 1 }));
    }

    // Removal and deletion are two steps here. The row disappears and the parent is cleared inside
    // deleteAfterUnload(), while the object lives on until its unload has finished.
    void deletedLoadedTaskGoesAfterItsUnload()
    {
        ProgramTaskList list;
        list.addTasks(programFiles(2), true);
        QPointer<ProgramTask> task = list.task(0);
        QVERIFY(loadAndWait(task));
        QSignalSpy about(task.data(), &ProgramTask::aboutToDelete);
        QSignalSpy unloaded(task.data(), &ProgramTask::unloaded);
        QSignalSpy removed(&list, &ProgramTaskList::taskRemoveEnd);

        task->deleteAfterUnload();
        QCOMPARE(about.count(), 1);
        QCOMPARE(removed.count(), 1);
        QCOMPARE(list.count(), 1);
        QVERIFY(!task->parent());
        QVERIFY(task);
        QTRY_VERIFY(!task);
        QCOMPARE(unloaded.count(), 1);
        QCOMPARE(list.tasksChain()->steps(), programsInRowOrder(list));
    }

    void missingFileFailsAfterTheDialog()
    {
        ProgramTaskList list;
        const QString missing = m_files.filePath(QStringLiteral("missing.nc"));
        list.addTasks({ missing }, true);
        ProgramTask *task = list.task(0);
        QSignalSpy aboutToLoad(&list, &ProgramTaskList::taskAboutToLoad);
        QSignalSpy loaded(task, &ProgramTask::loaded);
        task->load();
        // loadAndWait() is no use here, since loaded never comes. The dialog appears from the
        // event loop, after taskAboutToLoad has already been emitted for the task.
        QTRY_COMPARE(m_interface.dialogs.size(), 1);
        support::RecordedDialog *dialog = m_interface.dialogs.first().data();
        QCOMPARE(aboutToLoad.count(), 1);
        QCOMPARE(aboutToLoad.at(0).at(0).value<ProgramTask *>(), task);
        QCOMPARE(dialog->kind(), 3);
        QVERIFY(dialog->title().isEmpty());
        QVERIFY2(dialog->text().startsWith(QStringLiteral("Can't open file: ") + missing),
            qPrintable(dialog->text()));
        // The load waits for the operator.
        QCOMPARE(TaskProgram::loadsInProgress(), 1);
        // The answer lets the load step end. The load then leaves the running count without
        // emitting loaded, so a failed file does not block later loads.
        dialog->answer(ADialog::Ok);
        QVERIFY(noLoadRuns());
        QCOMPARE(loaded.count(), 0);
        QVERIFY(!task->isLoaded());
    }

    void newSettingsReloadOnlyALoadedTask_data()
    {
        QTest::addColumn<bool>("loadFirst");
        QTest::addColumn<QString>("file");
        QTest::addColumn<int>("change");
        QTest::addColumn<bool>("reloads");
        // The enum is local to this function, so the test compares with the bare numbers: 0 for
        // Pause, 1 for File and anything else for CutDepth. Reordering the names would change
        // which setting is edited.
        enum { Pause, File, CutDepth };
        QTest::newRow("pause setting: no reload") << true << "a.nc" << int(Pause) << false;
        QTest::newRow("file of a loaded task") << true << "a.nc" << int(File) << true;
        QTest::newRow("file of an unloaded task") << false << "a.nc" << int(File) << false;
        QTest::newRow("cut depth of a G-code task") << true << "a.nc" << int(CutDepth) << false;
    }
    void newSettingsReloadOnlyALoadedTask()
    {
        QFETCH(bool, loadFirst);
        QFETCH(QString, file);
        QFETCH(int, change);
        QFETCH(bool, reloads);
        ProgramTaskList list;
        list.addTasks({ programFile(file) }, true);
        ProgramTask *task = list.task(0);
        if (loadFirst)
            QVERIFY(loadAndWait(task));
        QScopedPointer<ProgramTask> edited(ProgramTask::clone(task));
        // Leaves the scoped pointer as the sole owner, so no parent can delete the clone a second
        // time.
        edited->setParent(nullptr);
        if (change == 0)
            edited->setPauseBeforeTaskStart(false);
        else if (change == 1)
            edited->setGcodeFile(programFile(QStringLiteral("other.nc")));
        else
            edited->setCutDepth(3);
        QSignalSpy changed(task, &ProgramTask::changed);
        QSignalSpy unloaded(task, &ProgramTask::unloaded);
        QSignalSpy loaded(task, &ProgramTask::loaded);

        task->setAttributes(*edited);
        QVERIFY(task->equals(*edited));
        QVERIFY(noLoadRuns());
        QTRY_VERIFY(changed.count() > 0);
        // A reload is exactly one unload and one load, and the task ends in the loaded state it
        // began with. An unloaded task takes the new file name without being loaded.
        QCOMPARE(loaded.count(), reloads ? 1 : 0);
        QCOMPARE(unloaded.count(), reloads ? 1 : 0);
        QCOMPARE(task->isLoaded(), loadFirst);

        // The same settings again change nothing.
        changed.clear();
        task->setAttributes(*edited);
        QCoreApplication::processEvents();
        QCOMPARE(changed.count(), 0);
    }

    // Setters queue one changed signal for the next turn, so tool number and safe Z together give
    // a single emission. setEnabled() reports at once instead, and only on a real change: true is
    // already the default and emits nothing.
    void settingChangesComeOncePerTurn()
    {
        ProgramTask task;
        QSignalSpy changed(&task, &ProgramTask::changed);
        task.setToolNumber(4);
        task.setSafeZ(12);
        QCOMPARE(changed.count(), 0);
        QTRY_COMPARE(changed.count(), 1);
        QCoreApplication::processEvents();
        QCOMPARE(changed.count(), 1);
        QSignalSpy enabled(&task, &ProgramTask::enabledChanged);
        task.setEnabled(true);
        QCOMPARE(enabled.count(), 0);
        task.setEnabled(false);
        QCOMPARE(enabled.count(), 1);
        QCOMPARE(changed.count(), 2);
        // unload() returns false when nothing is loaded, so a caller must not wait for unloaded
        // after it.
        QVERIFY(!task.unload());
    }

    // The file suffix alone decides, without regard to case. The files are never created, as only
    // the path is looked at.
    void dxfSettings_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<bool>("given");
        QTest::newRow("part.dxf") << "part.dxf" << true;
        QTest::newRow("PART.DXF") << "PART.DXF" << true;
        QTest::newRow("part.nc") << "part.nc" << false;
    }
    void dxfSettings()
    {
        QFETCH(QString, file);
        QFETCH(bool, given);
        ProgramTask task;
        task.setGcodeFile(m_files.filePath(file));
        task.setTanBladeFeedRate(1500.7);
        task.setTanBladeActivationAngle(22.9);
        task.setCutDepth(1.5);
        task.setSafeZ(8);
        GCodeProgramData data;
        SubLoader loader(&data, &task);
        const std::unique_ptr<dxf::GenerationSettings> settings = loader.dxfSettings();
        QCOMPARE(bool(settings), given);
        if (!settings)
            return;
        // Without a node: no axes, no commands, no stepper; unset stays -1.
        QCOMPARE(settings->toolKind(), 0);
        QCOMPARE(settings->bladeDriver(), 0);
        QVERIFY(settings->rotaryAxis().isEmpty());
        QVERIFY(settings->verticalAxis().isEmpty());
        QVERIFY(settings->liftCommand().isEmpty());
        // Feed rate and angle lose their decimals by truncation, not rounding: 1500.7 becomes 1500
        // and 22.9 becomes 22. Cut depth and safe Z stay fractional. The turn rate was never set,
        // so its -1 passes through unchanged.
        QCOMPARE(settings->feedRate(), 1500);
        QCOMPARE(settings->turnRate(), -1);
        QCOMPARE(settings->activationAngle(), 22);
        QCOMPARE(settings->cutDepth(), 1.5);
        QCOMPARE(settings->safeZ(), 8.0);
        QCOMPARE(settings->divingRate(), 100.0);
        QCOMPARE(settings->arcTolerance(), 0.025);
        QCOMPARE(task.tanBladeTurnRate(), -1.0);
    }
};

// The Q_OBJECT class is defined in a .cpp, so its generated moc code is included below, after the
// full class definition.
QTEST_MAIN(TestProgramTaskList)
#include "tst_programtasklist.moc"
