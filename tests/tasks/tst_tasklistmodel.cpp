/*
 * Tests two Qt item models over a ProgramTaskList: the two-column table of tasks and the list of
 * rows for the task settings. Most cases build a list, a model on it and a
 * QAbstractItemModelTester with makeList, then act on one side and check the other: edits through
 * the model must reach the tasks, and changes of the list must come out as model signals. Drag and
 * drop is played step by step through mimeData, dropMimeData and removeRows, as a view would call
 * them. The tester watches the model's signals meanwhile, so a wrongly announced insert or removal
 * fails a test too.
 */
#include "support/eventloop.h"
#include "tasks/programtask.h"
#include "tasks/programtasklist.h"
#include "tasks/ui/tasklistmodel.h"
#include "tasks/ui/tasksettingslistmodel.h"

#include <QAbstractItemModelTester>
#include <QItemSelectionModel>
#include <QMimeData>
#include <QSignalSpy>
#include <QTest>

#include <memory>

namespace {

QStringList files(const ProgramTaskList &list)
{
    QStringList names;
    for (int row = 0; row < list.count(); ++row)
        names << list.task(row)->gcodeFile();
    return names;
}

QList<bool> enabledStates(const ProgramTaskList &list)
{
    QList<bool> states;
    for (int row = 0; row < list.count(); ++row)
        states << list.task(row)->isEnabled();
    return states;
}

} // namespace

// The task list's table model and the row model of the task settings dialog,
// each under Qt's model tester, over lists of tasks that are never loaded.
class TestTaskListModel : public QObject
{
    Q_OBJECT

    std::unique_ptr<ProgramTaskList> m_list;
    // Is given a bare pointer to the list above, so the list has to outlive it.
    std::unique_ptr<TaskListModel> m_model;
    std::unique_ptr<QAbstractItemModelTester> m_tester;

    // Creates the tasks /jobs/p0.nc, /jobs/p1.nc and so on, so that a file name tells a task's
    // original row. It expects the members to be empty, as cleanup leaves them: the list is
    // replaced first, and an older model would still point to the deleted one.
    void makeList(int tasks)
    {
        m_list = std::make_unique<ProgramTaskList>();
        for (int i = 0; i < tasks; ++i)
            m_list->createTask(QStringLiteral("/jobs/p%1.nc").arg(i));
        m_model = std::make_unique<TaskListModel>();
        m_model->setTaskList(m_list.get());
        // In this mode a broken model rule is reported as a failure of the running test.
        m_tester = std::make_unique<QAbstractItemModelTester>(
            m_model.get(), QAbstractItemModelTester::FailureReportingMode::QtTest);
    }

private Q_SLOTS:
    // Runs after every test function and every data row. The order is the reverse of makeList, so
    // nothing is left pointing to a deleted object.
    void cleanup()
    {
        m_tester.reset();
        m_model.reset();
        m_list.reset();
    }

    void rowsShowTheTasks()
    {
        makeList(2);
        m_list->task(1)->setEnabled(false);
        QCOMPARE(m_model->rowCount(), 2);
        QCOMPARE(m_model->columnCount(), 2);
        const QVariant enabled = m_model->index(0, 0).data(Qt::CheckStateRole);
        // The type is checked as well as the value, because Qt::Checked would also convert to
        // true.
        QCOMPARE(enabled.userType(), int(QMetaType::Bool));
        QCOMPARE(enabled.toBool(), true);
        QCOMPARE(m_model->index(1, 0).data(Qt::CheckStateRole).toBool(), false);
        QCOMPARE(m_model->index(0, 0).data(Qt::ToolTipRole).toString(),
            QStringLiteral("Cancel task execution"));
        QCOMPARE(m_model->index(1, 0).data(Qt::ToolTipRole).toString(),
            QStringLiteral("Add task for execution"));
        QCOMPARE(m_model->index(1, 1).data().toString(), QStringLiteral("/jobs/p1.nc"));
        // The task travels as a plain void pointer, so whoever reads it must cast it back from
        // exactly that type.
        const QVariant task = m_model->index(1, 1).data(Qt::UserRole);
        QCOMPARE(task.userType(), int(QMetaType::VoidStar));
        QCOMPARE(task.value<void *>(), static_cast<void *>(m_list->task(1)));
        QCOMPARE(m_model->headerData(1, Qt::Horizontal).toString(), QStringLiteral("Task"));
        QCOMPARE(m_model->headerData(1, Qt::Vertical, Qt::CheckStateRole).toBool(), false);

        // A click on a row's box switches that task alone.
        QVERIFY(m_model->setData(m_model->index(1, 0), true, Qt::CheckStateRole));
        QCOMPARE(enabledStates(*m_list), (QList<bool> { true, true }));
        // The second column refuses the check state.
        QVERIFY(!m_model->setData(m_model->index(1, 1), false, Qt::CheckStateRole));
    }

    void onlyTheFirstColumnIsDragged()
    {
        makeList(1);
        const Qt::ItemFlags first = m_model->flags(m_model->index(0, 0));
        QVERIFY(first.testFlag(Qt::ItemIsDragEnabled));
        QVERIFY(first.testFlag(Qt::ItemIsUserCheckable));
        // Rows refuse drops on themselves, so that a dragged task can only land between them.
        QVERIFY(!first.testFlag(Qt::ItemIsDropEnabled));
        const Qt::ItemFlags second = m_model->flags(m_model->index(0, 1));
        QVERIFY(!second.testFlag(Qt::ItemIsDragEnabled));
        QVERIFY(second.testFlag(Qt::ItemIsEditable));
        // The space between and below the rows takes the drop.
        QCOMPARE(m_model->flags(QModelIndex()), Qt::ItemIsDropEnabled);
    }

    void listChangesReachTheModel()
    {
        makeList(2);
        // The new tasks' own changes first.
        support::runOneTurn();
        QSignalSpy changed(m_model.get(), &QAbstractItemModel::dataChanged);
        m_list->task(1)->setToolNumber(4);
        // wait() counts only signals that arrive after it is entered, so the change has to come
        // through the event loop, not straight from setToolNumber.
        QVERIFY(changed.wait());
        // The number of signals is left open, but each one must cover both columns of row 1 and no
        // other row.
        for (const QList<QVariant> &range : qAsConst(changed)) {
            QCOMPARE(range.at(0).toModelIndex(), m_model->index(1, 0));
            QCOMPARE(range.at(1).toModelIndex(), m_model->index(1, 1));
        }

        // A row the model does not have is not announced.
        changed.clear();
        Q_EMIT m_list->taskChanged(2);
        Q_EMIT m_list->taskChanged(-1);
        QCOMPARE(changed.count(), 0);

        // The two calls take their arguments in opposite order. Here it is the count and then the
        // row: two tasks go in at row 1, which pushes p1 to row 3. In removeTasks the row comes
        // first: two tasks go from row 1 on.
        m_list->insertEmptyTasks(2, 1);
        QCOMPARE(m_model->rowCount(), 4);
        QCOMPARE(m_model->index(3, 1).data().toString(), QStringLiteral("/jobs/p1.nc"));
        m_list->removeTasks(1, 2);
        QCOMPARE(m_model->rowCount(), 2);
    }

    // The view drags the selected row's first column, drops it between two
    // rows and then removes the selected row, which the move has shifted.
    void draggedRowMovesWithItsEnabledState()
    {
        makeList(4);
        // The one disabled task makes it visible whether the state moves along with the row.
        m_list->task(3)->setEnabled(false);
        ProgramTask *moved = m_list->task(3);
        QItemSelectionModel selection(m_model.get());
        selection.select(
            m_model->index(3, 0), QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);

        // The steps follow the order of a real drag. The drop at row 0 inserts before the source
        // is removed, so the source goes from row 3 to row 4; the selection follows it, while a
        // remembered 3 would remove p2.
        std::unique_ptr<QMimeData> data(m_model->mimeData({ m_model->index(3, 0) }));
        QVERIFY(m_model->dropMimeData(data.get(), Qt::MoveAction, 0, 0, QModelIndex()));
        const QModelIndexList source = selection.selectedRows();
        QCOMPARE(source.size(), 1);
        QVERIFY(m_model->removeRows(source.first().row(), 1));

        QCOMPARE(m_list->count(), 4);
        // The pointer must be the same: the task object itself is moved, not rebuilt from its file
        // name.
        QCOMPARE(m_list->task(0), moved);
        QCOMPARE(files(*m_list),
            (QStringList { QStringLiteral("/jobs/p3.nc"), QStringLiteral("/jobs/p0.nc"),
                QStringLiteral("/jobs/p1.nc"), QStringLiteral("/jobs/p2.nc") }));
        QCOMPARE(enabledStates(*m_list), (QList<bool> { false, true, true, true }));
    }

    void dropBelowTheRowsChangesNothing()
    {
        makeList(3);
        std::unique_ptr<QMimeData> data(m_model->mimeData({ m_model->index(0, 0) }));
        QSignalSpy inserted(m_model.get(), &QAbstractItemModel::rowsInserted);
        // Qt passes row and column -1 with an invalid parent for a drop on the empty area. The
        // answer must be false, since a view that sees an accepted move goes on to remove the
        // dragged row, and the task would be lost.
        QVERIFY(!m_model->dropMimeData(data.get(), Qt::MoveAction, -1, -1, QModelIndex()));
        QCOMPARE(inserted.count(), 0);
        QCOMPARE(files(*m_list),
            (QStringList { QStringLiteral("/jobs/p0.nc"), QStringLiteral("/jobs/p1.nc"),
                QStringLiteral("/jobs/p2.nc") }));

        // Nothing of the refused drag stays behind: a later insert makes
        // empty tasks.
        QVERIFY(m_model->insertRows(1, 1));
        QCOMPARE(m_list->count(), 4);
        QVERIFY(m_list->task(1)->gcodeFile().isEmpty());
    }

    void sourceRowTravelsAsFourBigEndianBytes()
    {
        makeList(4);
        std::unique_ptr<QMimeData> data(
            m_model->mimeData({ m_model->index(3, 0), m_model->index(1, 0) }));
        // With rows 3 and 1 given, the first index counts, not the lowest row. The length 4 is
        // spelled out because the literal starts with zero bytes, where a plain string would end.
        QCOMPARE(data->data(QStringLiteral("resource/source_row")), QByteArray("\0\0\0\3", 4));
        // By default Qt offers a drop to a model only if the data has one of the model's own
        // formats.
        QVERIFY(data->hasFormat(m_model->mimeTypes().first()));
    }

    void headerBoxSwitchesAllTasks_data()
    {
        QTest::addColumn<int>("tasks");
        QTest::addColumn<bool>("value");
        QTest::addColumn<QList<bool>>("states");

        QTest::newRow("empty list: only the box") << 0 << false << QList<bool>();
        QTest::newRow("off") << 3 << false << QList<bool> { false, false, false };
        // The box starts out on, so setting it on again is no change, and task 1 stays switched
        // off.
        QTest::newRow("already on: nothing") << 3 << true << QList<bool> { true, false, true };
    }
    void headerBoxSwitchesAllTasks()
    {
        QFETCH(int, tasks);
        QFETCH(bool, value);
        QFETCH(QList<bool>, states);
        makeList(tasks);
        // One task differs from the header, which shows whether a switch really reaches the tasks.
        if (tasks > 0)
            m_list->task(1)->setEnabled(false);
        // Switching one task leaves the header as it was.
        QCOMPARE(m_model->headerData(0, Qt::Horizontal, Qt::CheckStateRole).toBool(), true);
        // The signal spy can record the signal's orientation argument only if its type is
        // registered.
        qRegisterMetaType<Qt::Orientation>();
        QSignalSpy headerChanged(m_model.get(), &QAbstractItemModel::headerDataChanged);

        QVERIFY(m_model->setHeaderData(0, Qt::Horizontal, value, Qt::CheckStateRole));
        QCOMPARE(m_model->headerData(0, Qt::Horizontal, Qt::CheckStateRole).toBool(), value);
        QCOMPARE(m_model->headerData(0, Qt::Horizontal, Qt::ToolTipRole).toString(),
            value ? QStringLiteral("Cancel all tasks execution")
                  : QStringLiteral("Add all tasks for execution"));
        QCOMPARE(enabledStates(*m_list), states);
        // The model changes the header value without announcing it, so a header view has to
        // repaint by itself.
        QCOMPARE(headerChanged.count(), 0);
        QVERIFY(m_model->headerData(0, Qt::Horizontal, Qt::UserRole + 1).toBool());
        QVERIFY(!m_model->headerData(1, Qt::Horizontal, Qt::UserRole + 1).toBool());
    }

    void settingsRowsAreCommonThenTasks()
    {
        // Declared before the model and the tester, so it is destroyed after them.
        ProgramTaskList list;
        list.createTask(QStringLiteral("a.nc"));
        list.createTask(QStringLiteral("b.nc"));
        TaskSettingsListModel model;
        model.setTaskList(&list);
        QAbstractItemModelTester tester(
            &model, QAbstractItemModelTester::FailureReportingMode::QtTest);

        QCOMPARE(model.rowCount(), 3);
        QStringList titles;
        for (int row = 0; row < model.rowCount(); ++row)
            titles << model.index(row).data().toString();
        QCOMPARE(titles,
            (QStringList { QStringLiteral("Common settings"), QStringLiteral("Task 1"),
                QStringLiteral("Task 2") }));
        // Row 0 hands out the list itself and row n the task n - 1, so a reader must look at the
        // row before casting the pointer.
        QCOMPARE(model.index(0).data(Qt::UserRole).value<void *>(), static_cast<void *>(&list));
        QCOMPARE(
            model.index(2).data(Qt::UserRole).value<void *>(), static_cast<void *>(list.task(1)));
        // Row 3 is one past the end and -1 lies before the start; both must give an empty value.
        QVERIFY(!model.data(model.index(3)).isValid());
        QVERIFY(!model.data(model.index(-1)).isValid());
        QCOMPARE(model.flags(model.index(1)), Qt::ItemIsSelectable | Qt::ItemIsEnabled);
        QCOMPARE(model.flags(QModelIndex()), Qt::NoItemFlags);
    }
};

QTEST_MAIN(TestTaskListModel)
#include "tst_tasklistmodel.moc"
