/*
 * Builds an OriginDrawer and checks the children it makes from the settings: a zero marker, axis
 * arrows and, in the gantry view, a line for the rotary axis A. Nothing exists until applySettings
 * is called, and a later call replaces the children, so tests change settings, axes or octant
 * first and apply them afterwards. Vertices are built by calling updateData by hand, and labels
 * are caught by a paint device that records text. Settings, axes and the octant are shared between
 * the tests, so init puts them back before it makes a new drawer.
 */
#include "boxdrawable.h"
#include "controller/axes.h"
#include "machine/octantview.h"
#include "recordingpaintdevice.h"
#include "services/controlbench.h"
#include "vertexlists.h"
#include "visualiser/drawers/axisdrawer.h"
#include "visualiser/drawers/origindrawer.h"

#include <QPainter>
#include <QPointer>
#include <QtTest>

#include <memory>

namespace {

// Eight points read in pairs: the shaft, the back of the head and its two sides. The last point is
// the tip, which the label check relies on.
QVector<QVector3D> arrowAlongX()
{
    return { { 0, 0, 0 }, { 1, 0, 0 }, { 0.8f, 0.05f, 0 }, { 0.8f, -0.05f, 0 }, { 1, 0, 0 },
        { 0.8f, 0.05f, 0 }, { 0.8f, -0.05f, 0 }, { 1, 0, 0 } };
}

// Widget pixels 10 to a unit, the origin at (100, 100), y up.
Matrix4x4 screen()
{
    // The scale of Y is negative because widget pixels count downwards. (1, 2, 0) lands at (110,
    // 80).
    Matrix4x4 m;
    m(0, 0) = 10;
    m(1, 1) = -10;
    m(0, 3) = 100;
    m(1, 3) = 100;
    return m;
}

} // namespace

class TestOriginDrawer : public QObject
{
    Q_OBJECT

    std::unique_ptr<ControlBench> m_bench;
    std::unique_ptr<OriginDrawer> m_origin;

    controller::Axes *axes() const { return m_bench->cnc()->axes.object(); }
    MainSettings &settings() const { return m_bench->settings; }
    QList<ADrawable *> &children() const { return m_origin->children(); }
    template <class T> T *child(int i) const { return qobject_cast<T *>(children().value(i)); }
    // Index 4 follows the marker and the X, Y and Z arrows. This holds in the gantry view; in the
    // rotated view a linear arrow sits there and the cast gives null.
    RotaryAxisDrawer *rotary() const { return child<RotaryAxisDrawer>(4); }
    // A turns about X, enabled or not.
    void enableA(bool on)
    {
        axes()->a()->setRotationVector(1, 0, 0);
        axes()->a()->setEnabled(on);
    }

private Q_SLOTS:
    void initTestCase()
    {
        m_bench = std::make_unique<ControlBench>();
        QVERIFY(m_bench->start());
    }
    void cleanupTestCase() { m_bench.reset(); }
    void init()
    {
        m_bench->settings.reset();
        // The octant belongs to a single shared object, so the rotated view of one test would
        // otherwise reach the next.
        OctantView::instance()->setOctant(0);
        enableA(false);
        m_origin = std::make_unique<OriginDrawer>(m_bench->cnc());
    }
    void cleanup() { m_origin.reset(); }

    void gantryArrowsAndLabels();
    void zeroMarkerIsARedSquare();
    void axisColours_data();
    void axisColours();
    void rotaryLineShownByAxisAndBladeSettings_data();
    void rotaryLineShownByAxisAndBladeSettings();
    void rotaryLineSpansTheBoundsSource();
    void rotatedViewShowsXAndZ();
    void settingsRebuildAndScaleTheDrawers();
};

void TestOriginDrawer::gantryArrowsAndLabels()
{
    QVERIFY(children().isEmpty());
    m_origin->applySettings(&settings());
    QCOMPARE(children().size(), 5);

    const QVector<QVector3D> x = arrowAlongX();
    QVector<QVector3D> y;
    QVector<QVector3D> z;
    // Y is the X arrow turned a quarter about Z, and Z is X with its coordinates moved round. The
    // head corner (0.8, 0.05, 0) becomes (-0.05, 0.8, 0) and (0.05, 0, 0.8).
    for (const QVector3D &p : x) {
        y << QVector3D(-p.y(), p.x(), p.z());
        z << QVector3D(p.y(), p.z(), p.x());
    }
    const QVector<QVector<QVector3D>> arrows { x, y, z };
    const QList<QColor> colours { Qt::red, Qt::green, Qt::blue };
    const QStringList names { "X", "Y", "Z" };
    for (int i = 0; i < 3; ++i) {
        auto *drawer = child<LinearAxisDrawer>(i + 1);
        QVERIFY(drawer);
        QVERIFY(drawer->isVisible());
        QCOMPARE(drawer->length(), 1.0f);
        QVERIFY(drawer->updateData());
        COMPARE_POSITIONS(drawer->lines, arrows.at(i));
        QCOMPARE(drawer->lines.first().color, QVector3D(i == 0, i == 1, i == 2));
        QCOMPARE(drawer->lines.first().type, float(VertexData::Line));

        support::RecordingPaintDevice device(200, 200);
        QPainter painter(&device);
        drawer->paintOverlay(&painter, screen(), 1);
        painter.end();
        QCOMPARE(device.texts().size(), 1);
        const support::PaintedText &label = device.texts().first();
        QCOMPARE(label.text, names.at(i));
        QCOMPARE(label.color, colours.at(i));
        // 3 pixels right of and above the tip.
        const QVector3D tip = drawer->lines.last().position;
        // For X the tip (1, 0, 0) is at pixel (110, 100) and the label at (113, 97). For Z the tip
        // falls on the origin, which gives (103, 97).
        QCOMPARE(label.position, QPointF(100 + 10 * tip.x() + 3, 100 - 10 * tip.y() - 3));
    }
}

void TestOriginDrawer::zeroMarkerIsARedSquare()
{
    m_origin->applySettings(&settings());
    auto *zero = child<ShaderDrawable>(0);
    QVERIFY(zero);
    QVERIFY(!qobject_cast<AxisDrawer *>(zero));
    zero->updateData();
    // The four sides as pairs of points, so each corner appears twice.
    COMPARE_POSITIONS(zero->lines,
        { { 0.1f, 0.1f, 0 }, { -0.1f, 0.1f, 0 }, { -0.1f, 0.1f, 0 }, { -0.1f, -0.1f, 0 },
            { -0.1f, -0.1f, 0 }, { 0.1f, -0.1f, 0 }, { 0.1f, -0.1f, 0 }, { 0.1f, 0.1f, 0 } });
    for (const VertexData &vertex : qAsConst(zero->lines))
        QCOMPARE(vertex.color, QVector3D(1, 0, 0));
}

void TestOriginDrawer::axisColours_data()
{
    QTest::addColumn<int>("id");
    QTest::addColumn<QColor>("colour");
    QTest::newRow("X") << 0 << QColor(Qt::red);
    QTest::newRow("Y") << 1 << QColor(Qt::green);
    QTest::newRow("Z") << 2 << QColor(Qt::blue);
    QTest::newRow("A") << 3 << QColor(Qt::magenta);
    QTest::newRow("B") << 4 << QColor(Qt::yellow);
    QTest::newRow("C") << 5 << QColor(Qt::cyan);
    QTest::newRow("7") << 7 << QColor(Qt::white);
    QTest::newRow("-1") << -1 << QColor(Qt::white);
}

void TestOriginDrawer::axisColours()
{
    QFETCH(int, id);
    QFETCH(QColor, colour);
    QCOMPARE(axisColor(id), colour);
}

void TestOriginDrawer::rotaryLineShownByAxisAndBladeSettings_data()
{
    QTest::addColumn<bool>("enabled");
    QTest::addColumn<int>("aType");
    QTest::addColumn<int>("shownAxes");
    QTest::addColumn<bool>("visible");
    // shownAxes has one bit for each axis: 7 is X, Y and Z, 8 is A and 32 is C. The blade type, 3,
    // hides the line as soon as A or C is among them, while the last row shows that type 1 does
    // not.
    QTest::newRow("A disabled") << false << 0 << 7 << false;
    QTest::newRow("A enabled") << true << 0 << 7 << true;
    QTest::newRow("blade, A shown") << true << 3 << (7 | 8) << false;
    QTest::newRow("blade, C shown") << true << 3 << (7 | 32) << false;
    QTest::newRow("blade, only XYZ shown") << true << 3 << 7 << true;
    QTest::newRow("rotary by Y, A shown") << true << 1 << (7 | 8) << true;
}

void TestOriginDrawer::rotaryLineShownByAxisAndBladeSettings()
{
    QFETCH(bool, enabled);
    QFETCH(int, aType);
    QFETCH(int, shownAxes);
    QFETCH(bool, visible);
    enableA(enabled);
    settings().aAxisType.setValue(MainSettings::RotaryAxisType(aType));
    settings().gantryShowAxis.setValue(shownAxes);
    m_origin->applySettings(&settings());
    QVERIFY(rotary());
    QCOMPARE(rotary()->isVisible(), visible);
    QCOMPARE(rotary()->label(), QStringLiteral("A"));
    QCOMPARE(rotary()->color(), QColor(Qt::magenta));
}

void TestOriginDrawer::rotaryLineSpansTheBoundsSource()
{
    enableA(true);
    settings().rotationLengthAxisA.setValue(200.0);
    m_origin->applySettings(&settings());
    // Without a source the set length, automatic or not.
    rotary()->updateData();
    COMPARE_POSITIONS(rotary()->lines, { { 0, 0, 0 }, { 200, 0, 0 } });
    QCOMPARE(rotary()->lines.first().type, float(VertexData::DashDot));

    settings().axesAxisASizeAuto.setValue(true);
    auto box = std::make_unique<BoxDrawable>(
        Bounds::fromPoints(Vector3D(-10, -5, -1), Vector3D(30, 5, 2)));
    m_origin->setBoundsSource(box.get());
    m_origin->applySettings(&settings());
    rotary()->updateData();
    // The box is 40 long in X, from -10 to 30, and the line goes a tenth of that, 4, past both
    // ends. Y and Z of the box do not matter.
    COMPARE_POSITIONS(rotary()->lines, { { -14, 0, 0 }, { 34, 0, 0 } });
    // The end point also carries the start of the line in its data.
    COMPARE_POINT(rotary()->lines.last().data, QVector3D(-14, 0, 0));
    QVERIFY(rotary()->hasLine());

    support::RecordingPaintDevice device(400, 400);
    QPainter painter(&device);
    rotary()->paintOverlay(&painter, screen(), 1);
    QCOMPARE(device.texts().size(), 1);
    QCOMPARE(device.texts().first().text, QStringLiteral("A"));
    // Left of the end and a line lower.
    QVERIFY(device.texts().first().position.x() < 100 + 340);
    QVERIFY(device.texts().first().position.y() > 100);

    // The zero box shrinks the line to a point without a label.
    auto empty = std::make_unique<BoxDrawable>(Bounds());
    // The settings are not applied again here: the source is read each time the line is updated.
    m_origin->setBoundsSource(empty.get());
    rotary()->updateData();
    QVERIFY(!rotary()->hasLine());
    // The label of the first painting would still be on record and hide a missing or an extra one.
    device.clear();
    rotary()->paintOverlay(&painter, screen(), 1);
    QVERIFY(device.texts().isEmpty());

    // A source that went away leaves the set length.
    empty.reset();
    // The origin drawer is not told that its source was destroyed. It has to notice by itself, or
    // this update would read a dead object.
    rotary()->updateData();
    COMPARE_POSITIONS(rotary()->lines, { { 0, 0, 0 }, { 200, 0, 0 } });
}

void TestOriginDrawer::rotatedViewShowsXAndZ()
{
    OctantView::instance()->setOctant(1);
    settings().axesLengthAbsolute.setValue(1.0);
    settings().latheTailstockAxis.setValue(QStringLiteral("B"));
    m_origin->applySettings(&settings());
    QCOMPARE(children().size(), 7);
    QList<bool> visible;
    for (int i = 1; i < 7; ++i) {
        QVERIFY(child<LinearAxisDrawer>(i));
        visible << children().at(i)->isVisible();
    }
    // The places 1 to 6 stand for X, Y, Z, A, B and C. X and Z show because of the view, and B
    // because it is named as the tailstock axis, which also makes it three times as long.
    QCOMPARE(visible, (QList<bool> { true, false, true, false, true, false }));
    QCOMPARE(child<AxisDrawer>(5)->length(), 3.0f);
    QCOMPARE(child<AxisDrawer>(1)->length(), 1.0f);

    // X along +X and Z along +Z, both with their heads in the XZ plane.
    auto *x = child<LinearAxisDrawer>(1);
    x->updateData();
    // The points are compared after the model matrix, so it does not matter whether the vertices
    // or the matrix carry the turn. Point 1 is the tip, point 2 a corner of the head.
    COMPARE_POINT(
        vertexlists::mapped(x->modelMatrix(), x->lines.at(1).position), QVector3D(1, 0, 0));
    COMPARE_POINT(
        vertexlists::mapped(x->modelMatrix(), x->lines.at(2).position), QVector3D(0.8f, 0, 0.05f));
    auto *z = child<LinearAxisDrawer>(3);
    z->updateData();
    COMPARE_POINT(
        vertexlists::mapped(z->modelMatrix(), z->lines.at(1).position), QVector3D(0, 0, 1));
    COMPARE_POINT(
        vertexlists::mapped(z->modelMatrix(), z->lines.at(2).position), QVector3D(0.05f, 0, 0.8f));

    // The marker lies in the XZ plane.
    auto *zero = child<ShaderDrawable>(0);
    zero->updateData();
    // The corner (0.1, 0.1, 0) of the gantry view has become (0.1, 0, -0.1): what was Y now runs
    // along -Z.
    COMPARE_POINT(zero->lines.at(0).position, QVector3D(0.1f, 0, -0.1f));
    COMPARE_POINT(zero->lines.at(1).position, QVector3D(-0.1f, 0, -0.1f));

    // A name that is no axis changes nothing.
    settings().latheTailstockAxis.setValue(QStringLiteral("Q"));
    m_origin->applySettings(&settings());
    QCOMPARE(child<AxisDrawer>(5)->length(), 1.0f);
    QVERIFY(!children().at(5)->isVisible());
}

void TestOriginDrawer::settingsRebuildAndScaleTheDrawers()
{
    enableA(true);
    m_origin->applySettings(&settings());
    QPointer<ADrawable> oldZero = children().at(0);
    QPointer<ADrawable> oldX = children().at(1);

    settings().axesLengthRelative.setValue(50);
    settings().axesLengthAbsolute.setValue(25.0);
    settings().axesSizeRelative.setValue(true);
    settings().lineWidth.setValue(2.0);
    m_origin->applySettings(&settings());
    // The old children are gone as soon as applySettings returns, without the event loop. A
    // pointer to a child must not be used past such a call.
    QVERIFY(!oldZero);
    QVERIFY(!oldX);
    QCOMPARE(children().size(), 5);
    for (int i = 0; i < 4; ++i) {
        auto *drawable = child<ShaderDrawable>(i);
        QVERIFY(drawable->isSizeRelative());
        QCOMPARE(drawable->relativeFactor(), 0.5);
        QCOMPARE(drawable->scale(), 25.0);
        QCOMPARE(drawable->lineWidth(), 2.0);
    }
    // The rotary line spans a length of its own, so the size settings pass it by and it takes the
    // line width alone.
    QVERIFY(!rotary()->isSizeRelative());
    QCOMPARE(rotary()->scale(), 1.0);
    QCOMPARE(rotary()->lineWidth(), 2.0);
    // The rotary label is sized by the X arrow.
    QCOMPARE(rotary()->scaleReference(), child<AxisDrawer>(1));
    const QFont font = rotary()->labelFont(2.0);
    // The X arrow's scale of 25 times the argument 2 is 50, and 30 * 50 / 100 gives 15 pixels.
    QCOMPARE(font.pixelSize(), int(30 * (25.0 * 2.0) / 100.0));
    QCOMPARE(font.family(), QStringLiteral("Verdana"));
}

QTEST_MAIN(TestOriginDrawer)
#include "tst_origindrawer.moc"
