/*
 * Runs the renderer on real GL surfaces of both widget kinds and checks the pixels of a frame,
 * when frames are scheduled and what reaches the screen. Most tests start from stillSurface(),
 * which hands over a surface with its first frames painted and none scheduled; they note
 * frameCount(), make a change and wait for the count to move. Pixels come either from the probe's
 * copy of the framebuffer or from a grab of the window. The renderer is declared before the widget
 * in each test, so the surface is destroyed while its renderer still exists.
 */
#include "support/waitbound.h"
#include "util/postable.h"
#include "visualiser/render/glwidgets.h"
#include "visualiser/render/renderer.h"
#include "visualiser/scene/shaderdrawable.h"

#include "glsurfacetest.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QGLWidget>
#include <QOpenGLContext>
#include <QOpenGLFunctions>
#include <QScreen>
#include <QSignalSpy>
#include <QtTest>

#include <functional>
#include <memory>

#include <sys/resource.h>

namespace {

// Filled only while collectOpenGLLines() is installed, which drawsScene() does around the first
// show.
QStringList openGLLines;
QtMessageHandler previousHandler = nullptr;

// Passes on each message, the collected ones too, so the test log loses nothing.
void collectOpenGLLines(QtMsgType type, const QMessageLogContext &context, const QString &text)
{
    if (text.startsWith(QLatin1String("[opengl] ")))
        openGLLines << text;
    previousHandler(type, context, text);
}

// What data holds depends on the type: the quad's triangles carry texture coordinates in its y and
// z, the dash its start point.
VertexData vertex(float x, float y, const QVector3D &color, VertexData::Type type,
    const QVector3D &data = QVector3D())
{
    return VertexData { QVector3D(x, y, 0), color, data, float(type) };
}

const QColor background(40, 40, 40);
const QColor dashColor(255, 255, 255);
// The two halves of the quad's texture. They differ in green and blue, so a mirrored image fails
// the colour checks.
const QColor leftOfImage(255, 255, 0);
const QColor rightOfImage(255, 0, 255);

// A 200 x 200 surface of the renderer, shown, painting at most fps frames a
// second, and still: its first frames are painted and no other is on its way.
std::unique_ptr<QWidget> stillSurface(bool deprecated, Renderer &renderer, int fps)
{
    std::unique_ptr<QWidget> widget = makeSurface(deprecated, &renderer);
    renderer.setWidget(widget.get());
    widget->resize(200, 200);
    renderer.setFps(fps);
    widget->show();
    // A null result stands for failure, because QVERIFY cannot return from a function with a
    // result; callers check the pointer.
    if (!QTest::qWaitForWindowExposed(widget.get()))
        return nullptr;
    renderer.setUpdatesEnabled(true);
    QElapsedTimer waited;
    waited.start();
    // One painted frame is not enough: another may be scheduled, and it would upset the exact
    // counts that callers take from here.
    while ((renderer.frameCount() == 0 || renderer.isFrameScheduled())
        && waited.elapsed() < support::waitBoundMs)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    // The loop also ends when the time is up, so the state is checked again.
    if (renderer.frameCount() == 0 || renderer.isFrameScheduled())
        return nullptr;
    return widget;
}

// Sees whether the frame smooths its lines.
class SmoothingProbe : public ProbeDrawable
{
public:
    int draw(QOpenGLShaderProgram *, double) override
    {
        // Read inside the frame, while its context is current and its line state is set.
        smoothed = QOpenGLContext::currentContext()->functions()->glIsEnabled(GL_LINE_SMOOTH);
        return 0;
    }

    // Holds the answer of the latest frame only.
    bool smoothed = false;
};

} // namespace

class TestGlSurface : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void paintBeforeInitializeDrawsNothing();
    void drawsScene_data();
    void drawsScene();
    void framesOnlyOnChange_data();
    void framesOnlyOnChange();
    void frameWaitsForTheRepliesOfItsTurn();
    void streamingFramesDrawPlainLines_data();
    void streamingFramesDrawPlainLines();
    void streamingFramesReachTheScreenWhole_data();
    void streamingFramesReachTheScreenWhole();
    void surfaceClosedWithAFrameUnshown();
    void rasteriserThreadsYieldToTheStation();
};

void TestGlSurface::paintBeforeInitializeDrawsNothing()
{
    Renderer renderer;
    QWidget widget;
    renderer.setWidget(&widget);
    // No GL context was ever made for this plain widget, so the call has to return without
    // drawing.
    renderer.paintGL();
    QVERIFY(!renderer.isInitialized());
    QCOMPARE(renderer.vertexCount(), 0);
}

void TestGlSurface::drawsScene_data() { addSurfaceRows(); }

void TestGlSurface::drawsScene()
{
    QFETCH(bool, deprecated);

    Renderer renderer;
    renderer.setBackgroundColor(background);

    // It gets no initializer and draws its built-in axes: six vertices, red along x and green
    // along y.
    ShaderDrawable axes;
    axes.setLineWidth(3);

    ShaderDrawable quad;
    QImage image(64, 64, QImage::Format_RGB888);
    image.fill(leftOfImage);
    for (int y = 0; y < 64; ++y) {
        for (int x = 32; x < 64; ++x)
            image.setPixelColor(x, y, rightOfImage);
    }
    // The texture needs the context, which the initializer runs in.
    quad.setInitializer([&quad, &image](Vertexes &vertexes) {
        quad.setTexture(image);
        const QVector3D white(1, 1, 1);
        // s runs from 0 at x = -45 to 1 at x = -15, so the seam in the image lands at x = -30,
        // between the two points sampled below.
        const auto corner = [&](float x, float y, float s, float t) {
            return vertex(x, y, white, VertexData::Triangle, QVector3D(0, s, t));
        };
        vertexes.triangles = { corner(-45, 15, 0, 0), corner(-15, 15, 1, 0), corner(-15, 45, 1, 1),
            corner(-45, 15, 0, 0), corner(-15, 45, 1, 1), corner(-45, 45, 0, 1) };
    });

    ShaderDrawable dash;
    dash.setLineWidth(3);
    dash.setInitializer([](Vertexes &vertexes) {
        const QVector3D start(-40, -30, 0);
        const QVector3D white(1, 1, 1);
        // Both ends carry the same start point, so the value does not change along the line.
        vertexes.lines = { vertex(-40, -30, white, VertexData::Dash, start),
            vertex(40, -30, white, VertexData::Dash, start) };
    });

    // Hidden: builds its data anyway, so showing it later needs no rebuild.
    ShaderDrawable hidden;
    int builds = 0;
    hidden.setInitializer([&builds](Vertexes &) { ++builds; });
    hidden.setVisible(false);
    // Kept at a constant size on screen: the view scale is 100 units.
    ShaderDrawable marker;
    marker.setSizeRelative(true);
    marker.setRelativeFactor(0.5);
    // Adds no vertices, so the total checked below leaves the marker out.
    marker.setInitializer([](Vertexes &) {});

    FramebufferProbe probe;
    renderer.addDrawable(&hidden);
    renderer.addDrawable(&marker);
    renderer.addDrawable(&axes);
    renderer.addDrawable(&quad);
    renderer.addDrawable(&dash);
    renderer.addDrawable(&probe);

    const std::unique_ptr<QWidget> widget = makeSurface(deprecated, &renderer);
    renderer.setWidget(widget.get());
    QSignalSpy resized(&renderer, &Renderer::resizedGL);
    widget->resize(200, 200);
    // pixelOf() takes only x and y, so the sampled pixels hold for this camera and the 200 x 200
    // size; change either and the scene moves away from them.
    renderer.setAngles(0, 0);
    renderer.fitDrawable(nullptr);

    openGLLines.clear();
    previousHandler = qInstallMessageHandler(collectOpenGLLines);
    widget->show();
    QVERIFY(QTest::qWaitForWindowExposed(widget.get()));
    QTRY_VERIFY(renderer.isInitialized());
    qInstallMessageHandler(previousHandler);
    // The count is exact: one more line with the prefix, or one logged twice, fails here.
    QCOMPARE(openGLLines.size(), 7);
    QTRY_VERIFY(!resized.isEmpty());
    QCOMPARE(renderer.width(), 200);

    // This test does not call setUpdatesEnabled(), so it asks the widget itself for a paint.
    widget->update();
    QTRY_VERIFY(!probe.frame.isNull());
    // Six vertices of the axes, six of the quad's two triangles and two of the dash.
    QTRY_COMPARE(renderer.vertexCount(), 6 + 6 + 2);
    const QImage frame = probe.frame;
    QCOMPARE(builds, 1);
    // Half of the 100 units of the view scale.
    QVERIFY2(qAbs(marker.scale() - 50) < 0.01, qPrintable(QString::number(marker.scale())));
    QCOMPARE(frame.size(), QSize(200, 200));

    QCOMPARE(frame.pixelColor(2, 2), background);
    const QPoint onX = pixelOf(7, 0);
    QVERIFY2(
        colourNear(frame, onX.x(), onX.y(), Qt::red), qPrintable(frame.pixelColor(onX).name()));
    const QPoint onY = pixelOf(0, 7);
    QVERIFY2(
        colourNear(frame, onY.x(), onY.y(), Qt::green), qPrintable(frame.pixelColor(onY).name()));

    const QPoint leftHalf = pixelOf(-37, 30);
    const QPoint rightHalf = pixelOf(-23, 30);
    QVERIFY2(near(frame.pixelColor(leftHalf), leftOfImage),
        qPrintable(frame.pixelColor(leftHalf).name()));
    QVERIFY2(near(frame.pixelColor(rightHalf), rightOfImage),
        qPrintable(frame.pixelColor(rightHalf).name()));

    // Along the dash: runs of colour and of background, each about 6 pixels.
    const int row = pixelOf(0, -30).y();
    QVector<int> runs;
    bool lit = colourNear(frame, 30, row, dashColor);
    int length = 0;
    // A run is stored when the colour flips: on, on, off, off, off, on stores 2 and then 3.
    for (int x = 30; x < 170; ++x) {
        const bool here = colourNear(frame, x, row, dashColor);
        if (here == lit) {
            ++length;
            continue;
        }
        runs << length;
        lit = here;
        length = 1;
    }
    // The first run may have begun before x = 30, so its length proves nothing. The one still open
    // at x = 169 was never stored.
    runs.removeFirst();
    // 140 pixels in runs of about 6 give some 23, so 10 leaves room while a solid line still
    // fails.
    QVERIFY2(runs.size() >= 10, qPrintable(QString::number(runs.size())));
    for (int run : qAsConst(runs))
        QVERIFY2(run >= 3 && run <= 9, qPrintable(QString::number(run)));
}

void TestGlSurface::framesOnlyOnChange_data() { addSurfaceRows(); }

void TestGlSurface::framesOnlyOnChange()
{
    QFETCH(bool, deprecated);

    Renderer renderer;
    ShaderDrawable axes;
    renderer.addDrawable(&axes);
    const std::unique_ptr<QWidget> widget = stillSurface(deprecated, renderer, 60);
    QVERIFY(widget);
    // The counts below are exact offsets from this one, so a spare frame at any step fails the
    // test.
    const int still = renderer.frameCount();
    // An unchanged scene: turns of the loop, and no frame.
    for (int i = 0; i < 20; ++i)
        QCoreApplication::processEvents();
    QVERIFY(!renderer.isFrameScheduled());
    QCOMPARE(renderer.frameCount(), still);

    // Changes before the frame share it.
    for (int i = 1; i <= 10; ++i)
        axes.setPosition(QVector3D(float(i), 0, 0));
    // Scheduled by the change itself, before the event loop has had a turn.
    QVERIFY(renderer.isFrameScheduled());
    QTRY_COMPARE(renderer.frameCount(), still + 1);
    QTRY_VERIFY(!renderer.isFrameScheduled());
    // The first comparison only shows that the count got here; this one, with nothing scheduled,
    // shows that no second frame followed.
    QCOMPARE(renderer.frameCount(), still + 1);

    // Hidden, a change waits for the view to be shown again.
    renderer.setUpdatesEnabled(false);
    axes.update();
    QVERIFY(!renderer.isFrameScheduled());
    // No new change is made: enabling updates must bring the frame for the one made while they
    // were off.
    renderer.setUpdatesEnabled(true);
    QTRY_COMPARE(renderer.frameCount(), still + 2);

    // The camera is a change too, and a still one is not.
    renderer.fitDrawable(nullptr);
    QTRY_COMPARE(renderer.frameCount(), still + 3);
    QTRY_VERIFY(!renderer.isFrameScheduled());
    QCOMPARE(renderer.frameCount(), still + 3);
}

void TestGlSurface::frameWaitsForTheRepliesOfItsTurn()
{
    Renderer renderer;
    ShaderDrawable axes;
    renderer.addDrawable(&axes);
    // At 1000 frames a second the rate limit holds a frame back by about a millisecond, so it
    // cannot be what keeps the frame behind the replies.
    const std::unique_ptr<QWidget> widget = stillSurface(false, renderer, 1000);
    QVERIFY(widget);
    const int before = renderer.frameCount();

    // Replies taken one a round, as the link takes them; each handler posts
    // a plain call too, which gives the event loop a turn between them.
    QObject link;
    // For each reply, the number of frames painted since the change when it ran.
    QList<int> framesSeen;
    std::function<void()> reply = [&] {
        framesSeen << renderer.frameCount() - before;
        postToThread(&link, [] {});
        if (framesSeen.size() < 3)
            postBatched(&link, reply);
    };
    // The change comes before the first reply is posted, so a frame is already wanted while the
    // replies run.
    axes.update();
    postBatched(&link, reply);
    QTRY_COMPARE(renderer.frameCount(), before + 1);
    // A frame let in after the first reply would make this 0, 1, 1.
    QCOMPARE(framesSeen, (QList<int> { 0, 0, 0 }));
}

void TestGlSurface::streamingFramesDrawPlainLines_data() { addSurfaceRows(); }

void TestGlSurface::streamingFramesDrawPlainLines()
{
    QFETCH(bool, deprecated);

    Renderer renderer;
    renderer.setAntialiasing(true);
    // Multisampling is off so that smoothing shows as GL_LINE_SMOOTH, the one state the probe
    // reads.
    renderer.setMsaa(false);
    SmoothingProbe probe;
    renderer.addDrawable(&probe);
    const std::unique_ptr<QWidget> widget = stillSurface(deprecated, renderer, 60);
    QVERIFY(widget);
    QVERIFY(probe.smoothed);

    // While a job streams, frames come one after another: plain lines.
    renderer.setStreaming(true);
    const int before = renderer.frameCount();
    // The scene has not changed, so the frame has to be asked for.
    renderer.requestFrame();
    QTRY_VERIFY(renderer.frameCount() > before);
    QVERIFY(!probe.smoothed);

    // The job ended and the scene is still: smoothed again, once.
    renderer.setStreaming(false);
    // Nothing requests a frame here: the end of streaming must bring the smoothed one itself.
    QTRY_VERIFY(probe.smoothed);
    QTRY_VERIFY(!renderer.isFrameScheduled());
}

void TestGlSurface::streamingFramesReachTheScreenWhole_data() { addSurfaceRows(); }

// What the window system shows of the surface as each frame is counted: a
// frame shown once drawn must be whole by then, also the first after the
// surface was resized.
void TestGlSurface::streamingFramesReachTheScreenWhole()
{
    QFETCH(bool, deprecated);

    Renderer renderer;
    renderer.setBackgroundColor(background);
    const std::unique_ptr<QWidget> widget = stillSurface(deprecated, renderer, 60);
    QVERIFY(widget);
    renderer.setStreaming(true);
    // Grabs from the window system, not the framebuffer, so a frame that was drawn but not yet
    // shown is caught.
    const auto onScreen
        = [&widget] { return widget->screen()->grabWindow(widget->winId()).toImage(); };
    // Each colour is strong in another channel, so the frame before cannot pass for the new one.
    const QColor colours[] = { QColor(200, 30, 30), QColor(30, 200, 30), QColor(30, 30, 200) };
    for (const QColor &colour : colours) {
        const int before = renderer.frameCount();
        renderer.setBackgroundColor(colour);
        QTRY_VERIFY(renderer.frameCount() > before);
        // Grabbed without a further wait, since a counted frame must already be on the screen.
        const QImage shown = onScreen();
        QVERIFY2(near(shown.pixelColor(shown.width() / 2, shown.height() / 2), colour),
            qPrintable(colour.name()));
    }

    // Resized while streaming: the frames after it fill the new size.
    QSignalSpy resized(&renderer, &Renderer::resizedGL);
    widget->resize(260, 150);
    QTRY_VERIFY(!resized.isEmpty());
    // Taken after the resize has arrived, so the frame waited for is one painted at the new size.
    const int before = renderer.frameCount();
    renderer.setBackgroundColor(background);
    QTRY_VERIFY(renderer.frameCount() > before);
    const QImage shown = onScreen();
    QCOMPARE(shown.size(), QSize(260, 150));
    QVERIFY(near(shown.pixelColor(2, 2), background));
    // Column 257 lies beyond the old width of 200, so a frame of the old size cannot cover it.
    QVERIFY(near(shown.pixelColor(257, 147), background));
    renderer.setStreaming(false);
}

// A surface closed while its frame waits to be shown: nothing waits on.
void TestGlSurface::surfaceClosedWithAFrameUnshown()
{
    Renderer renderer;
    std::unique_ptr<QWidget> widget = stillSurface(true, renderer, 60);
    QVERIFY(widget);
    renderer.setStreaming(true);
    const int before = renderer.frameCount();
    // Paints at once, without a turn of the event loop that could also show the frame.
    widget->repaint();
    // Frames count once shown, so an unchanged count means that this one is still waiting;
    // otherwise there is nothing to test.
    if (renderer.frameCount() != before)
        QSKIP("this GL shows its frames as they end");
    QVERIFY(renderer.isFrameScheduled());
    widget.reset();
    QTRY_VERIFY(!renderer.isFrameScheduled());
    // The pending frame is dropped, not counted as shown.
    QCOMPARE(renderer.frameCount(), before);
}

// A software rasteriser's threads draw on the processors the link needs.
void TestGlSurface::rasteriserThreadsYieldToTheStation()
{
    Renderer renderer;
    const std::unique_ptr<QWidget> widget = stillSurface(true, renderer, 60);
    QVERIFY(widget);
    // The renderer string can be read only with a context current. The cast holds because
    // stillSurface() was asked for the deprecated kind.
    qobject_cast<QGLWidget *>(widget.get())->makeCurrent();
    const auto *name = reinterpret_cast<const char *>(
        QOpenGLContext::currentContext()->functions()->glGetString(GL_RENDERER));
    if (!Renderer::isSoftwareRasterizer(QByteArray(name ? name : "")))
        QSKIP("the GL draws on a graphics processor");
    // Threads inherit niceness, so with a suite already at 10 or more the check below would prove
    // nothing.
    if (getpriority(PRIO_PROCESS, 0) >= 10)
        QSKIP("the suite runs at niceness 10 or more already");
    int rasterisers = 0;
    // Linux lists one directory a thread here, named by its id, and getpriority() takes such an id
    // for that thread alone.
    const QDir tasks(QStringLiteral("/proc/self/task"));
    for (const QString &task : tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile comm(tasks.filePath(task + QStringLiteral("/comm")));
        // A thread may end between the listing and the open; it is passed over like those with
        // other names.
        if (!comm.open(QIODevice::ReadOnly) || !comm.readLine().startsWith("llvmpipe-"))
            continue;
        ++rasterisers;
        QCOMPARE(getpriority(PRIO_PROCESS, id_t(task.toInt())), 10);
    }
    // With no such thread the loop compared nothing, so the test is skipped and not passed.
    if (rasterisers == 0)
        QSKIP("this rasteriser draws on the calling thread");
}

QTEST_MAIN(TestGlSurface)
#include "tst_glsurface.moc"
