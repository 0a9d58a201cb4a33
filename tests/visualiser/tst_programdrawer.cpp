/*
 * Tests the drawer of a single program: how it is found among the program's children, how it turns
 * command indexes into path lines, when it is deleted and which steps of a run it hears of. Most
 * tests load a short G-code text, hang a drawer under the program and question it directly. Where
 * a test depends on signals it calls init() first, since the drawer connects itself there. The run
 * test answers the sent lines itself, so it decides when the run ends.
 */
#include "controller/config/config.h"
#include "controller/executors/programexecutor.h"
#include "gcode/programs/gcodeprogram.h"
#include "machine/aapplication.h"
#include "support/controllerlink.h"
#include "support/eventloop.h"
#include "support/gantryprogram.h"
#include "support/waitbound.h"
#include "visualiser/drawers/programdrawer.h"

#include <QPointer>
#include <QSignalSpy>
#include <QtTest>

using support::ControllerLink;

namespace {

// Records what the base reports to its subclasses.
class RecordingDrawer : public ProgramDrawer
{
public:
    using ProgramDrawer::ProgramDrawer;

    void attachExecutor(ProgramExecutor *executor) override
    {
        // Noted before the base runs, so a report the base makes while attaching would stand after
        // it.
        events << "attach";
        ProgramDrawer::attachExecutor(executor);
    }

    QStringList events;
    QList<ProgramExecutor *> executors;

protected:
    void onExecutionStarted(ProgramExecutor *executor) override
    {
        events << "started";
        executors << executor;
    }
    void onExecutionDone(ProgramExecutor *executor) override
    {
        events << "done";
        executors << executor;
    }
};

// Hands the (empty) services down and lets the drawer connect itself.
void init(ProgramDrawer *drawer)
{
    const MainProviderInheritable parent;
    parent.initChild(drawer);
}

} // namespace

class TestProgramDrawer : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void drawerOfFindsTheFirstChildDrawer();
    void programLinesToPathLines();
    void nothingWithoutData();
    void goesWithItsData_data();
    void goesWithItsData();
    void toolModeChangeRebuildsOnce();
    void followsTheProgramsRuns();
};

void TestProgramDrawer::drawerOfFindsTheFirstChildDrawer()
{
    GCodeProgram program;
    QCOMPARE(ProgramDrawer::drawerOf(nullptr), nullptr);
    QCOMPARE(ProgramDrawer::drawerOf(&program), nullptr);
    // A child that is no drawer, put first: the search has to go by type and not take the first
    // child.
    new QObject(&program);
    auto *outer = new ProgramDrawer(&program);
    new ProgramDrawer(&program);
    QCOMPARE(ProgramDrawer::drawerOf(&program), outer);
    QCOMPARE(outer->parent(), &program);
    QCOMPARE(outer->program(), &program);
}

void TestProgramDrawer::programLinesToPathLines()
{
    // The dwell draws nothing.
    GCodeProgram program;
    support::loadGantryProgram(&program, "G1 X1\nG4 P1\nG1 X2 Y2");
    ProgramDrawer drawer(&program);
    QVERIFY(drawer.visualizerData());
    QCOMPARE(drawer.geometryLineOf(0), 0);
    QCOMPARE(drawer.geometryLineOf(1), 0);
    QCOMPARE(drawer.geometryLineOf(2), 1);
    QCOMPARE(drawer.geometryLineOf(3), -1);
    QVERIFY(!drawer.isLathe());

    const struct
    {
        int next;
        int geometryLine;
    } rows[] = { { 0, 0 }, { 1, 1 }, { 2, 1 }, { 9, 0 } };
    for (const auto &row : rows) {
        program.setStartIndex(row.next);
        QCOMPARE(drawer.nextCommandIndex(), row.next);
        QCOMPARE(drawer.nextGeometryLine(), row.geometryLine);
    }
    program.setStartIndex(2);
    QCOMPARE(drawer.startCommandIndex(), 2);
    QCOMPARE(drawer.startGeometryLine(), 1);
    QCOMPARE(drawer.runCommandIndex(), -1);
}

void TestProgramDrawer::nothingWithoutData()
{
    auto *program = new GCodeProgram;
    ProgramDrawer *drawer = new ProgramDrawer(program);
    QCOMPARE(drawer->visualizerData(), nullptr);
    QCOMPARE(drawer->geometryLineOf(0), -1);
    QCOMPARE(drawer->startGeometryLine(), -1);
    QCOMPARE(drawer->nextGeometryLine(), -1);
    QVERIFY(!drawer->isLathe());
    init(drawer);

    // The drawer goes with its program; a guarded pointer sees it go.
    QPointer<ProgramDrawer> guarded(drawer);
    delete program;
    QVERIFY(guarded.isNull());
}

void TestProgramDrawer::goesWithItsData_data()
{
    QTest::addColumn<bool>("unload");
    QTest::newRow("unload starts") << true;
    QTest::newRow("data destroyed") << false;
}

void TestProgramDrawer::goesWithItsData()
{
    QFETCH(bool, unload);
    GCodeProgram program;
    support::loadGantryProgram(&program, "G1 X1");
    // The program lives to the end of the test, so the drawer can't have gone with it.
    QPointer<ProgramDrawer> drawer = new ProgramDrawer(&program);
    init(drawer);
    VisualizerProgramData *data = drawer->visualizerData();
    QVERIFY(data);
    if (unload)
        data->unload();
    else
        delete data;
    // No event loop runs in between, so the drawer has to be deleted within the call itself.
    QVERIFY(drawer.isNull());
}

void TestProgramDrawer::toolModeChangeRebuildsOnce()
{
    // The services with the controller whose configuration the drawers follow.
    AApplication base(qApp);
    QTRY_VERIFY(base.controller());
    controller::config::Config *config = MainProviderInheritable::config();

    GCodeProgram program;
    support::loadGantryProgram(&program, "G1 X1\nG1 X2");
    QPointer<ProgramDrawer> outer = new ProgramDrawer(&program);
    // Two drawers share the same data and both follow the configuration, yet the data may be built
    // only once.
    QPointer<ProgramDrawer> inner = new ProgramDrawer(&program);
    init(outer);
    init(inner);
    VisualizerProgramData *data = outer->visualizerData();
    QSignalSpy rebuilt(data, &VisualizerProgramData::modelChanged);

    config->set(110, 500.0);
    // A rebuild may be deferred, so the loop gets time to run one before a count of 0 means
    // anything.
    support::runTurns(2);
    QCOMPARE(rebuilt.count(), 0);
    QVERIFY(outer && inner);

    config->setToolMode(controller::Tool::Laser);
    QTRY_COMPARE(rebuilt.count(), 1);
    // Time for a second rebuild, which the wait for the first would not notice.
    support::runTurns(2);
    QCOMPARE(rebuilt.count(), 1);
    // The rebuild unloaded the data first, and the drawers with it.
    QVERIFY(!outer && !inner);
}

void TestProgramDrawer::followsTheProgramsRuns()
{
    ControllerLink link;
    QVERIFY(link.open());
    // Unanswered lines keep the run open until the test replies.
    link.peer.setAutoOk(false);
    GCodeProgram program;
    support::loadGantryProgram(&program, "G1 X1\nG1 X2");
    auto *idle = new RecordingDrawer(&program);
    init(idle);
    QVERIFY(idle->events.isEmpty());

    QSignalSpy done(program.signals(), &ExecutableSignals::done);
    program.start(link.context());
    QTRY_COMPARE(link.peer.lines().size(), 2);
    QVERIFY(program.isRunning());
    // Kept for comparing addresses; the strong reference ends with this statement.
    ProgramExecutor *executor = program.mainExecutor().toStrongRef().data();
    QVERIFY(executor);
    QCOMPARE(idle->events, (QStringList { "attach", "started" }));

    // Made during the run: it joins at once.
    auto *late = new RecordingDrawer(&program);
    init(late);
    // No start is reported here: the run began before this drawer existed.
    QCOMPARE(late->events, QStringList { "attach" });

    for (const support::FakeController::Line &line : link.peer.lines())
        link.peer.reply(line, "ok");
    QVERIFY(done.wait(support::waitBoundMs));
    QTRY_COMPARE(idle->events, (QStringList { "attach", "started", "done" }));
    QTRY_COMPARE(late->events, (QStringList { "attach", "done" }));
    QCOMPARE(idle->executors, (QList<ProgramExecutor *> { executor, executor }));
    QCOMPARE(late->executors, QList<ProgramExecutor *> { executor });
}

QTEST_MAIN(TestProgramDrawer)
#include "tst_programdrawer.moc"
