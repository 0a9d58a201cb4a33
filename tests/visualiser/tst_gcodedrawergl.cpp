#include "gcode/gcodemodel.h"
#include "visualiser/drawers/gcodedrawer.h"
#include "visualiser/render/glwidgets.h"
#include "visualiser/render/renderer.h"

#include "glsurfacetest.h"

#include <QtTest>

#include <memory>

namespace {

const QColor background(40, 40, 40);
const QColor normal(0, 255, 0);
const QColor drawn(255, 0, 0);

// Records what each build or recolour asked to upload from the lists.
class ObservedDrawer : public GcodeDrawer
{
public:
    bool updateData() override
    {
        const bool upload = GcodeDrawer::updateData();
        uploads << upload;
        return upload;
    }

    QVector<bool> uploads;
};

} // namespace

class TestGcodeDrawerGl : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void executedHalfTurnsDrawnInPlace_data();
    void executedHalfTurnsDrawnInPlace();
};

void TestGcodeDrawerGl::executedHalfTurnsDrawnInPlace_data() { addSurfaceRows(); }

void TestGcodeDrawerGl::executedHalfTurnsDrawnInPlace()
{
    QFETCH(bool, deprecated);

    // A straight path from x = -40 to 40 in lines of 1; the first only
    // places the start.
    constexpr int lineCount = 81;
    GCodeGeometry geometry;
    for (int i = 0; i < lineCount; ++i) {
        const float x = float(i - 41);
        geometry.lines().append(LineSegment(Vector3D(x, 0, 0), Vector3D(x + 1, 0, 0)));
    }
    geometry.info().setBounds(Bounds::fromPoints(Vector3D(-40, 0, 0), Vector3D(40, 0, 0)));
    geometry.lineFlags().build(lineCount, lineCount);

    Renderer renderer;
    renderer.setBackgroundColor(background);
    ObservedDrawer drawer;
    drawer.setLineWidth(3);
    drawer.setColorNormal(normal);
    drawer.setColorDrawn(drawn);
    drawer.setGeometry(&geometry);
    FramebufferProbe probe;
    renderer.addDrawable(&drawer);
    renderer.addDrawable(&probe);

    const std::unique_ptr<QWidget> widget = makeSurface(deprecated, &renderer);
    renderer.setWidget(widget.get());
    widget->resize(200, 200);
    renderer.setAngles(0, 0);
    renderer.fitDrawable(nullptr);
    widget->show();
    QVERIFY(QTest::qWaitForWindowExposed(widget.get()));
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
    for (int i = 1; i <= 40; ++i)
        geometry.lineFlags().setExecuted(i, true);
    drawer.markChanged(1, 41);
    renderer.setUpdatesEnabled(true);
    renderer.setFps(30);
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
}

QTEST_MAIN(TestGcodeDrawerGl)
#include "tst_gcodedrawergl.moc"
