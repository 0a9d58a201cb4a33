/*
 * Drives the drawer of a repeat grid through a task list and a control bench, and compares its
 * lines, done cells and model matrix with values worked out by hand. makeList() builds the setup:
 * a list in the bench's holder, a fake repeater on it and a drawer given the holder. A test then
 * changes the list or lets the repeater emit a signal, waits with settle() where the list reports
 * its change later, and reads the vertices from build(). The bench and its connected board are
 * shared by the tests, while list and drawer are made anew.
 */
#include "controller/status/cncstatus.h"
#include "services/controlbench.h"
#include "support/waitbound.h"
#include "tasks/atasklistrepeater.h"
#include "tasks/programtask.h"
#include "tasks/programtasklist.h"
#include "tasks/tasklistholder.h"
#include "vertexlists.h"
#include "visualiser/programs/repeatgriddrawer.h"

#include <QPointer>
#include <QSignalSpy>
#include <QtTest>

#include <memory>

namespace {

// Stands in for the repeater that runs the list's passes: the test says
// when a run starts, a pass begins and a cell is done.
class FakeRepeater : public ATaskListRepeater
{
public:
    using ATaskListRepeater::ATaskListRepeater;

    // The tests read the drawer right after these calls, so its reaction has to come within the
    // emit itself.
    void startRun() { Q_EMIT reset(); }
    void beginPass(int pass, int planned) { Q_EMIT iteration(pass, planned); }
    void completeCell() { Q_EMIT cellCompleted(); }
};

// The bench with a task-list holder among the services it hands down.
class GridBench : public ControlBench
{
public:
    void handWithHolder(MainProviderInheritable *service)
    {
        // The services are set before the child is initialised, so that the drawer gets the holder
        // along with them.
        setServices(&executor, nullptr, &scriptVars, nullptr, &holder);
        initChild(service);
    }

    TaskListHolder holder;
};

// Counts the rebuilds asked for.
class CountingGridDrawer : public RepeatGridDrawer
{
public:
    void update() override
    {
        // The base still does its work after the count, so the drawer behaves as it would without
        // it.
        ++updates;
        RepeatGridDrawer::update();
    }

    int updates = 0;
};

QVector<QVector3D> segment(float x1, float y1, float x2, float y2)
{
    return { QVector3D(x1, y1, 0), QVector3D(x2, y2, 0) };
}

// The positions of the lines of the given type.
QVector<QVector3D> linesOfType(const QVector<VertexData> &lines, VertexData::Type type)
{
    QVector<VertexData> kept;
    for (const VertexData &vertex : lines) {
        // The vertex carries its type as a float, hence the cast before the comparison.
        if (int(vertex.type) == type)
            kept.append(vertex);
    }
    return vertexlists::positions(kept);
}

} // namespace

class TestRepeatGridDrawer : public QObject
{
    Q_OBJECT

    std::unique_ptr<GridBench> m_bench;
    // Declared after the bench and so destroyed before it, as the drawer uses services that belong
    // to the bench.
    std::unique_ptr<CountingGridDrawer> m_drawer;
    // A guarded pointer, because the holder decides when the list dies. It turns null by itself,
    // which followsTheHoldersNewList() checks.
    QPointer<ProgramTaskList> m_list;
    FakeRepeater *m_repeater = nullptr;

    // A list in grid mode with one enabled task, its repeater and a drawer
    // following it.
    void makeList(int columns, int rows, double width, double height)
    {
        m_list = m_bench->holder.create(QString());
        m_repeater = new FakeRepeater(m_list);
        // The grid is drawn only with at least one enabled task, so the list needs one although
        // nothing runs it.
        m_list->createTask(QStringLiteral("cell.nc"));
        m_list->setRepeatTaskListMode(RepeatTaskListAttributes::Grid);
        m_list->setGridSizeX(columns);
        m_list->setGridSizeY(rows);
        m_list->setCellSizeX(width);
        m_list->setCellSizeY(height);
        m_list->setGridOriginXMpos(100);
        m_list->setGridOriginYMpos(50);
        m_list->setStrategy(RepeatTaskListAttributes::HorizontalSerpentine);
        // The drawer comes last, when the holder already has its list. It therefore has to pick up
        // the current list on being given the services and cannot rely on hearing of a new one.
        m_drawer = std::make_unique<CountingGridDrawer>();
        m_bench->handWithHolder(m_drawer.get());
    }
    // The drawer's lines after a rebuild.
    QVector<VertexData> build()
    {
        // Rebuilds directly and does not wait for a frame, so the result shows the state at the
        // time of the call.
        m_drawer->updateData();
        return m_drawer->lines;
    }
    // Waits for the list's coalesced change to reach the drawer.
    bool settle()
    {
        // The spy is made after the change, so this works only because the list emits changed()
        // later, from the event loop. Call it right after the setters, with nothing between that
        // runs the loop; otherwise the signal has already gone by and the wait times out.
        QSignalSpy changed(m_list.data(), &RepeatTaskListAttributes::changed);
        return changed.wait(support::waitBoundMs);
    }

private Q_SLOTS:
    void initTestCase()
    {
        // Makes the pointer type known to Qt by name, which a signal needs to carry it in a queued
        // call or into a spy.
        qRegisterMetaType<ProgramTaskList *>();
        m_bench = std::make_unique<GridBench>();
        QVERIFY(m_bench->start());
        // One setting: a board with none has its settings read again and
        // again before the station gives up.
        QVERIFY(m_bench->connectBoard({ "$32=0" }));
        // The map holds this one colour, and the tests expect it for the grid lines and the done
        // cells alike.
        m_bench->settings.Colors.setValue({ { QStringLiteral("GCodeGrid"), "#ff8000" } });
    }
    // The holder deletes each list when it makes the next.
    void cleanup() { m_drawer.reset(); }
    void cleanupTestCase() { m_bench.reset(); }

    void gridLinesDashedAtZeroInOneColour()
    {
        makeList(3, 2, 10, 20);
        QVERIFY(m_list->hasEnabledTasks());
        const QVector<VertexData> lines = build();
        QVector<QVector3D> expected;
        for (float x : { 0.f, 10.f, 20.f, 30.f })
            expected << segment(x, 0, x, 40);
        for (float y : { 0.f, 20.f, 40.f })
            expected << segment(0, y, 30, y);
        QCOMPARE(
            vertexlists::difference(linesOfType(lines, VertexData::Dash), expected), QByteArray());
        // 3 columns need 4 vertical lines and 2 rows need 3 horizontal ones: 7 segments of 2
        // vertices.
        QCOMPARE(lines.size(), 14);
        QCOMPARE(m_drawer->gridColor(), QColor("#ff8000"));
        QCOMPARE(m_drawer->doneColor(), QColor("#ff8000"));
        for (int i = 0; i < lines.size(); ++i) {
            QCOMPARE(lines.at(i).color, QVector3D(1.f, 128 / 255.f, 0));
            // The dash starts at each segment's first point.
            QCOMPARE(lines.at(i).data, lines.at(i - i % 2).position);
        }
    }

    void singleCellHasNoBordersButACrossOnceDone()
    {
        makeList(1, 1, 10, 20);
        QVERIFY(build().isEmpty());
        // Pass 1 is under way and none is complete, so the cross can come only from
        // completeCell().
        m_list->setIteration(1);
        QVERIFY(settle());
        m_repeater->completeCell();
        const QVector<VertexData> lines = build();
        // Done cells include the grid's origin of (100, 50), while the lines below start at 0 and
        // leave the origin to the model matrix.
        QCOMPARE(m_drawer->doneCells(), QList<QPointF> { QPointF(100, 50) });
        QCOMPARE(vertexlists::difference(linesOfType(lines, VertexData::Line),
                     segment(10, 0, 0, 20) + segment(0, 0, 10, 20)),
            QByteArray());
        QCOMPARE(lines.size(), 4);
    }

    void passCounterGivesTheDoneCells()
    {
        // Horizontal serpentine over 3 x 2: passes 0, 1, 2 visit the first row.
        makeList(3, 2, 10, 20);
        m_list->setIteration(3);
        QVERIFY(settle());
        // A counter of 3 means the third pass is under way and two are done. Their cells start at
        // x = 100 + 0 * 10 and 100 + 1 * 10, and the current one at 100 + 2 * 10.
        QCOMPARE(m_drawer->doneCells(), (QList<QPointF> { QPointF(100, 50), QPointF(110, 50) }));
        QCOMPARE(m_drawer->currentCell(), QPointF(120, 50));
        const QVector<QVector3D> crosses = linesOfType(build(), VertexData::Line);
        // A cross is the two diagonals of its cell, so two done cells give four segments.
        QCOMPARE(vertexlists::difference(crosses,
                     segment(10, 0, 0, 20) + segment(0, 0, 10, 20) + segment(20, 0, 10, 20)
                         + segment(10, 0, 20, 20)),
            QByteArray());

        // The pass under way completes: its cell joins the crosses.
        m_repeater->completeCell();
        QCOMPARE(m_drawer->doneCells().size(), 3);
        QCOMPARE(m_drawer->doneCells().last(), QPointF(120, 50));
    }

    void repeaterSignalsPassedOn()
    {
        makeList(3, 2, 10, 20);
        m_list->setIteration(3);
        QVERIFY(settle());
        QSignalSpy passes(m_drawer.get(), &RepeatGridDrawer::taskListIteration);
        m_repeater->beginPass(4, 6);
        QCOMPARE(passes.takeFirst(), (QVariantList { 4, 6 }));
        QVERIFY(!m_drawer->doneCells().isEmpty());
        m_repeater->startRun();
        // A new run is passed on as pass 0 of 1, and it empties the done cells.
        QCOMPARE(passes.takeFirst(), (QVariantList { 0, 1 }));
        QVERIFY(m_drawer->doneCells().isEmpty());
    }

    void clearedOutOfGridModeOrWithoutEnabledTasks_data()
    {
        QTest::addColumn<bool>("disableTasks");
        QTest::newRow("mode off") << false;
        QTest::newRow("no enabled task") << true;
    }
    void clearedOutOfGridModeOrWithoutEnabledTasks()
    {
        QFETCH(bool, disableTasks);
        makeList(3, 2, 10, 20);
        m_list->setIteration(2);
        QVERIFY(settle());
        // 14 vertices for the grid and 4 for a single cross: with the counter at 2, one cell is
        // done.
        QCOMPARE(build().size(), 14 + 4);

        if (disableTasks) {
            // There is no wait in this branch: the build below has to see the tasks as disabled at
            // once.
            m_list->setAllEnabled(false);
        } else {
            m_list->setRepeatTaskListMode(RepeatTaskListAttributes::Cyclic);
            QVERIFY(settle());
        }
        QVERIFY(build().isEmpty());
        QVERIFY(m_drawer->doneCells().isEmpty());

        // Back again: drawn from the pass counter.
        if (disableTasks) {
            m_list->setAllEnabled(true);
        } else {
            m_list->setRepeatTaskListMode(RepeatTaskListAttributes::Grid);
            QVERIFY(settle());
        }
        QCOMPARE(build().size(), 14 + 4);
    }

    void followsTheHoldersNewList()
    {
        makeList(3, 2, 10, 20);
        QCOMPARE(m_drawer->taskList(), m_list.data());
        // Making the next list deletes the old one, so the drawer must have switched over by the
        // time create() returns. The new list has no tasks and gives no lines.
        ProgramTaskList *next = m_bench->holder.create(QString());
        QCOMPARE(m_drawer->taskList(), next);
        QVERIFY(build().isEmpty());
        QVERIFY(!m_list);
    }

    void workOffsetMovesTheGridWithoutRebuild()
    {
        makeList(3, 2, 10, 20);
        // Lets the change from makeList() arrive now. Coming later, it could add to the count of
        // rebuilds compared below.
        QVERIFY(settle());
        build();
        QCOMPARE(vertexlists::translation(m_drawer->modelMatrix()), QVector3D(100, 50, 0));
        const int updates = m_drawer->updates;
        QSignalSpy moved(m_bench->cncStatus(), &controller::CncStatus::workOffsetChanged);
        m_bench->board->fields = "|WCO:30.000,-20.000,5.000";
        QVERIFY(moved.wait(support::waitBoundMs));
        // The offset is subtracted from the grid's origin: 100 - 30 = 70 and 50 - (-20) = 70. The
        // Z offset of 5 does not move the grid.
        QCOMPARE(vertexlists::translation(m_drawer->modelMatrix()), QVector3D(70, 70, 0));
        QCOMPARE(m_drawer->updates, updates);
        // The board is shared with the other tests, so the offset goes back to zero, and the wait
        // makes sure this has arrived before the test ends.
        m_bench->board->fields = "|WCO:0.000,0.000,0.000";
        QVERIFY(moved.wait(support::waitBoundMs));
    }
};

QTEST_MAIN(TestRepeatGridDrawer)
#include "tst_repeatgriddrawer.moc"
