/*
 * Checks the model that ties program lines to drawn geometry: the pieces of a line, subprogram
 * lookup, the life of the geometry object, image size and lathe angles. Line ranges are worked out
 * from one running index per line. The line index and the lathe arrays are filled by the test and
 * then passed to a setter, which takes the content over.
 */
#include "gcode/gcodemodel.h"

#include "support/messagelog.h"
#include "support/vectorstring.h"

#include <QPointer>
#include <QtTest>

#include <cmath>

using Ints = QVector<int>;

namespace {

sequential_storage<qint32> indexOf(const Ints &entries)
{
    sequential_storage<qint32> index(16);
    for (const int entry : entries)
        index.append(entry);
    return index;
}

} // namespace

class TestGcodeModel : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void emptyModel();
    void lineRanges_data();
    void lineRanges();
    void findsTheFirstSubprogram();
    void replacesItsGeometry();
    void imageSizeIsBounded_data();
    void imageSizeIsBounded();
    void latheGeometryAddsItsArrays();
    void dumpsItsMemory();
};

void TestGcodeModel::emptyModel()
{
    GCodeModel model;
    GCodeGeometry *geometry = model.geometry();
    QVERIFY(geometry);
    QCOMPARE(geometry->lines().count(), 0);
    QVERIFY(std::isnan(geometry->minLineLength()));
    // One cell, not a raster made from NaN.
    QCOMPARE(geometry->imageSize(), QSize(1, 1));
    QVERIFY(!model.lineGeometryRange(0).found);
    QCOMPARE(model.lastGeometryIndexOfLine(0), -1);
    QCOMPARE(geometry->info().bounds().upper(), Vector3D(0, 0, 0));
}

void TestGcodeModel::lineRanges_data()
{
    QTest::addColumn<Ints>("index");
    QTest::addColumn<int>("line");
    QTest::addColumn<bool>("found");
    QTest::addColumn<int>("first");
    QTest::addColumn<int>("last");
    const Ints index { -1, 2, 2, 5 };
    QTest::newRow("no piece yet") << index << 0 << false << 0 << 0;
    QTest::newRow("first pieces") << index << 1 << true << 0 << 2;
    QTest::newRow("line without pieces") << index << 2 << false << 0 << 0;
    QTest::newRow("later pieces") << index << 3 << true << 3 << 5;
    QTest::newRow("line 0 with pieces") << Ints { 2, 3 } << 0 << true << 0 << 2;
    QTest::newRow("before the program") << index << -1 << false << 0 << 0;
    QTest::newRow("past the program") << index << 4 << false << 0 << 0;
}

void TestGcodeModel::lineRanges()
{
    QFETCH(Ints, index);
    QFETCH(int, line);
    QFETCH(bool, found);
    QFETCH(int, first);
    QFETCH(int, last);
    GCodeModel model;
    auto entries = indexOf(index);
    model.setLineIndex(entries);
    // The setter empties the caller's storage, so the entries cannot be used again after the call.
    QCOMPARE(entries.count(), 0);
    const GCodeModel::Range range = model.lineGeometryRange(line);
    QCOMPARE(range.found, found);
    if (found) {
        QCOMPARE(range.first, first);
        QCOMPARE(range.last, last);
    }
    const bool inside = line >= 0 && line < index.size();
    QCOMPARE(model.lastGeometryIndexOfLine(line), inside ? index[line] : -1);
}

void TestGcodeModel::findsTheFirstSubprogram()
{
    GCodeModel model;
    QVERIFY(!model.findSubprogram(1).first);
    sequential_storage<SubprogramEntry> table(4);
    table.append(SubprogramEntry { 1, 3, 5 });
    table.append(SubprogramEntry { 1, 8, 9 });
    model.setSubprograms(table);
    const auto [found, entry] = model.findSubprogram(1);
    QVERIFY(found);
    QCOMPARE(entry.firstLine, 3);
    QVERIFY(!model.findSubprogram(2).first);
}

void TestGcodeModel::replacesItsGeometry()
{
    GCodeModel model;
    // QPointer turns null once its object is destroyed. Setting the geometry already held must not
    // delete it, while a new one deletes the old at once, with no event loop running.
    QPointer<GCodeGeometry> first = model.geometry();
    model.setGeometry(first);
    QVERIFY(first);
    auto *rotary = new RotaryGeometry;
    model.setGeometry(rotary);
    QVERIFY(!first);
    QCOMPARE(model.geometry(), rotary);
}

void TestGcodeModel::imageSizeIsBounded_data()
{
    QTest::addColumn<Vector3D>("far");
    QTest::addColumn<float>("shortest");
    QTest::addColumn<QSize>("size");
    // 10 / 1 + 1 = 11 cells by 5 / 1 + 1 = 6.
    QTest::newRow("one cell per shortest piece") << Vector3D(10, 5, 0) << 1.0f << QSize(11, 6);
    // 1000 / 0.0001 would be ten million cells. The longer side is held to 4096 and the other
    // keeps the ratio: 4096 * 500 / 1000 = 2048.
    QTest::newRow("tiny pieces over a wide area")
        << Vector3D(1000, 500, 0) << 0.0001f << QSize(4096, 2048);
    QTest::newRow("all pieces of no length") << Vector3D(0, 0, 0) << 0.0f << QSize(1, 1);
}

void TestGcodeModel::imageSizeIsBounded()
{
    QFETCH(Vector3D, far);
    QFETCH(float, shortest);
    QFETCH(QSize, size);
    GCodeGeometry geometry;
    geometry.lines().append(LineSegment(Vector3D(0, 0, 0), far));
    geometry.lines().append(LineSegment(Vector3D(0, 0, 0), Vector3D(shortest, 0, 0)));
    geometry.info().setBounds(Bounds::fromPoints(Vector3D(0, 0, 0), far));
    QCOMPARE(geometry.imageSize(), size);
}

void TestGcodeModel::latheGeometryAddsItsArrays()
{
    GCodeGeometry plain;
    LatheGeometry lathe;
    sequential_storage<float> angles(8);
    angles.append(10);
    angles.append(20);
    sequential_storage<float> factors(4);
    factors.append(2);
    factors.append(3);
    lathe.setTurnAngles(angles);
    lathe.setPieceFactors(factors);
    // The arrays count with the room given to their constructors, 8 and 4 floats, though each
    // holds two values: 64 + 32 + 16 = 112 bytes.
    QCOMPARE(lathe.memUsage() - plain.memUsage(), qint64(64 + 4 * 8 + 4 * 4));
    QCOMPARE(angles.count(), 0);
    // A piece turns from the angle of the piece before it to its own, and the first one starts at
    // 0.
    QCOMPARE(lathe.angleRange(0), std::make_pair(0.0f, 10.0f));
    QCOMPARE(lathe.angleRange(1), std::make_pair(10.0f, 20.0f));
    // Piece 1 has the factor 3, so the value is 3 * 2 = 6.
    lathe.setAngleValueScaled(1, 2);
    QCOMPARE(lathe.angleValue(), 6.0f);

    lathe.lines().append(LineSegment(Vector3D(1, 0, 0), Vector3D(1, 0, 5)));
    lathe.lines().append(LineSegment(Vector3D(1, 0, 0), Vector3D(2, 0, 0)));
    const LineSegment turned = lathe.rotatedSegment(1);
    // The start is turned about Z by 10 degrees and the end by 20, the angle range of piece 1. The
    // constant converts degrees to radians. The end lies at radius 2, so its Y is about 0.684.
    QVERIFY(qAbs(turned.start()[0] - std::cos(10 * 0.017453292f)) < 1e-6f);
    QVERIFY(qAbs(turned.start()[1] - std::sin(10 * 0.017453292f)) < 1e-6f);
    QVERIFY(qAbs(turned.end()[1] - 2 * std::sin(20 * 0.017453292f)) < 1e-6f);
}

void TestGcodeModel::dumpsItsMemory()
{
    // The log has to exist before dump() is called to catch its messages.
    support::MessageLog log;
    GCodeModel model;
    model.dump();
    QStringList lines = log.messages();
    QCOMPARE(lines.size(), 1 + 1 + 5 + 4 + 3 + 1 + 1);
    QVERIFY(lines.contains(QStringLiteral("debug: [bm_lines] starts kept 0 states kept 0")));
    QVERIFY(lines.contains(QStringLiteral("debug: [model_info] axisUsage 0, 0, 0, 0, 0, 0")));
    QVERIFY(lines.last().startsWith(QLatin1String("debug: [gcode_model] memUsage")));
}

QTEST_GUILESS_MAIN(TestGcodeModel)
#include "tst_gcodemodel.moc"
