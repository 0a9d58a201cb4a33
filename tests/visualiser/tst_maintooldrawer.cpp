/*
 * Drives a MainToolDrawer through a fake controller and looks at the tool drawer it keeps as its
 * child. The tool mode picks the child's class, and a change of mode swaps the child and hands
 * over what the node holds. Board reports then move and spin it, unless check mode or a running
 * lathe program takes over the position or the chuck. The bench is shared, so init puts its
 * settings and nodes back and start connects the board before the drawer is made. Changes that
 * come by report need the event loop, hence the waiting checks.
 */
#include "controller/config/config.h"
#include "controller/executors/controllerexecutioncontext.h"
#include "controller/workposition.h"
#include "gcode/gcodemodel.h"
#include "gcode/programs/gcodeprogram.h"
#include "services/controlbench.h"
#include "support/gantryprogram.h"
#include "support/vectorstring.h"
#include "support/waitbound.h"
#include "vertexlists.h"
#include "visualiser/drawers/ilatheprogramdrawer.h"
#include "visualiser/drawers/programdrawer.h"
#include "visualiser/scene/shaderdrawable.h"
#include "visualiser/tools/maintooldrawer.h"
#include "visualiser/tools/toollathedrawer.h"
#include "visualiser/tools/toolshapes.h"

#include <QPointer>
#include <QtTest>

#include <memory>

using controller::Tool;

namespace {

// Stands in for the drawer of a lathe program: its geometry's angle value is
// what the running program turned the part to.
class LatheDrawerStandIn : public ProgramDrawer, public ILatheProgramDrawer
{
public:
    explicit LatheDrawerStandIn(ProgramWithData *program)
        : ProgramDrawer(program)
    {
        sequential_storage<float> factors;
        factors.append(1);
        geometry.setPieceFactors(factors);
    }

    LatheGeometry *latheGeometry() const override { return &geometry; }

    // Mutable because latheGeometry is const and still hands out a pointer through which the
    // geometry can be changed.
    mutable LatheGeometry geometry;
};

// Takes the shift out of the model matrix and leaves the turning aside, so a position can be
// checked while the tool spins.
QVector3D placed(const ShaderDrawable *drawable)
{
    return vertexlists::translation(drawable->modelMatrix());
}

} // namespace

class TestMainToolDrawer : public QObject
{
    Q_OBJECT

    std::unique_ptr<ControlBench> m_bench;
    std::unique_ptr<MainToolDrawer> m_drawer;

    ControlBoard *board() const { return m_bench->board.get(); }
    // The drawer in use at the moment of the call. A change of tool mode deletes it later on, so a
    // pointer kept across such a change needs a QPointer.
    ToolDrawer *tool() const { return m_drawer->toolDrawer(); }

    // A fresh board with these settings, and a drawer set up against it; the
    // reports with the fields follow.
    bool start(const QList<QByteArray> &settings, const QByteArray &fields = "|Ov:100,100,100")
    {
        // The tool mode comes with these settings, so the board is connected first and the set-up
        // below already picks the right drawer.
        if (!m_bench->connectBoard(settings))
            return false;
        board()->fields = fields;
        m_drawer = std::make_unique<MainToolDrawer>();
        m_bench->hand(m_drawer.get());
        return true;
    }
    // The board's machine position from now on, once the station has it.
    bool moveTo(const QByteArray &position)
    {
        // Setting the position before the spy exists loses nothing, since reports are handled once
        // wait runs the event loop. With no change within the bound the result is false.
        board()->position = position;
        controller::WorkPosition *work = m_bench->workPosition();
        QSignalSpy changed(work, &controller::WorkPosition::changed);
        return changed.wait(support::waitBoundMs);
    }

private Q_SLOTS:
    void initTestCase()
    {
        m_bench = std::make_unique<ControlBench>();
        QVERIFY(m_bench->start());
    }
    void cleanupTestCase()
    {
        m_drawer.reset();
        m_bench.reset();
    }
    void init()
    {
        // The bench outlives the single test. Without this, the inches of one test or the milling
        // node that the spindle test activates would still hold in the next.
        m_bench->settings.reset();
        m_bench->renewNodes();
    }
    void cleanup() { m_drawer.reset(); }

    void toolModePicksTheDrawer_data();
    void toolModePicksTheDrawer();
    void toolModeChangeReplacesTheDrawer();
    void inchesMoveTheToolInMillimetres();
    void inchesLeaveRotaryAxesInDegrees_data();
    void inchesLeaveRotaryAxesInDegrees();
    void inchesScaleALinearTailstockAxis();
    void checkModeIgnoresTheLivePosition();
    void spinFollowsTheSpindle();
    void emptyDrawerIsABlackPlus();
    void latheProgramRunTakesTheChuck();
};

void TestMainToolDrawer::toolModePicksTheDrawer_data()
{
    QTest::addColumn<QByteArray>("mode");
    QTest::addColumn<QByteArray>("drawer");
    QTest::newRow("milling") << QByteArray("0") << QByteArray("ToolMillDrawer");
    QTest::newRow("laser") << QByteArray("1") << QByteArray("ToolLaserDrawer");
    QTest::newRow("lathe") << QByteArray("2") << QByteArray("ToolLatheDrawer");
    QTest::newRow("blade") << QByteArray("3") << QByteArray("ToolBladeDrawer");
    QTest::newRow("plasma") << QByteArray("4") << QByteArray("ToolPlasmaDrawer");
    QTest::newRow("none") << QByteArray("5") << QByteArray("ToolEmptyDrawer");
    QTest::newRow("above none") << QByteArray("7") << QByteArray("ToolEmptyDrawer");
}

void TestMainToolDrawer::toolModePicksTheDrawer()
{
    QFETCH(QByteArray, mode);
    QFETCH(QByteArray, drawer);
    auto *node = new MainToolDrawer;
    m_drawer.reset(node);
    // Until its set-up it shows nothing.
    QVERIFY(node->children().isEmpty());
    // Also shows that a node can be destroyed without ever having been set up.
    m_drawer.reset();

    QVERIFY(start({ "$32=" + mode }));
    QCOMPARE(QByteArray(tool()->metaObject()->className()), drawer);
    QCOMPARE(m_drawer->children(), QList<ADrawable *> { tool() });
}

void TestMainToolDrawer::toolModeChangeReplacesTheDrawer()
{
    QVERIFY(start({ "$32=0" }, "|WCO:0.000,0.000,5.000|Ov:100,100,100|A:S"));
    QTRY_VERIFY(tool()->isWorking());
    CompositeDrawable program;
    m_drawer->setProgramDrawable(&program);
    m_drawer->setMachineBounds(Vector3D(300, 200, -100));
    QPointer<ToolDrawer> mill = tool();
    QTRY_COMPARE(mill->workOffset(), Vector6D(0, 0, 5, 0, 0, 0));
    // The drawer works in work coordinates: machine Z 0 minus the offset 5 is -5.
    QCOMPARE(mill->position(), Vector6D(0, 0, -5, 0, 0, 0));

    // A change of another key keeps the drawer.
    controller::config::Config *config = m_bench->config();
    config->set(110, 500.0);
    // Carries out deletions that are already posted. Without it a drawer wrongly given up would
    // still look alive in the checks below.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCOMPARE(tool(), mill.data());
    QVERIFY(mill);

    config->setToolMode(Tool::Laser);
    auto *laser = qobject_cast<ToolLaserDrawer *>(tool());
    QVERIFY(laser);
    // Out of the tree at once, gone on the event loop.
    QCOMPARE(m_drawer->children(), QList<ADrawable *> { laser });
    QVERIFY(mill);
    QTRY_VERIFY(!mill);
    // What the node holds is handed on; the working state waits for its signal.
    QCOMPARE(laser->programDrawable(), &program);
    QCOMPARE(laser->machineBounds(), Vector3D(300, 200, -100));
    QCOMPARE(laser->workOffset(), Vector6D(0, 0, 5, 0, 0, 0));
    QCOMPARE(laser->position(), Vector6D(0, 0, -5, 0, 0, 0));
    QVERIFY(!laser->isWorking());
    // The tool is already on, so it has to go off and on again for the signal to come. The wait
    // between the two matters: set back too early, the off state might not be reported at all.
    board()->fields = "|WCO:0.000,0.000,5.000|Ov:100,100,100";
    QTRY_VERIFY(!m_bench->cncStatus()->isToolWorking());
    board()->fields = "|WCO:0.000,0.000,5.000|Ov:100,100,100|A:S";
    QTRY_VERIFY(laser->isWorking());
    QVERIFY(laser->beam()->isVisible());

    // The offset's signal reaches the drawer in use.
    board()->fields = "|WCO:0.000,0.000,2.000|Ov:100,100,100|A:S";
    QTRY_COMPARE(laser->workOffset(), Vector6D(0, 0, 2, 0, 0, 0));
}

void TestMainToolDrawer::inchesMoveTheToolInMillimetres()
{
    m_bench->settings.units.setValue(1);
    QVERIFY(start({ "$32=0", "$376=0" }));
    QVERIFY(moveTo("1.000,2.000,3.000"));
    // With units 1 the board's numbers are inches: 1, 2, 3 times 25.4 give 25.4, 50.8, 76.2. The
    // cross follows in X and Y but stays at Z 0.
    COMPARE_POINT(placed(tool()->body()), QVector3D(25.4f, 50.8f, 76.2f));
    COMPARE_POINT(placed(tool()->cross()), QVector3D(25.4f, 50.8f, 0));
}

void TestMainToolDrawer::inchesLeaveRotaryAxesInDegrees_data()
{
    QTest::addColumn<QList<QByteArray>>("settings");
    QTest::addColumn<int>("spindleType");
    QTest::newRow("blade turned by A") << QList<QByteArray> { "$32=3", "$376=8" } << 0;
    QTest::newRow("lathe chuck turned by A") << QList<QByteArray> { "$32=2", "$376=8" } << 1;
}

void TestMainToolDrawer::inchesLeaveRotaryAxesInDegrees()
{
    QFETCH(QList<QByteArray>, settings);
    QFETCH(int, spindleType);
    m_bench->settings.units.setValue(1);
    m_bench->settings.latheSpindleType.setValue(machine::LatheSpindleType(spindleType));
    m_bench->settings.latheRotaryAxis.setValue(QStringLiteral("A"));
    QVERIFY(start(settings));
    QVERIFY(moveTo("1.000,0.000,0.000,90.000"));
    // Taken for a length, 90 would have become 90 * 25.4 = 2286. The angle comes from the A
    // position here, so the drawer must not be spinning as well.
    QCOMPARE(tool()->spinAngle(), 90.0);
    QVERIFY(!tool()->isSpinning());
    // X is still a length.
    QCOMPARE(tool()->position()[0], 25.4f);
}

void TestMainToolDrawer::inchesScaleALinearTailstockAxis()
{
    m_bench->settings.units.setValue(1);
    m_bench->settings.latheTailstockAxis.setValue(QStringLiteral("A"));
    QVERIFY(start({ "$32=2", "$376=0" }));
    QVERIFY(moveTo("0.000,0.000,0.000,1.000"));
    auto *lathe = qobject_cast<ToolLatheDrawer *>(tool());
    QVERIFY(lathe);
    // A is a length this time, as $376 is 0, and it moves the tailstock along Z: 1 inch is 25.4.
    COMPARE_POINT(placed(lathe->tailstock()), QVector3D(0, 0, 25.4f));
}

void TestMainToolDrawer::checkModeIgnoresTheLivePosition()
{
    QVERIFY(start({ "$32=0" }));
    QVERIFY(moveTo("1.000,2.000,3.000"));
    COMPARE_POINT(placed(tool()->body()), QVector3D(1, 2, 3));

    board()->state = "Check";
    QTRY_VERIFY(m_bench->cncStatus()->isCheck());
    // The station does receive the new position, or moveTo would fail. So the unchanged tool below
    // comes from check mode and not from a late report.
    QVERIFY(moveTo("4.000,5.000,6.000"));
    COMPARE_POINT(placed(tool()->body()), QVector3D(1, 2, 3));
    // What the program drawers report still moves it.
    m_drawer->setToolPosition(Vector6D(7, 8, 9, 0, 0, 0));
    COMPARE_POINT(placed(tool()->body()), QVector3D(7, 8, 9));
    COMPARE_POINT(placed(tool()->cross()), QVector3D(7, 8, 0));
}

void TestMainToolDrawer::spinFollowsTheSpindle()
{
    QVERIFY(start({ "$32=0" }, "|FS:0,100|Ov:100,100,100|A:S"));
    ToolDrawer *mill = tool();
    QTRY_VERIFY(mill->isWorking());
    QVERIFY(mill->isSpinTimerActive());
    // The ticks turn it clockwise.
    QTRY_VERIFY(mill->spinAngle() < 0);

    // Measures one step of the spin. Between the two readings the event loop does not run, so no
    // tick of the timer can slip in. On a timeout the result is NaN, which fails the comparisons
    // below, as a comparison with NaN is false.
    const auto spinStep = [&](const QByteArray &speed, double seconds) {
        board()->fields = "|FS:0," + speed + "|Ov:100,100,100|A:S";
        if (!QTest::qWaitFor(
                [&] { return m_bench->cncStatus()->spindleSpeed() == speed.toDouble(); }, 5000))
            return qQNaN();
        const double before = mill->spinAngle();
        mill->spinFor(seconds);
        return mill->spinAngle() - before;
    };
    // 100 turns a minute are 600 degrees a second, so 0.016 s makes 9.6, negative for clockwise.
    // At 1000 the same step would be 96, which the limit cuts to 10.
    QVERIFY(std::abs(spinStep("100", 0.016) - -9.6) < 1e-9);
    // At most 10 degrees a tick.
    QVERIFY(std::abs(spinStep("1000", 0.016) - -10.0) < 1e-9);
    // Without a node the spindle reaches 24000 at most; with one, its maximum.
    QVERIFY(std::abs(spinStep("30000", 0.00005) - -7.2) < 1e-9);
    // The step of 0.00005 s keeps the tick limit out of the way: 30000 would give 9, the limit of
    // 24000 gives 144000 * 0.00005 = 7.2. With the node's maximum of 1000 it is 6000 * 0.00005 =
    // 0.3.
    m_bench->activateNode(Tool::Milling, 0, 1000);
    QCOMPARE(tool(), mill);
    QVERIFY(std::abs(spinStep("30000", 0.00005) - -0.3) < 1e-9);
    // The body and the cross turn, in place.
    COMPARE_POINT(vertexlists::mapped(mill->body()->modelMatrix(), QVector3D(1, 0, 0)),
        QVector3D(float(std::cos(mill->spinAngle() * M_PI / 180)),
            float(std::sin(mill->spinAngle() * M_PI / 180)), 0));
    COMPARE_POINT(vertexlists::mapped(mill->cross()->modelMatrix(), QVector3D(1, 0, 0)),
        vertexlists::mapped(mill->body()->modelMatrix(), QVector3D(1, 0, 0)));

    // Stopped, the ticks stop.
    board()->fields = "|FS:0,1000|Ov:100,100,100";
    // The report still carries a speed of 1000. What stops the timer is the missing A:S, not the
    // speed.
    QTRY_VERIFY(!mill->isSpinTimerActive());
    QVERIFY(!mill->isWorking());
}

void TestMainToolDrawer::emptyDrawerIsABlackPlus()
{
    QVERIFY(start({ "$32=7" }));
    QVERIFY(moveTo("4.000,5.000,6.000"));
    ToolDrawer *empty = tool();
    QVERIFY(qobject_cast<ToolEmptyDrawer *>(empty));
    empty->body()->updateData();
    QVERIFY(empty->body()->lines.isEmpty());
    empty->cross()->updateData();
    // Four arms of length 3, each a pair of points from the tip to the centre.
    COMPARE_POSITIONS(empty->cross()->lines,
        { QVector3D(3, 0, 0), QVector3D(), QVector3D(0, 3, 0), QVector3D(), QVector3D(-3, 0, 0),
            QVector3D(), QVector3D(0, -3, 0), QVector3D() });
    for (const VertexData &vertex : empty->cross()->lines)
        QCOMPARE(vertex.color, QVector3D(0, 0, 0));
    COMPARE_POINT(placed(empty->cross()), QVector3D(4, 5, 0));
}

void TestMainToolDrawer::latheProgramRunTakesTheChuck()
{
    QVERIFY(start({ "$32=2" }, "|FS:0,100|Ov:100,100,100|A:S"));
    auto *lathe = qobject_cast<ToolLatheDrawer *>(tool());
    QVERIFY(lathe);
    // Spinning means that the spindle, and not a rotary axis or a program, turns the chuck. The
    // timer is a separate matter: it is waited for, since it needs the reported working state.
    QVERIFY(lathe->isSpinning());
    QTRY_VERIFY(lathe->isSpinTimerActive());

    GCodeProgram program;
    support::loadGantryProgram(&program, "G1 X1\nG1 X2");
    auto *drawer = new LatheDrawerStandIn(&program);
    // Piece 0 has the factor 1, so the angle value is 30.
    drawer->geometry.setAngleValueScaled(0, 30);
    // Another kind of drawer is not followed; the lathe program's is.
    ProgramDrawer plain(&program);
    m_drawer->setProgramDrawable(&plain);
    m_drawer->setProgramDrawable(drawer);
    QVERIFY(lathe->isSpinning());

    // The board holds the program's lines until the test answers them.
    QList<support::FakeController::Line> held;
    // With immediate answers the short program could be over before the state in the middle of the
    // run is checked.
    board()->peer.setResponder(
        [&held](const support::FakeController::Line &line) { held << line; });
    program.start(new ControllerExecutionContext(m_bench->cnc()));
    QTRY_VERIFY(!lathe->isSpinning());
    QVERIFY(!lathe->isSpinTimerActive());
    // At the next position the chuck shows the program's angle.
    m_drawer->setToolPosition(Vector6D(1, 0, -2, 0, 0, 0));
    QCOMPARE(lathe->spinAngle(), 30.0);
    // Turned by 30 degrees, (20, 0, 0) goes to 20 * cos 30 = 17.32 and 20 * sin 30 = 10. There is
    // no shift in it, so the tool position does not move the chuck.
    COMPARE_POINT(vertexlists::mapped(lathe->chuck()->modelMatrix(), QVector3D(20, 0, 0)),
        QVector3D(float(20 * std::cos(M_PI / 6)), 10, 0));

    // The run's end gives the chuck back to the spindle.
    QSignalSpy done(program.signals(), &ExecutableSignals::done);
    // Both lines arrive before either is answered, so the program sends ahead. Answering at once
    // would leave the second line without a reply.
    QTRY_COMPARE(held.size(), 2);
    for (const support::FakeController::Line &line : qAsConst(held))
        board()->peer.reply(line, "ok");
    QVERIFY(done.wait(support::waitBoundMs));
    QVERIFY(lathe->isSpinning());
    QVERIFY(lathe->isSpinTimerActive());
}

QTEST_MAIN(TestMainToolDrawer)
#include "tst_maintooldrawer.moc"
