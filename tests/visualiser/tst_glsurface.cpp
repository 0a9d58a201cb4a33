#include "visualiser/render/glwidgets.h"
#include "visualiser/render/renderer.h"
#include "visualiser/scene/shaderdrawable.h"

#include "glsurfacetest.h"

#include <QOpenGLContext>
#include <QOpenGLFunctions>
#include <QtTest>

#include <memory>

namespace {

QStringList openGLLines;
QtMessageHandler previousHandler = nullptr;

void collectOpenGLLines(QtMsgType type, const QMessageLogContext &context, const QString &text)
{
    if (text.startsWith(QLatin1String("[opengl] ")))
        openGLLines << text;
    previousHandler(type, context, text);
}

VertexData vertex(float x, float y, const QVector3D &color, VertexData::Type type,
    const QVector3D &data = QVector3D())
{
    return VertexData { QVector3D(x, y, 0), color, data, float(type) };
}

const QColor background(40, 40, 40);
const QColor dashColor(255, 255, 255);
const QColor leftOfImage(255, 255, 0);
const QColor rightOfImage(255, 0, 255);

} // namespace

class TestGlSurface : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void paintBeforeInitializeDrawsNothing();
    void drawsScene_data();
    void drawsScene();
};

void TestGlSurface::paintBeforeInitializeDrawsNothing()
{
    Renderer renderer;
    QWidget widget;
    renderer.setWidget(&widget);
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
    renderer.setAngles(0, 0);
    renderer.fitDrawable(nullptr);

    openGLLines.clear();
    previousHandler = qInstallMessageHandler(collectOpenGLLines);
    widget->show();
    QVERIFY(QTest::qWaitForWindowExposed(widget.get()));
    QTRY_VERIFY(renderer.isInitialized());
    qInstallMessageHandler(previousHandler);
    QCOMPARE(openGLLines.size(), 7);
    QTRY_VERIFY(!resized.isEmpty());
    QCOMPARE(renderer.width(), 200);

    widget->update();
    QTRY_VERIFY(!probe.frame.isNull());
    QTRY_COMPARE(renderer.vertexCount(), 6 + 6 + 2);
    const QImage frame = probe.frame;
    QCOMPARE(builds, 1);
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
    runs.removeFirst();
    QVERIFY2(runs.size() >= 10, qPrintable(QString::number(runs.size())));
    for (int run : qAsConst(runs))
        QVERIFY2(run >= 3 && run <= 9, qPrintable(QString::number(run)));
}

QTEST_MAIN(TestGlSurface)
#include "tst_glsurface.moc"
