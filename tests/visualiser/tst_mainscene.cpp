/*
 * Runs a MainScene against a fake controller and checks that it passes things on in both
 * directions: travel, work offset and settings down to its children, and the children's signals up
 * to its own. One bench serves all the tests, while start connects the board anew, waits until the
 * reported offset has arrived and then builds and sets up a fresh scene. Most checks find the
 * children by their index, so the drawing order is part of what the tests rely on.
 */
#include "services/controlbench.h"
#include "vertexlists.h"
#include "visualiser/drawers/machineboundsdrawer.h"
#include "visualiser/drawers/origindrawer.h"
#include "visualiser/mainscene/mainscene.h"
#include "visualiser/programs/programsdrawer.h"
#include "visualiser/programs/repeatgriddrawer.h"
#include "visualiser/scene/shaderdrawable.h"
#include "visualiser/tools/maintooldrawer.h"
#include "visualiser/tools/tooldrawer.h"

#include <QtTest>

#include <memory>

namespace {

// Gives null both for an index past the end and for a child of another type, so a plain QVERIFY on
// the result checks place and type together.
template <class T> T *childAt(MainScene &scene, int index)
{
    return qobject_cast<T *>(scene.children().value(index));
}

// $130 to $132 are the travels in X, Y and Z. The box built from them reaches from zero to the
// negative side: (-300, -200, -50).
const QList<QByteArray> travel300 { "$23=0", "$32=0", "$130=300.000", "$131=200.000",
    "$132=50.000" };

} // namespace

// The scene's children against the fake controller: their order, what they
// follow of the controller and what the scene passes on.
class TestMainScene : public QObject
{
    Q_OBJECT

    std::unique_ptr<ControlBench> m_bench;
    std::unique_ptr<MainScene> m_scene;

    ControlBoard *board() const { return m_bench->board.get(); }
    MainToolDrawer *tool() const { return childAt<MainToolDrawer>(*m_scene, 0); }
    MachineBoundsDrawer *box() const { return childAt<MachineBoundsDrawer>(*m_scene, 1); }
    OriginDrawer *origin() const { return childAt<OriginDrawer>(*m_scene, 2); }
    ProgramsDrawer *programs() const { return childAt<ProgramsDrawer>(*m_scene, 3); }
    RepeatGridDrawer *grid() const { return childAt<RepeatGridDrawer>(*m_scene, 4); }

    // Returns a bool because QVERIFY, which leaves by a plain return, does not compile here; the
    // callers wrap the call in QVERIFY. The settings go in before the scene exists, so its set-up
    // finds them ready.
    bool start(const QList<QByteArray> &settings, const QByteArray &fields)
    {
        if (!m_bench->connectBoard(settings))
            return false;
        board()->fields = fields;
        if (!board()->waitPolls(2))
            return false;
        // The work offset the reports carry is known before the set-up.
        const float offsetX = fields.contains("WCO:10") ? 10.0f : 0.0f;
        if (!QTest::qWaitFor(
                [this, offsetX] { return m_bench->cncStatus()->workOffset()[0] == offsetX; }, 5000))
            return false;
        m_scene = std::make_unique<MainScene>();
        m_bench->hand(m_scene.get());
        return true;
    }

private Q_SLOTS:
    void initTestCase()
    {
        m_bench = std::make_unique<ControlBench>();
        QVERIFY(m_bench->start());
    }
    void cleanupTestCase() { m_bench.reset(); }
    void cleanup() { m_scene.reset(); }

    void emptyBeforeSetUp();
    void childrenInDrawingOrder();
    void followsTravelAndWorkOffset();
    void focusEmitsEveryTime();
    void activeDrawableReachesOriginAndToolFirst();
    void passesTaskListIterations();
    void appliesTheBoundsColour();
};

void TestMainScene::emptyBeforeSetUp()
{
    MainScene scene;
    QVERIFY(scene.children().isEmpty());
    QCOMPARE(scene.draw(nullptr, 1), 0);
    QCOMPARE(scene.bounds(), Bounds::fromPoints(Vector3D(0, 0, 0), Vector3D(0, 0, 0)));
    // Nothing to apply to yet.
    scene.applySettings();
    // The programs drawer is handed out although the list of children is still empty, so it exists
    // from construction and joins the list at set-up.
    QSignalSpy focus(&scene, &MainScene::focusChanged);
    scene.focusPrograms();
    QCOMPARE(focus.size(), 1);
    QVERIFY(qobject_cast<ProgramsDrawer *>(focus.at(0).at(0).value<ADrawable *>()));
}

void TestMainScene::childrenInDrawingOrder()
{
    QVERIFY(start(travel300, "|Ov:100,100,100"));
    QCOMPARE(m_scene->children().size(), 5);
    QVERIFY(tool());
    QVERIFY(box());
    QVERIFY(origin());
    QVERIFY(programs());
    QVERIFY(grid());
    QCOMPARE(programs()->parent(), m_scene.get());
}

void TestMainScene::followsTravelAndWorkOffset()
{
    QVERIFY(start(travel300, "|WCO:10.000,20.000,5.000|Ov:100,100,100"));
    const Vector3D travel(-300, -200, -50);
    QCOMPARE(box()->size(), travel);
    QCOMPARE(tool()->toolDrawer()->machineBounds(), travel);
    // The box is placed in work coordinates, where machine zero lies at minus the work offset: 10,
    // 20, 5 puts it at -10, -20, -5.
    const QVector3D at = vertexlists::translation(box()->modelMatrix());
    QVERIFY2(vertexlists::near(at, QVector3D(-10, -20, -5)),
        qPrintable(QStringLiteral("%1 %2 %3").arg(at.x()).arg(at.y()).arg(at.z())));

    // The offset changes with no call from outside.
    board()->fields = "|WCO:1.000,2.000,3.000|Ov:100,100,100";
    QTRY_VERIFY(
        vertexlists::near(vertexlists::translation(box()->modelMatrix()), QVector3D(-1, -2, -3)));

    // A new travel reaches the box and the tool.
    QVERIFY(
        m_bench->connectBoard({ "$23=0", "$32=0", "$130=400.000", "$131=100.000", "$132=60.000" }));
    // The scene is neither rebuilt nor handed to the bench again, so the new travel has to reach
    // it by itself from the new connection.
    const Vector3D wider(-400, -100, -60);
    QTRY_COMPARE(box()->size(), wider);
    // No waiting here: once the box has the new travel, the tool must have it as well.
    QCOMPARE(tool()->toolDrawer()->machineBounds(), wider);
}

void TestMainScene::focusEmitsEveryTime()
{
    QVERIFY(start(travel300, "|Ov:100,100,100"));
    QSignalSpy focus(m_scene.get(), &MainScene::focusChanged);
    m_scene->focusPrograms();
    m_scene->focusPrograms();
    m_scene->focusMachineBounds();
    QCOMPARE(focus.size(), 3);
    QCOMPARE(focus.at(0).at(0).value<ADrawable *>(), programs());
    QCOMPARE(focus.at(1).at(0).value<ADrawable *>(), programs());
    QCOMPARE(focus.at(2).at(0).value<ADrawable *>(), box());
}

void TestMainScene::activeDrawableReachesOriginAndToolFirst()
{
    QVERIFY(start(travel300, "|Ov:100,100,100"));
    ShaderDrawable active;
    QObject *originSaw = nullptr;
    ADrawable *toolSaw = nullptr;
    int signals = 0;
    connect(
        m_scene.get(), &MainScene::activeProgramDrawableChanged, this, [&](ADrawable *drawable) {
            // The values are read inside the slot, because after the emit both would be set
            // whatever the order. If this comparison fails it leaves just the lambda; signals then
            // stays 0 and the test fails below.
            QCOMPARE(drawable, &active);
            originSaw = origin()->boundsSource();
            toolSaw = tool()->toolDrawer()->programDrawable();
            ++signals;
        });
    Q_EMIT programs()->activeDrawableChanged(&active);
    QCOMPARE(signals, 1);
    QCOMPARE(originSaw, &active);
    QCOMPARE(toolSaw, &active);

    // The tool position the programs report moves the tool.
    Q_EMIT programs()->toolPosChanged(Vector6D(1, 2, 3, 0, 0, 0));
    QCOMPARE(tool()->toolDrawer()->position(), Vector6D(1, 2, 3, 0, 0, 0));
}

void TestMainScene::passesTaskListIterations()
{
    QVERIFY(start(travel300, "|Ov:100,100,100"));
    QSignalSpy iterations(m_scene.get(), &MainScene::taskListIteration);
    Q_EMIT grid()->taskListIteration(2, 5);
    QCOMPARE(iterations.size(), 1);
    QCOMPARE(iterations.at(0).at(0).toInt(), 2);
    QCOMPARE(iterations.at(0).at(1).toInt(), 5);
}

void TestMainScene::appliesTheBoundsColour()
{
    QVERIFY(start(travel300, "|Ov:100,100,100"));
    QMap<QString, QString> colours = m_bench->settings.Colors.value();
    // As fractions of 255 the colour is 0x33 = 51 or 0.2, 0x66 = 102 or 0.4 and 0x99 = 153 or 0.6.
    colours.insert(QStringLiteral("Bounds"), QStringLiteral("#336699"));
    m_bench->settings.Colors.setValue(colours);
    m_scene->applySettings();
    // The origin is built by its settings.
    QVERIFY(!origin()->children().isEmpty());
    // Nothing is drawn in this test, so the vertices have to be built by hand before their colour
    // can be read.
    box()->updateData();
    QVERIFY(!box()->lines.isEmpty());
    QVERIFY(vertexlists::near(box()->lines.first().color, QVector3D(0.2f, 0.4f, 0.6f)));
}

QTEST_MAIN(TestMainScene)
#include "tst_mainscene.moc"
