#include "gcode/gcodemodel.h"
#include "visualiser/drawers/gcodedrawer.h"
#include "visualiser/render/glwidgets.h"
#include "visualiser/render/renderer.h"
#include "visualiser/scene/sceneview.h"

#include "glsurfacetest.h"

#include <QApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>
#include <QVBoxLayout>
#include <QWheelEvent>
#include <QtTest>

#include <limits>
#include <memory>

namespace {

const QColor background(40, 40, 40);
const QColor normal(0, 255, 0);
const QColor drawn(255, 0, 0);

// Records what each build or recolour asked to upload from the lists, and
// counts the frames that drew the path.
class ObservedDrawer : public GcodeDrawer
{
public:
    bool updateData() override
    {
        const bool upload = GcodeDrawer::updateData();
        uploads << upload;
        return upload;
    }
    int draw(QOpenGLShaderProgram *program, double scale) override
    {
        ++draws;
        return GcodeDrawer::draw(program, scale);
    }

    QVector<bool> uploads;
    int draws = 0;
};

// Paints a square of its colour over the scene, as the status texts are.
class OverlayPatch : public ProbeDrawable
{
public:
    int draw(QOpenGLShaderProgram *, double) override { return 0; }
    void paint(QPainter *painter, const Matrix4x4 &, double) override
    {
        painter->fillRect(area, colour);
    }
    void setColour(const QColor &to)
    {
        colour = to;
        requestOverlayFrame();
    }

    const QRect area { 10, 10, 30, 30 };
    QColor colour { Qt::blue };
};

// A straight path from x = -40 to 40 in lines of 1, or of 1 / split (the
// first only places the start) on a shown 200 x 200 surface, looked at from
// above. With a vertex budget the drawer's frames may draw that many
// vertices, as a busy view's do.
struct PathOnSurface
{
    static constexpr int lineCount = 81;

    struct BudgetView : SceneView
    {
        BudgetView(Renderer *renderer, int budget)
            : renderer(renderer)
            , budget(budget)
        { }
        void requestFrame() override { renderer->requestFrame(); }
        int vertexBudget() const override { return budget; }
        Renderer *renderer;
        int budget;
    };

    PathOnSurface(bool deprecated, int budget, int split = 1)
        : view(&renderer, budget)
        , lines(1 + (lineCount - 1) * split)
    {
        geometry.lines().append(LineSegment(Vector3D(-41, 0, 0), Vector3D(-40, 0, 0)));
        for (int i = 1; i < lines; ++i) {
            const float x = -40.0f + float(i - 1) * 80.0f / float(lines - 1);
            const float next = -40.0f + float(i) * 80.0f / float(lines - 1);
            geometry.lines().append(LineSegment(Vector3D(x, 0, 0), Vector3D(next, 0, 0)));
        }
        geometry.info().setBounds(Bounds::fromPoints(Vector3D(-40, 0, 0), Vector3D(40, 0, 0)));
        geometry.lineFlags().build(lines);
        renderer.setBackgroundColor(background);
        drawer.setLineWidth(3);
        drawer.setColorNormal(normal);
        drawer.setColorDrawn(drawn);
        drawer.setGeometry(&geometry);
        renderer.addDrawable(&drawer);
        renderer.addDrawable(&probe);
        if (budget >= 0)
            drawer.setView(&view);
        widget = makeSurface(deprecated, &renderer);
        renderer.setWidget(widget.get());
        widget->resize(200, 200);
        renderer.setAngles(0, 0);
        renderer.fitDrawable(nullptr);
        widget->show();
    }
    // The left half executed, recoloured at the next frames.
    void executeLeftHalf()
    {
        for (int i = 1; i <= 40; ++i)
            geometry.lineFlags().setExecuted(i, true);
        drawer.markChanged(1, 41);
        renderer.setUpdatesEnabled(true);
        renderer.setFps(30);
    }

    GCodeGeometry geometry;
    Renderer renderer;
    BudgetView view;
    const int lines;
    ObservedDrawer drawer;
    FramebufferProbe probe;
    std::unique_ptr<QWidget> widget;
};

} // namespace

class TestGcodeDrawerGl : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void executedHalfTurnsDrawnInPlace_data();
    void executedHalfTurnsDrawnInPlace();
    void thinnedFrameKeepsShapeAndColours_data();
    void thinnedFrameKeepsShapeAndColours();
    void longPathDrawnWholeInBatches();
    void thinnedListsFollowTheBudget_data();
    void thinnedListsFollowTheBudget();
    void overlayChangeDrawsNoPath_data();
    void overlayChangeDrawsNoPath();
    void overlayChangeOnLaidOutSurface_data();
    void overlayChangeOnLaidOutSurface();
    void cameraChangeOverTheKeptScene_data();
    void cameraChangeOverTheKeptScene();
};

void TestGcodeDrawerGl::executedHalfTurnsDrawnInPlace_data() { addSurfaceRows(); }

void TestGcodeDrawerGl::executedHalfTurnsDrawnInPlace()
{
    QFETCH(bool, deprecated);

    PathOnSurface scene(deprecated, -1);
    constexpr int lineCount = PathOnSurface::lineCount;
    Renderer &renderer = scene.renderer;
    ObservedDrawer &drawer = scene.drawer;
    FramebufferProbe &probe = scene.probe;
    QVERIFY(QTest::qWaitForWindowExposed(scene.widget.get()));
    QTRY_VERIFY(!probe.frame.isNull());
    QTRY_COMPARE(renderer.vertexCount(), 2 * (lineCount - 1) + 2);

    const QPoint left = pixelOf(-20.5f, 0);
    const QPoint right = pixelOf(20.5f, 0);
    QVERIFY(colourNear(probe.frame, left.x(), left.y(), normal));
    QVERIFY(colourNear(probe.frame, right.x(), right.y(), normal));
    // Built straight into the GL buffer: the lists keep nothing.
    QCOMPARE(drawer.uploads, QVector<bool> { false });
    QVERIFY(drawer.lines.isEmpty());
    QCOMPARE(drawer.drawnLineCount(), 2 * (lineCount - 1));

    // The left half is executed.
    scene.executeLeftHalf();
    QTRY_VERIFY(colourNear(probe.frame, left.x(), left.y(), drawn));
    const QImage frame = probe.frame;
    QVERIFY2(
        !colourNear(frame, left.x(), left.y(), normal), qPrintable(frame.pixelColor(left).name()));
    QVERIFY2(colourNear(frame, right.x(), right.y(), normal),
        qPrintable(frame.pixelColor(right).name()));
    QVERIFY(!colourNear(frame, right.x(), right.y(), drawn));
    // The recolour wrote colours in place: nothing went up from the lists.
    QCOMPARE(drawer.uploads, (QVector<bool> { false, false }));
    QVERIFY(drawer.pendingRanges().isEmpty());

    // Lines from x = 20 on, a range that starts inside the joined path: the
    // line before it, which shares its first vertex, keeps its colour.
    for (int i = 61; i < lineCount; ++i)
        scene.geometry.lineFlags().setExecuted(i, true);
    drawer.markChanged(61, lineCount);
    QTRY_VERIFY(colourNear(probe.frame, right.x(), right.y(), drawn));
    const QPoint before = pixelOf(18.5f, 0);
    QVERIFY2(!colourNear(probe.frame, before.x(), before.y(), drawn),
        qPrintable(probe.frame.pixelColor(before).name()));
    QVERIFY(colourNear(probe.frame, before.x(), before.y(), normal));
}

void TestGcodeDrawerGl::thinnedFrameKeepsShapeAndColours_data() { addSurfaceRows(); }

void TestGcodeDrawerGl::thinnedFrameKeepsShapeAndColours()
{
    QFETCH(bool, deprecated);

    // The same straight path, drawn by a view that allows 20 vertices a frame.
    PathOnSurface scene(deprecated, 20);
    constexpr int lineCount = PathOnSurface::lineCount;
    Renderer &renderer = scene.renderer;
    ObservedDrawer &drawer = scene.drawer;
    FramebufferProbe &probe = scene.probe;
    QVERIFY(QTest::qWaitForWindowExposed(scene.widget.get()));
    // Eighty segments in runs of eight: ten lines, and the two markers.
    QTRY_COMPARE(renderer.vertexCount(), 20 + 2);
    QCOMPARE(drawer.drawnLineCount(), 2 * (lineCount - 1));
    const QPoint left = pixelOf(-20.5f, 0);
    const QPoint right = pixelOf(20.5f, 0);
    QTRY_VERIFY(colourNear(probe.frame, left.x(), left.y(), normal));
    QVERIFY(colourNear(probe.frame, right.x(), right.y(), normal));

    // Recoloured in the buffer, the thinned lines show it too.
    scene.executeLeftHalf();
    QTRY_VERIFY(colourNear(probe.frame, left.x(), left.y(), drawn));
    QVERIFY(colourNear(probe.frame, right.x(), right.y(), normal));
    QCOMPARE(renderer.vertexCount(), 20 + 2);
    QCOMPARE(drawer.uploads, (QVector<bool> { false, false }));
}

void TestGcodeDrawerGl::longPathDrawnWholeInBatches()
{
    // Half as many segments again as one draw call takes: the path goes in
    // two batches, and the second, from x = 13.3 on, is drawn and
    // recoloured too.
    const int split = GcodeDrawer::MaxBatchSegments * 3 / 2 / 80;
    // A view that never asks for a thinned path.
    PathOnSurface scene(false, std::numeric_limits<int>::max(), split);
    const int segments = scene.lines - 1;
    QVERIFY(segments > GcodeDrawer::MaxBatchSegments);
    Renderer &renderer = scene.renderer;
    FramebufferProbe &probe = scene.probe;
    QVERIFY(QTest::qWaitForWindowExposed(scene.widget.get()));
    QTRY_COMPARE(renderer.vertexCount(), 2 * segments + 2);
    const QPoint left = pixelOf(-38.5f, 0);
    const QPoint right = pixelOf(30.5f, 0);
    QTRY_VERIFY(colourNear(probe.frame, left.x(), left.y(), normal));
    QVERIFY(colourNear(probe.frame, right.x(), right.y(), normal));

    // The last ten units executed: more lines than a busy frame recolours,
    // so two frames recolour them, the nearer part first.
    const int executed = scene.lines - 10 * split;
    QVERIFY(10 * split > GcodeDrawer::MaxBusyRecolouredLines);
    QVERIFY(10 * split <= 2 * GcodeDrawer::MaxBusyRecolouredLines);
    for (int i = executed; i < scene.lines; ++i)
        scene.geometry.lineFlags().setExecuted(i, true);
    scene.drawer.markChanged(executed, scene.lines);
    renderer.setUpdatesEnabled(true);
    const QPoint end = pixelOf(38.5f, 0);
    QTRY_VERIFY(colourNear(probe.frame, end.x(), end.y(), drawn));
    QVERIFY(colourNear(probe.frame, right.x(), right.y(), drawn));
    QVERIFY(colourNear(probe.frame, left.x(), left.y(), normal));
    QCOMPARE(renderer.vertexCount(), 2 * segments + 2);
    QVERIFY(scene.drawer.pendingRanges().isEmpty());
    QCOMPARE(scene.drawer.uploads, (QVector<bool> { false, false, false }));
}

void TestGcodeDrawerGl::thinnedListsFollowTheBudget_data() { addSurfaceRows(); }

void TestGcodeDrawerGl::thinnedListsFollowTheBudget()
{
    QFETCH(bool, deprecated);

    PathOnSurface scene(deprecated, 20);
    Renderer &renderer = scene.renderer;
    ObservedDrawer &drawer = scene.drawer;
    QVERIFY(QTest::qWaitForWindowExposed(scene.widget.get()));
    QTRY_COMPARE(renderer.vertexCount(), 20 + 2);
    renderer.setUpdatesEnabled(true);
    // The vertices the next frame draws, with this budget.
    const auto drawnWith = [&](int budget) {
        if (!QTest::qWaitFor([&] { return !renderer.isFrameScheduled(); }))
            return -1;
        scene.view.budget = budget;
        const int before = renderer.frameCount();
        renderer.requestFrame();
        return QTest::qWaitFor([&] { return renderer.frameCount() > before; })
            ? renderer.vertexCount()
            : -1;
    };

    // A budget that wavers between two factors draws each one's own list.
    QCOMPARE(drawnWith(40), 40 + 2);
    QCOMPARE(drawnWith(20), 20 + 2);
    QCOMPARE(drawnWith(40), 40 + 2);

    // Other segments: the lists of the last build are not drawn again.
    drawer.setSimplify(true);
    drawer.setSimplifyPrecision(3.5);
    drawer.updateIfChanged();
    const int drawn = drawnWith(20);
    const int expected = 2 * drawer.thinnedSegments(drawer.thinningFor(20)).size() + 2;
    QVERIFY2(expected != 20 + 2 && expected != 40 + 2, qPrintable(QString::number(expected)));
    QCOMPARE(drawn, expected);
    QCOMPARE(drawnWith(40), 2 * drawer.thinnedSegments(drawer.thinningFor(40)).size() + 2);
}

void TestGcodeDrawerGl::overlayChangeDrawsNoPath_data() { addSurfaceRows(); }

// A change of what is painted over the path only: the frame shows the path as
// the last frame drew it, and looks as a frame that drew it again.
void TestGcodeDrawerGl::overlayChangeDrawsNoPath()
{
    QFETCH(bool, deprecated);

    PathOnSurface scene(deprecated, -1);
    OverlayPatch patch;
    Renderer &renderer = scene.renderer;
    ObservedDrawer &drawer = scene.drawer;
    renderer.addDrawable(&patch);
    renderer.setUpdatesEnabled(true);
    renderer.setFps(30);
    QVERIFY(QTest::qWaitForWindowExposed(scene.widget.get()));
    QTRY_VERIFY(renderer.frameCount() > 0 && !renderer.isFrameScheduled());
    QCOMPARE(renderer.vertexCount(), 2 * (PathOnSurface::lineCount - 1) + 2);
    QWidget *widget = scene.widget.get();
    const auto onScreen
        = [widget] { return widget->screen()->grabWindow(widget->winId()).toImage(); };
    const QPoint inPatch = patch.area.center();
    const QPoint left = pixelOf(-20.5f, 0);

    int frames = renderer.frameCount();
    int draws = drawer.draws;
    patch.setColour(Qt::red);
    QTRY_COMPARE(renderer.frameCount(), frames + 1);
    QTRY_VERIFY(!renderer.isFrameScheduled());
    QCOMPARE(renderer.frameCount(), frames + 1);
    QCOMPARE(drawer.draws, draws);
    const QImage overlaid = onScreen();
    QCOMPARE(overlaid.pixelColor(inPatch), QColor(Qt::red));
    QVERIFY(colourNear(overlaid, left.x(), left.y(), normal));

    // The same scene drawn again, under the same patch.
    renderer.requestFrame();
    QTRY_COMPARE(renderer.frameCount(), frames + 2);
    QCOMPARE(drawer.draws, draws + 1);
    QCOMPARE(onScreen(), overlaid);

    // The path and the patch changed: the path is drawn, once its new
    // colours are taken.
    draws = drawer.draws;
    scene.executeLeftHalf();
    patch.setColour(Qt::yellow);
    QTRY_VERIFY(drawer.draws > draws);
    QTRY_VERIFY(!renderer.isFrameScheduled());
    const QImage changed = onScreen();
    QCOMPARE(changed.pixelColor(inPatch), QColor(Qt::yellow));
    QVERIFY(colourNear(changed, left.x(), left.y(), drawn));
}

void TestGcodeDrawerGl::overlayChangeOnLaidOutSurface_data() { addSurfaceRows(); }

// A surface made at a child's first size and laid out when its window shows,
// as the station's view is: its first frame may go to buffers of the first
// size, and a change of the overlay only must not show that frame again.
void TestGcodeDrawerGl::overlayChangeOnLaidOutSurface()
{
    QFETCH(bool, deprecated);

    Renderer renderer;
    renderer.setBackgroundColor(background);
    OverlayPatch patch;
    renderer.addDrawable(&patch);
    renderer.setUpdatesEnabled(true);
    renderer.setFps(30);
    QWidget window;
    auto *layout = new QVBoxLayout(&window);
    layout->setContentsMargins(0, 0, 0, 0);
    window.resize(200, 200);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    // Made in the shown window, as the view is once the station is set up.
    QWidget *surface = deprecated ? static_cast<QWidget *>(new GLWidget(&renderer, &window))
                                  : new OpenGLWidget(&renderer, &window);
    renderer.setWidget(surface);
    layout->addWidget(surface);
    QTRY_VERIFY(renderer.frameCount() > 0 && !renderer.isFrameScheduled());
    QCOMPARE(surface->size(), QSize(200, 200));

    const int frames = renderer.frameCount();
    patch.setColour(Qt::red);
    QTRY_VERIFY(renderer.frameCount() > frames && !renderer.isFrameScheduled());
    const QImage shown = window.screen()->grabWindow(window.winId()).toImage();
    QCOMPARE(shown.pixelColor(patch.area.center()), QColor(Qt::red));
    for (const QPoint &corner : { QPoint(190, 10), QPoint(190, 190), QPoint(100, 100) })
        QCOMPARE(shown.pixelColor(corner), background);
}

void TestGcodeDrawerGl::cameraChangeOverTheKeptScene_data()
{
    QTest::addColumn<bool>("deprecated");
    QTest::addColumn<QString>("camera");
    for (const bool deprecated : { true, false }) {
        for (const char *camera : { "zoom", "rotate" }) {
            QTest::addRow("%s, %s", deprecated ? "QGLWidget" : "QOpenGLWidget", camera)
                << deprecated << QString::fromLatin1(camera);
        }
    }
}

// The operator zooms or turns the view, and the overlay changes in the same
// turn: the frame shows the scene from the new camera, pixel for pixel as a
// frame that draws the whole scene again, not the copy kept from the old one.
void TestGcodeDrawerGl::cameraChangeOverTheKeptScene()
{
    QFETCH(bool, deprecated);
    QFETCH(QString, camera);

    PathOnSurface scene(deprecated, -1);
    OverlayPatch patch;
    Renderer &renderer = scene.renderer;
    renderer.addDrawable(&patch);
    renderer.setUpdatesEnabled(true);
    renderer.setFps(30);
    QWidget *widget = scene.widget.get();
    QVERIFY(QTest::qWaitForWindowExposed(widget));
    QTRY_VERIFY(renderer.frameCount() > 0 && !renderer.isFrameScheduled());
    const auto onScreen
        = [widget] { return widget->screen()->grabWindow(widget->winId()).toImage(); };
    const auto framesDone = [&renderer](int before) {
        return QTest::qWaitFor(
            [&] { return renderer.frameCount() > before && !renderer.isFrameScheduled(); });
    };
    // An overlay-only frame: the scene is kept from here on.
    patch.setColour(Qt::red);
    QVERIFY(framesDone(renderer.frameCount()));
    const QImage before = onScreen();

    int frames = renderer.frameCount();
    const QPoint centre(100, 100);
    if (camera == QLatin1String("zoom")) {
        QWheelEvent wheel(centre, widget->mapToGlobal(centre), QPoint(), QPoint(0, 120),
            Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(widget, &wheel);
    } else {
        const QPoint to = centre + QPoint(60, 0);
        QMouseEvent press(QEvent::MouseButtonPress, centre, widget->mapToGlobal(centre),
            Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
        QMouseEvent move(QEvent::MouseMove, to, widget->mapToGlobal(to), Qt::NoButton,
            Qt::LeftButton, Qt::NoModifier);
        QMouseEvent release(QEvent::MouseButtonRelease, to, widget->mapToGlobal(to), Qt::LeftButton,
            Qt::NoButton, Qt::NoModifier);
        for (QMouseEvent *event : { &press, &move, &release })
            QApplication::sendEvent(widget, event);
    }
    patch.setColour(Qt::yellow);
    QVERIFY(framesDone(frames));
    const QImage changed = onScreen();
    QCOMPARE(changed.pixelColor(patch.area.center()), QColor(Qt::yellow));

    // The same camera, the scene drawn again whole.
    frames = renderer.frameCount();
    renderer.requestFrame();
    QVERIFY(framesDone(frames));
    const QImage whole = onScreen();
    const auto scenePart = [&patch](QImage image) {
        QPainter(&image).fillRect(patch.area, Qt::black);
        return image;
    };
    QVERIFY2(scenePart(whole) != scenePart(before), "the camera did not move");
    QCOMPARE(changed, whole);
}

QTEST_MAIN(TestGcodeDrawerGl)
#include "tst_gcodedrawergl.moc"
