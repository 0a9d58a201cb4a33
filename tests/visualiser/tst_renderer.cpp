/*
 * Checks the camera's numbers without a GL context: how a fit, a view angle, a frame rate and a
 * default format turn into distances, matrices and intervals. Every test works on a hidden widget
 * of 400 by 300 and a renderer tied to it, both made in init() and deleted in cleanup(). A test
 * acts on the renderer, or sends an event to the widget, and reads the result back through
 * getters. The functions ending in _data() supply rows that QtTest feeds one at a time to the test
 * of the same name.
 */
#include "boxdrawable.h"
#include "visualiser/render/renderer.h"

#include <QGLFormat>
#include <QSurfaceFormat>
#include <QWidget>
#include <QtTest>

#include <cmath>

namespace {

double pitchOf(const Renderer &renderer)
{
    // angles() fills both values through its parameters, so they need no start value here.
    double pitch, yaw;
    renderer.angles(pitch, yaw);
    return pitch;
}

double yawOf(const Renderer &renderer)
{
    double pitch, yaw;
    renderer.angles(pitch, yaw);
    return yaw;
}

} // namespace

// The camera without GL: the matrices are plain numbers.
class TestRenderer : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();

    void defaultFormat_data();
    void defaultFormat();
    void softwareRasterizers_data();
    void softwareRasterizers();
    void fpsSetsFrameInterval();
    void fitFramesBox();
    void fitOfNothing();
    void orthographicEmptyScene();
    void pitchIsKeptOffThePole();
    void standardViewsTurnTheShortWay_data();
    void standardViewsTurnTheShortWay();

private:
    QWidget *m_widget = nullptr;
    Renderer *m_renderer = nullptr;
};

void TestRenderer::init()
{
    m_widget = new QWidget;
    m_widget->resize(400, 300);
    m_renderer = new Renderer;
    m_renderer->setWidget(m_widget);
}

void TestRenderer::cleanup()
{
    // The renderer goes first, so the widget it was given still exists while its destructor runs.
    delete m_renderer;
    delete m_widget;
}

void TestRenderer::defaultFormat_data()
{
    QTest::addColumn<int>("swapInterval");
    QTest::addColumn<bool>("multisampled");
    QTest::newRow("vsync") << 1 << true;
    QTest::newRow("free running") << 0 << true;
    QTest::newRow("one sample a pixel") << 0 << false;
}

void TestRenderer::defaultFormat()
{
    QFETCH(int, swapInterval);
    QFETCH(bool, multisampled);
    // The defaults belong to the process and outlive a row, so a call has to overwrite what the
    // row before it set: the last row turns off the multisampling that the first two turned on.
    Renderer::setDefaultFormat(swapInterval, multisampled);
    QCOMPARE(QGLFormat::defaultFormat().swapInterval(), swapInterval);
    QCOMPARE(QGLFormat::defaultFormat().sampleBuffers(), multisampled);
    QCOMPARE(QSurfaceFormat::defaultFormat().swapInterval(), swapInterval);
    // QSurfaceFormat has no on/off flag for multisampling, so more than one sample counts as on.
    QCOMPARE(QSurfaceFormat::defaultFormat().samples() > 1, multisampled);
    if (multisampled) {
        QCOMPARE(QGLFormat::defaultFormat().samples(), 8);
        QCOMPARE(QSurfaceFormat::defaultFormat().samples(), 8);
    }
}

void TestRenderer::softwareRasterizers_data()
{
    QTest::addColumn<QByteArray>("renderer");
    QTest::addColumn<bool>("software");
    QTest::newRow("llvmpipe") << QByteArray("llvmpipe (LLVM 15.0.6, 256 bits)") << true;
    QTest::newRow("softpipe") << QByteArray("softpipe") << true;
    QTest::newRow("old Mesa") << QByteArray("Mesa X11 Software Rasterizer") << true;
    QTest::newRow("Windows without a driver") << QByteArray("GDI Generic") << true;
    QTest::newRow("Intel") << QByteArray("Mesa Intel(R) UHD Graphics 620 (KBL GT2)") << false;
    // This hardware name contains LLVM and the Intel one contains Mesa, so neither word alone may
    // mark a renderer as software.
    QTest::newRow("AMD") << QByteArray("AMD Radeon RX 6600 (navi23, LLVM 15.0.7)") << false;
    QTest::newRow("nothing") << QByteArray() << false;
}

void TestRenderer::softwareRasterizers()
{
    QFETCH(QByteArray, renderer);
    QFETCH(bool, software);
    QCOMPARE(Renderer::isSoftwareRasterizer(renderer), software);
}

void TestRenderer::fpsSetsFrameInterval()
{
    m_renderer->setFps(0);
    // Zero and negative rates are ignored. Here the interval stays at its starting value of -1,
    // and further down a zero rate leaves the 16 set before it.
    m_renderer->setFps(-5);
    QCOMPARE(m_renderer->frameInterval(), -1);
    m_renderer->setFps(60);
    // 1000 ms / 60 is 16.67, cut down to whole milliseconds.
    QCOMPARE(m_renderer->frameInterval(), 16);
    m_renderer->setFps(0);
    QCOMPARE(m_renderer->frameInterval(), 16);
    m_renderer->setVsync(true);
    m_renderer->setFps(60);
    // With vsync on, the same rate of 60 gives an interval of 0 instead of 16.
    QCOMPARE(m_renderer->frameInterval(), 0);
}

void TestRenderer::fitFramesBox()
{
    BoxDrawable box(Bounds::fromPoints(Vector3D(0, 0, 0), Vector3D(30, 40, 0)));
    // The box's diagonal is 50, as 30 and 40 are the short sides of a right triangle, so half of
    // it is 25. The 26.25 below is that with 5 percent to spare, and 26.25 / 105 puts the tangent
    // at 0.25.
    m_renderer->fitDrawable(&box);
    // Half diagonal 26.25 over tan of half the capped field of view.
    QVERIFY2(std::abs(m_renderer->distance() - 105.0) < 0.05,
        qPrintable(QString::number(m_renderer->distance())));
    QCOMPARE(m_renderer->center(), Vector3D(15, 20, 0));
    QCOMPARE(m_renderer->displayedBounds(), box.localBounds());
}

void TestRenderer::fitOfNothing()
{
    // A real box, a turn and a zoom come first, so that the empty fit has something to undo.
    BoxDrawable box(Bounds::fromPoints(Vector3D(0, 0, 0), Vector3D(30, 40, 0)));
    m_renderer->fitDrawable(&box);
    m_renderer->setAngles(30, 40);
    QWheelEvent wheel(QPointF(10, 10), m_widget->mapToGlobal(QPoint(10, 10)), QPoint(),
        QPoint(0, 120), Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    // The wheel goes to the plain widget and not to the renderer, so the zoom changes only if the
    // renderer listens to the widget set in init(). A delta of 120 is one notch of an ordinary
    // wheel.
    QApplication::sendEvent(m_widget, &wheel);
    QVERIFY(m_renderer->zoom() > 1);

    m_renderer->fitDrawable(nullptr);
    QCOMPARE(m_renderer->center(), Vector3D(0, 0, 0));
    QCOMPARE(m_renderer->distance(), 200.0);
    QCOMPARE(m_renderer->displayedBounds(), Bounds::fromPoints(Vector3D(), Vector3D()));
    QCOMPARE(m_renderer->zoom(), 1.0);
    double panX, panY;
    m_renderer->pan(panX, panY);
    QCOMPARE(panX, 0.0);
    QCOMPARE(panY, 0.0);
    // The angles are the exception to the reset: an empty fit keeps the direction of view.
    QCOMPARE(pitchOf(*m_renderer), 30.0);
    QCOMPARE(yawOf(*m_renderer), 40.0);
}

void TestRenderer::orthographicEmptyScene()
{
    // The widget is hidden, so Qt holds its resize event back and the new size has to be read from
    // the widget itself.
    m_widget->resize(800, 600);
    m_renderer->fitDrawable(nullptr);
    const Matrix4x4 &projection = m_renderer->projection();
    // An orthographic matrix scales by 2 / width and 2 / height, so the inverse gives the visible
    // span. At the empty scene's distance of 200 and a tangent of 0.25 the height is 2 * 200 *
    // 0.25 = 100, and the width is 100 * 800 / 600 = 133.33.
    const double spanX = 2 / double(projection(0, 0));
    const double spanY = 2 / double(projection(1, 1));
    QVERIFY2(std::abs(spanX - 133.33) < 0.01, qPrintable(QString::number(spanX)));
    QVERIFY2(std::abs(spanY - 100.0) < 0.01, qPrintable(QString::number(spanY)));
    // The view scale is the visible height.
    QVERIFY2(std::abs(m_renderer->viewScale() - 100.0) < 0.01,
        qPrintable(QString::number(m_renderer->viewScale())));
}

void TestRenderer::pitchIsKeptOffThePole()
{
    // Looking straight down along the up vector would leave no side direction.
    m_renderer->setAngles(90, 0);
    m_renderer->updateView();
    const Matrix4x4 &view = m_renderer->view();
    // Row 0 of the view matrix is the camera's side direction, which must be horizontal and of
    // length one. A collapsed direction would give 0 or NaN here, and both fail the check.
    const float side = view(0, 0) * view(0, 0) + view(0, 2) * view(0, 2);
    QVERIFY2(std::abs(side - 1) < 1e-4f, qPrintable(QString::number(side)));
}

void TestRenderer::standardViewsTurnTheShortWay_data()
{
    QTest::addColumn<int>("view");
    QTest::addColumn<double>("fromYaw");
    QTest::addColumn<double>("pitch");
    QTest::addColumn<double>("yaw");
    // Yaw is not wrapped to one turn. From 200 up to 360 is 160 degrees, while back down to 0
    // would be 200, so 360 is expected.
    QTest::newRow("top from 200") << 0 << 200.0 << 90.0 << 360.0;
    QTest::newRow("top from 100") << 0 << 100.0 << 90.0 << 0.0;
    QTest::newRow("front from 200") << 1 << 200.0 << 0.0 << 360.0;
    QTest::newRow("left from 300") << 2 << 300.0 << 0.0 << 450.0;
    QTest::newRow("left from 200") << 2 << 200.0 << 0.0 << 90.0;
    QTest::newRow("isometric from 200") << 3 << 200.0 << 45.0 << 405.0;
}

void TestRenderer::standardViewsTurnTheShortWay()
{
    QFETCH(int, view);
    QFETCH(double, fromYaw);
    QFETCH(double, pitch);
    QFETCH(double, yaw);

    // The start angles are set before the spy exists, so it counts only signals from the turn
    // itself.
    m_renderer->setAngles(30, fromYaw);
    QSignalSpy rotated(m_renderer, &Renderer::rotationChanged);
    switch (view) {
    case 0:
        m_renderer->setTopView();
        break;
    case 1:
        m_renderer->setFrontView();
        break;
    case 2:
        m_renderer->setLeftView();
        break;
    default:
        m_renderer->setIsometricView();
    }
    m_renderer->setFps(500);
    // QTRY_COMPARE runs the event loop while it waits for the yaw to arrive, so an animated turn
    // can play out.
    QTRY_COMPARE(yawOf(*m_renderer), yaw);
    QCOMPARE(pitchOf(*m_renderer), pitch);
    QCOMPARE(rotated.count(), 0);
}

// QTEST_MAIN makes the QApplication that widgets need. The moc file is included below because the
// Q_OBJECT class is defined in this source and not in a header.
QTEST_MAIN(TestRenderer)
#include "tst_renderer.moc"
