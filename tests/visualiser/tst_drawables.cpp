/*
 * Checks the scene tree without an OpenGL context: what composites and proxies pass on to the
 * drawables they hold, how a ShaderDrawable builds its vertex lists and model matrix, and which
 * changes ask the view for a frame. Fake leaves return fixed boxes and count the calls that reach
 * them, and a counting view tallies the requests. The tree is linked by plain pointers to objects
 * on the stack. A composite passes its view on while drawing, so the test of that draws before it
 * looks at the children.
 */
#include "visualiser/scene/compositedrawable.h"
#include "visualiser/scene/proxydrawable.h"
#include "visualiser/scene/sceneview.h"
#include "visualiser/scene/shaderdrawable.h"

#include <QtTest>

#include <functional>

namespace {

// A leaf that reports a fixed box and vertex count, and counts what reaches it.
class FakeLeaf : public ADrawable
{
public:
    FakeLeaf(const Bounds &box, int vertexes)
        : m_box(box)
        , m_vertexes(vertexes)
    { }

    // The call is counted before visibility is looked at, so a test can tell a hidden leaf that
    // was reached from one that was skipped.
    int draw(QOpenGLShaderProgram *, double) override
    {
        ++draws;
        return isVisible() ? m_vertexes : 0;
    }
    void paint(QPainter *, const Matrix4x4 &, double) override { ++paints; }
    Bounds bounds() override { return m_box; }
    // Shifted by one on each axis, so that mixing up the local and the placed box shows in the
    // result.
    Bounds localBounds() override { return m_box.translated(Vector3D(-1, -1, -1)); }
    void update() override { ++updates; }
    void setRotation(const QVector3D &, double degrees) override { rotation = degrees; }

    int draws = 0;
    int paints = 0;
    int updates = 0;
    double rotation = 0;

private:
    Bounds m_box;
    int m_vertexes;
};

Bounds box(float x0, float y0, float z0, float x1, float y1, float z1)
{
    return Bounds::fromPoints(Vector3D(x0, y0, z0), Vector3D(x1, y1, z1));
}

// What the composite and the empty proxy are expected to report when they have nothing to measure.
Bounds zeroBox() { return box(0, 0, 0, 0, 0, 0); }

// A change made to a leaf or to the composite that holds it.
using Change = std::function<void(ShaderDrawable &, CompositeDrawable &)>;

// Counts the frames asked of it.
class CountingView : public SceneView
{
public:
    // Only counts; no frame is ever drawn in answer, so several requests are not merged into one.
    void requestFrame() override { ++requests; }
    int vertexBudget() const override { return -1; }

    int requests = 0;
};

} // namespace

// Lets both types be columns of a test table. The macro has to stand at global scope, outside the
// namespace above.
Q_DECLARE_METATYPE(Bounds)
Q_DECLARE_METATYPE(Change)

class TestDrawables : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void compositeOfNothing();
    void compositeBoundsUniteVisibleChildren_data();
    void compositeBoundsUniteVisibleChildren();
    void compositeForwardsToHiddenChildren();
    void removeChildTakesOneOccurrence();
    void proxy();

    void vertexLayout();
    void defaultDataIsThreeAxes();
    void initializerFillsLists();
    void rotationAboutZ();
    void modelMatrixOrder();
    void boundsOfPlacedLeaf();

    void changesAskForAFrame_data();
    void changesAskForAFrame();
    void compositeHandsItsViewToItsChildren();
};

// With no children the boxes must collapse to the origin, not stay at some extreme starting value
// of a minimum and maximum search.
void TestDrawables::compositeOfNothing()
{
    CompositeDrawable composite;
    QCOMPARE(composite.draw(nullptr, 1), 0);
    QCOMPARE(composite.bounds(), zeroBox());
    QCOMPARE(composite.localBounds(), zeroBox());
}

void TestDrawables::compositeBoundsUniteVisibleChildren_data()
{
    QTest::addColumn<Bounds>("first");
    QTest::addColumn<bool>("firstVisible");
    QTest::addColumn<Bounds>("second");
    QTest::addColumn<bool>("secondVisible");
    QTest::addColumn<Bounds>("expected");

    const Bounds a = box(10, 0, 0, 15, 5, 1);
    const Bounds b = box(12, -3, 0, 20, 2, 4);
    // The union runs from 10 to 20 in x, -3 to 5 in y and 0 to 4 in z. A union that began with a
    // zero box would reach down to x = 0 instead of 10.
    QTest::newRow("away from the origin") << a << true << b << true << box(10, -3, 0, 20, 5, 4);
    QTest::newRow("hidden first") << a << false << b << true << b;
    QTest::newRow("hidden second") << a << true << b << false << a;
    // With no visible child the answer is the same as for no children at all.
    QTest::newRow("all hidden") << a << false << b << false << zeroBox();
}

// The leaves shift their local boxes by -1, so the local union is the expected box shifted alike.
// When both are hidden there is no box to shift, and the zero box stays at the origin.
void TestDrawables::compositeBoundsUniteVisibleChildren()
{
    QFETCH(Bounds, first);
    QFETCH(bool, firstVisible);
    QFETCH(Bounds, second);
    QFETCH(bool, secondVisible);
    QFETCH(Bounds, expected);

    FakeLeaf one(first, 0);
    FakeLeaf two(second, 0);
    one.setVisible(firstVisible);
    two.setVisible(secondVisible);
    CompositeDrawable composite;
    composite.children() << &one << &two;
    QCOMPARE(composite.bounds(), expected);
    // The local walk is the same over the children's local boxes.
    if (expected != zeroBox())
        QCOMPARE(composite.localBounds(), expected.translated(Vector3D(-1, -1, -1)));
    else
        QCOMPARE(composite.localBounds(), zeroBox());
}

void TestDrawables::compositeForwardsToHiddenChildren()
{
    FakeLeaf six(zeroBox(), 6);
    FakeLeaf none(zeroBox(), 0);
    FakeLeaf four(zeroBox(), 4);
    CompositeDrawable inner;
    inner.children() << &four;
    // Hiding a composite does not stop it from drawing its children; only the leaf's own flag
    // decides what it returns.
    inner.setVisible(false);
    CompositeDrawable composite;
    composite.children() << &six << &none << &inner;
    // 6 + 0 + 4, the last through the hidden inner composite.
    QCOMPARE(composite.draw(nullptr, 1), 10);

    four.setVisible(false);
    composite.paint(nullptr, Matrix4x4(), 1);
    composite.update();
    composite.setRotation(QVector3D(0, 0, 1), 30);
    // The hidden leaf now returns 0, which leaves 6, but its counters below show that drawing,
    // painting, updating and turning still reached it.
    QCOMPARE(composite.draw(nullptr, 1), 6);
    QCOMPARE(four.draws, 2);
    QCOMPARE(four.paints, 1);
    QCOMPARE(four.updates, 1);
    QCOMPARE(four.rotation, 30.0);
}

// The same leaf may be in the list twice, and each entry is drawn. Removing takes out one entry,
// and removing something that is not there changes nothing.
void TestDrawables::removeChildTakesOneOccurrence()
{
    FakeLeaf leaf(zeroBox(), 1);
    FakeLeaf stranger(zeroBox(), 1);
    CompositeDrawable composite;
    composite.children() << &leaf << &leaf;
    composite.removeChild(&stranger);
    QCOMPARE(composite.children().size(), 2);
    composite.removeChild(&leaf);
    QCOMPARE(composite.children().size(), 1);
    QCOMPARE(composite.draw(nullptr, 1), 1);
}

// A proxy without a target answers with zeros, and updating or painting it has to do nothing; no
// check follows those two calls, as returning is the whole test. With a target, calls and results
// pass straight through.
void TestDrawables::proxy()
{
    ProxyDrawable empty;
    QCOMPARE(empty.draw(nullptr, 1), 0);
    QCOMPARE(empty.bounds(), zeroBox());
    QCOMPARE(empty.localBounds(), zeroBox());
    empty.update();
    empty.paint(nullptr, Matrix4x4(), 1);

    FakeLeaf leaf(box(1, 2, 3, 4, 5, 6), 7);
    ProxyDrawable proxy(&leaf);
    QCOMPARE(proxy.draw(nullptr, 1), 7);
    QCOMPARE(proxy.bounds(), box(1, 2, 3, 4, 5, 6));
    proxy.update();
    QCOMPARE(leaf.updates, 1);
}

void TestDrawables::vertexLayout()
{
    // The buffer holds the records as they lie in memory.
    const VertexData vertex { QVector3D(1, 2, 3), QVector3D(4, 5, 6), QVector3D(7, 8, 9), 10 };
    // The fields were filled with 1 to 10 in order of declaration, so float i must be i + 1;
    // padding or a swapped field would break the sequence that the shader attributes depend on.
    const float *floats = reinterpret_cast<const float *>(&vertex);
    for (int i = 0; i < 10; ++i)
        QCOMPARE(floats[i], float(i + 1));
}

void TestDrawables::defaultDataIsThreeAxes()
{
    ShaderDrawable drawable;
    // Put in beforehand to show that the default data fills only the lines: 6 line vertexes and
    // this point make 7.
    drawable.points << VertexData();
    QVERIFY(drawable.updateData());
    QCOMPARE(drawable.lines.size(), 6);
    QCOMPARE(drawable.points.size(), 1);
    QCOMPARE(drawable.vertexCount(), 7);
    const QVector3D axes[] = { QVector3D(1, 0, 0), QVector3D(0, 1, 0), QVector3D(0, 0, 1) };
    // Axis i owns entries 2i and 2i + 1, its start and its end. For i = 1 these are entries 2 and
    // 3, from the origin to (0, 10, 0), both coloured (0, 1, 0): the direction doubles as the
    // colour.
    for (int i = 0; i < 3; ++i) {
        QCOMPARE(drawable.lines[2 * i].position, QVector3D());
        QCOMPARE(drawable.lines[2 * i + 1].position, axes[i] * 10);
        QCOMPARE(drawable.lines[2 * i].color, axes[i]);
        QCOMPARE(drawable.lines[2 * i + 1].color, axes[i]);
        QCOMPARE(drawable.lines[2 * i + 1].type, float(VertexData::Line));
    }
}

void TestDrawables::initializerFillsLists()
{
    ShaderDrawable drawable;
    drawable.lines << VertexData();
    drawable.setInitializer([](Vertexes &vertexes) {
        vertexes.triangles.resize(3);
        vertexes.points.resize(2);
    });
    QVERIFY(drawable.updateData());
    // Clearing is the initializer's business: the old line stays.
    QCOMPARE(drawable.lines.size(), 1);
    // One old line vertex, three for triangles and two points; vertexes are counted, not shapes.
    QCOMPARE(drawable.vertexCount(), 6);
}

void TestDrawables::rotationAboutZ()
{
    ShaderDrawable drawable;
    drawable.setRotation(QVector3D(0, 0, 1), 90);
    const Matrix4x4 &m = drawable.modelMatrix();
    // Element (row, column): the first column is where the x axis goes, here to y. The cosine of
    // 90 degrees is not exactly zero in floating point, and QCOMPARE is relative and so of no use
    // near zero, hence the explicit tolerance.
    QVERIFY2(qAbs(m(0, 0)) < 1e-6f, qPrintable(QString::number(m(0, 0))));
    QVERIFY2(qAbs(m(1, 0) - 1) < 1e-6f, qPrintable(QString::number(m(1, 0))));
    QCOMPARE(m(2, 0), 0.0f);

    // The axis is taken as given, not normalised: z z t + c = 4 x 2 - 1.
    const QMatrix3x3 scaled = axisAngleRotation(QVector3D(0, 0, 2), 180);
    // A unit axis would give 1 x 2 - 1 = 1, so 7 shows that the length gets through. Callers must
    // pass a unit axis to get a pure rotation.
    QCOMPARE(scaled(2, 2), 7.0f);
}

void TestDrawables::modelMatrixOrder()
{
    // A vertex is turned locally, scaled, turned and then moved.
    ShaderDrawable drawable;
    drawable.setLocalRotation(QVector3D(0, 0, 1), 90);
    drawable.setScale(2);
    // The two turns do not commute. Swapped, the turn about x would leave (1, 0, 0) alone and the
    // point would end at (5, 8, 7), not (5, 6, 9).
    drawable.setRotation(QVector3D(1, 0, 0), 90);
    drawable.setPosition(QVector3D(5, 6, 7));
    // (1, 0, 0) -> (0, 1, 0) -> (0, 2, 0) -> (0, 0, 2) -> (5, 6, 9)
    const Matrix4x4 &m = drawable.modelMatrix();
    // The matrix times the point (1, 0, 0, 1) is its first column plus its last, which holds the
    // translation.
    const float x = m(0, 0) + m(0, 3);
    const float y = m(1, 0) + m(1, 3);
    const float z = m(2, 0) + m(2, 3);
    QVERIFY2(qAbs(x - 5) < 1e-5f && qAbs(y - 6) < 1e-5f && qAbs(z - 9) < 1e-5f,
        qPrintable(QStringLiteral("(%1, %2, %3)").arg(x).arg(y).arg(z)));
    QCOMPARE(drawable.scale(), 2.0);
}

// A leaf without vertexes has a local box that is a single point at the origin. Placing the leaf
// moves bounds() but not localBounds(), and the composite must use the placed box.
void TestDrawables::boundsOfPlacedLeaf()
{
    ShaderDrawable drawable;
    drawable.setPosition(QVector3D(5, 6, 7));
    QCOMPARE(drawable.bounds(), box(5, 6, 7, 5, 6, 7));
    QCOMPARE(drawable.localBounds(), zeroBox());

    CompositeDrawable composite;
    composite.children() << &drawable;
    QCOMPARE(composite.bounds(), box(5, 6, 7, 5, 6, 7));
}

// Each row is a change and the number of frames it should ask for. Rows with 0 set a value that is
// already there or touch nothing that is drawn, so that needless repaints are caught.
void TestDrawables::changesAskForAFrame_data()
{
    QTest::addColumn<Change>("change");
    QTest::addColumn<int>("requests");

    QTest::newRow("stale data") << Change([](ShaderDrawable &d, CompositeDrawable &) {
        d.update();
    }) << 1;
    QTest::newRow("moved") << Change([](ShaderDrawable &d, CompositeDrawable &) {
        d.setPosition(QVector3D(1, 2, 3));
    }) << 1;
    // A new drawable already sits at the origin.
    QTest::newRow("moved where it is")
        << Change([](ShaderDrawable &d, CompositeDrawable &) { d.setPosition(QVector3D()); }) << 0;
    QTest::newRow("turned") << Change([](ShaderDrawable &d, CompositeDrawable &) {
        d.setRotation(QVector3D(0, 0, 1), 30);
    }) << 1;
    QTest::newRow("scaled") << Change([](ShaderDrawable &d, CompositeDrawable &) { d.setScale(2); })
                            << 1;
    QTest::newRow("hidden") << Change([](ShaderDrawable &d, CompositeDrawable &) {
        d.setVisible(false);
    }) << 1;
    QTest::newRow("shown as it is")
        << Change([](ShaderDrawable &d, CompositeDrawable &) { d.setVisible(true); }) << 0;
    QTest::newRow("wider lines") << Change([](ShaderDrawable &d, CompositeDrawable &) {
        d.setLineWidth(3);
    }) << 1;
    // The default width is 1, so nothing changes.
    QTest::newRow("same lines") << Change([](ShaderDrawable &d, CompositeDrawable &) {
        d.setLineWidth(1);
    }) << 0;
    // The leaf is in the list already, so this adds a second entry; adding asks for a frame
    // regardless.
    QTest::newRow("a child added")
        << Change([](ShaderDrawable &d, CompositeDrawable &c) { c.children().append(&d); }) << 1;
    QTest::newRow("a child removed")
        << Change([](ShaderDrawable &d, CompositeDrawable &c) { c.removeChild(&d); }) << 1;
    QTest::newRow("a stranger removed") << Change([](ShaderDrawable &, CompositeDrawable &c) {
        // Lives only for this call, which is fine as it never enters the list.
        ShaderDrawable stranger;
        c.removeChild(&stranger);
    }) << 0;
    // Setting an initializer asks for nothing by itself; it is update(), in the first row, that
    // asks for a frame.
    QTest::newRow("a new initializer") << Change([](ShaderDrawable &d, CompositeDrawable &) {
        d.setInitializer([](Vertexes &) {});
    }) << 0;
}

void TestDrawables::changesAskForAFrame()
{
    QFETCH(Change, change);
    QFETCH(int, requests);

    CountingView view;
    CompositeDrawable composite;
    ShaderDrawable leaf;
    composite.setView(&view);
    // Set by hand because nothing is drawn here, and drawing is what would pass the composite's
    // view on.
    leaf.setView(&view);
    // Goes through the const overload of children(), whose result has to bind to a plain list.
    const QList<ADrawable *> &children = qAsConst(composite).children();
    QVERIFY(children.isEmpty());
    composite.children().append(&leaf);
    // Adding the leaf has itself asked for a frame, so the count starts again just before the
    // change under test.
    view.requests = 0;
    change(leaf, composite);
    QCOMPARE(view.requests, requests);
}

// The leaf hangs in the tree twice, through the inner composite and through the proxy, so the view
// has to travel down both kinds of node.
void TestDrawables::compositeHandsItsViewToItsChildren()
{
    CountingView view;
    CompositeDrawable outer;
    CompositeDrawable inner;
    FakeLeaf leaf(zeroBox(), 4);
    ProxyDrawable proxy(&leaf);
    outer.children() << &inner << &proxy;
    inner.children() << &leaf;
    // Not drawn yet: nothing knows the view, and changes ask nobody.
    leaf.setVisible(false);
    QCOMPARE(view.requests, 0);

    outer.setView(&view);
    // The leaf is hidden, hence 0 vertexes, yet the walk still gives it the view; otherwise
    // showing it later could not ask for a frame.
    QCOMPARE(outer.draw(nullptr, 1), 0);
    QCOMPARE(inner.view(), &view);
    QCOMPARE(leaf.view(), &view);
    QCOMPARE(proxy.view(), &view);
    leaf.setVisible(true);
    // One request, although the leaf is reachable by two paths: it asks its view directly, not
    // through its parents.
    QCOMPARE(view.requests, 1);

    // A view that goes is forgotten.
    {
        // Replaces the first view throughout the tree and is then destroyed while the drawables
        // live on. They must end up with no view, neither a dangling pointer nor the earlier one.
        CountingView shortLived;
        outer.setView(&shortLived);
        outer.draw(nullptr, 1);
    }
    QCOMPARE(leaf.view(), nullptr);
    leaf.setVisible(false);
    // Still 1: hiding the leaf was a real change, but there is no view left to ask.
    QCOMPARE(view.requests, 1);
}

QTEST_MAIN(TestDrawables)
#include "tst_drawables.moc"
