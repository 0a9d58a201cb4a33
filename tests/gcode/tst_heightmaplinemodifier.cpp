/*
 * Checks how program lines are laid on a height map: the height between grid points, the cutting
 * and raising of lines, the joint between ranges handled one after the other, and the limit on
 * pieces for a whole program. The grids come from makeGrid and flatGrid and are passed by address,
 * staying in scope as long as the interpolator or modifier that uses them. Results are read from
 * the modifier's splitter, which holds the pieces of the latest range only. The limit is tested in
 * a child process, where the peak memory can be read.
 */
#include "gcode/geometrylines.h"
#include "gcode/heightmapinterpolator.h"
#include "gcode/heightmaplinemodifier.h"

#include "support/boundedchild.h"
#include "support/messagelog.h"
#include "support/vectorstring.h"
#include "util/doubletable.h"

#include <QtTest>

#include <cmath>
#include <limits>
#include <vector>

namespace {

constexpr double NaN = std::numeric_limits<double>::quiet_NaN();

// Kinds of grid for the height rows. The rows pass them as int, so the enum needs no metatype
// declaration.
enum Grid { ColumnNumbers, RowNumbers, OneColumn, MissingFirstCell, Empty };

// 4 x 4 points one millimetre apart from the origin, or a single column.
DoubleTable makeGrid(int kind)
{
    DoubleTable grid;
    // Returned before resize, so the table has neither rows nor columns.
    if (kind == Empty)
        return grid;
    const bool oneColumn = kind == OneColumn || kind == MissingFirstCell;
    grid.resize(4, oneColumn ? 1 : 4);
    for (int row = 0; row < grid.rowCount(); ++row) {
        for (int column = 0; column < grid.columnCount(); ++column) {
            // With column numbers the height at a grid point equals its X, and with row numbers
            // its Y, so a mixed-up axis shows at once. The single-column grids hold 7.
            const double value = kind == RowNumbers ? row : kind == ColumnNumbers ? column : 7;
            grid.setValue(row, column, value);
        }
    }
    // Marks the cell as never measured. It must come after the loops, which would overwrite it.
    if (kind == MissingFirstCell)
        grid.setValue(0, 0, NaN);
    return grid;
}

// The same height everywhere, so that a raised line shows the height that was added and nothing of
// the interpolation.
DoubleTable flatGrid(double height)
{
    DoubleTable grid;
    grid.resize(4, 4);
    for (int row = 0; row < 4; ++row) {
        for (int column = 0; column < 4; ++column)
            grid.setValue(row, column, height);
    }
    return grid;
}

// Three millimetres a side for four points, which puts the points 1 mm apart.
const QRectF Area(0, 0, 3, 3);

// Returns copies, because the next modifyRange replaces what the splitter holds.
std::vector<LineSegment> piecesOf(const HeightMapLineModifier &modifier)
{
    std::vector<LineSegment> pieces;
    for (auto chunk = modifier.splitter().pieces().firstChunk(); chunk; chunk = chunk->next) {
        for (int i = 0; i < chunk->used(); ++i)
            pieces.push_back(chunk->records[i]);
    }
    return pieces;
}

} // namespace

class TestHeightMapLineModifier : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void heightsBetweenGridPoints_data();
    void heightsBetweenGridPoints();
    void flatGridRaisesByItsHeight();
    void consecutiveRangesJoin_data();
    void consecutiveRangesJoin();
    void piecesOfAWholeProgramAreBounded_data();
    void piecesOfAWholeProgramAreBounded();
};

void TestHeightMapLineModifier::heightsBetweenGridPoints_data()
{
    QTest::addColumn<int>("grid");
    QTest::addColumn<double>("x");
    QTest::addColumn<double>("y");
    QTest::addColumn<double>("height");

    QTest::newRow("between columns") << int(ColumnNumbers) << 1.5 << 1.0 << 1.5;
    // Not 0.5, as a straight line would give. A cubic through four columns, with the edge column
    // repeated, sees 0, 0, 1, 2 and halfway gives (9 * 1 - 2) / 16 = 0.4375.
    QTest::newRow("first cell") << int(ColumnNumbers) << 0.5 << 1.0 << 0.4375;
    // The mirrored case at the far edge: 1, 2, 3, 3 gives (9 * 2 + 9 * 3 - 1 - 3) / 16 = 2.5625.
    QTest::newRow("last cell") << int(ColumnNumbers) << 2.5 << 2.7 << 2.5625;
    QTest::newRow("far edge") << int(ColumnNumbers) << 3.0 << 1.0 << 3.0;
    // Outside the map the height of the nearest edge goes on, instead of the slope being carried
    // further.
    QTest::newRow("beyond the far edge") << int(ColumnNumbers) << 3.5 << 9.0 << 3.0;
    QTest::newRow("near edge") << int(ColumnNumbers) << 0.0 << 1.0 << 0.0;
    // Cutting -0.9999 to an integer gives 0, which looks like the first cell. The row holds the
    // height to that of the edge all the same.
    QTest::newRow("just before the near edge") << int(ColumnNumbers) << -0.9999 << 1.0 << 0.0;
    QTest::newRow("before the near edge") << int(ColumnNumbers) << -1.0 << -1.0 << 0.0;
    // Needs row numbers: on a grid of column numbers a slip along Y would not change the height.
    QTest::newRow("just before the near edge along Y") << int(RowNumbers) << 1.0 << -0.9999 << 0.0;
    QTest::newRow("beyond the far edge along Y") << int(RowNumbers) << 1.0 << 4.0 << 3.0;
    // A coordinate that is not a number must give height 0, not NaN, which would spread into the Z
    // of the line.
    QTest::newRow("NaN x") << int(ColumnNumbers) << NaN << 1.0 << 0.0;
    QTest::newRow("NaN y") << int(ColumnNumbers) << 1.0 << NaN << 0.0;
    QTest::newRow("one column takes the first cell") << int(OneColumn) << 2.0 << 2.0 << 7.0;
    QTest::newRow("missing value counts 0") << int(MissingFirstCell) << 0.0 << 0.0 << 0.0;
    QTest::newRow("empty grid") << int(Empty) << 1.0 << 1.0 << 0.0;
}

void TestHeightMapLineModifier::heightsBetweenGridPoints()
{
    QFETCH(int, grid);
    QFETCH(double, x);
    QFETCH(double, y);
    QFETCH(double, height);

    const DoubleTable table = makeGrid(grid);
    const HeightMapInterpolator surface(Area, &table);
    const double found = surface.heightAt(x, y);
    // The message prints 17 digits, enough to tell any two doubles apart.
    QVERIFY2(std::fabs(found - height) < 1e-12,
        qPrintable(QStringLiteral("%1 instead of %2").arg(found, 0, 'g', 17).arg(height)));
}

void TestHeightMapLineModifier::flatGridRaisesByItsHeight()
{
    GeometryLines lines;
    // Travels 2.7 in X, the longer axis, so at a spacing of 1 it becomes three pieces of 1, 1 and
    // 0.7 in X. The plunge adds the fourth.
    lines.append(LineSegment(Vector3D(0.2f, 0.3f, -1), Vector3D(2.9f, 1.7f, -0.5f)));
    LineSegment plunge(Vector3D(2.9f, 1.7f, -0.5f), Vector3D(2.9f, 1.7f, -2.25f));
    plunge.state().setZOnly(true);
    lines.append(plunge);

    const DoubleTable grid = flatGrid(0.375);
    HeightMapLineModifier modifier(Area, 1, 1, &grid);
    modifier.modifyRange(lines, 0, 1, 0);

    const std::vector<LineSegment> pieces = piecesOf(modifier);
    // The diagonal crosses a column every 1 / 2.7 of its length; the plunge
    // stays whole.
    QCOMPARE(int(pieces.size()), 4);
    // 0.375 is exact in binary, so the sum brings in no rounding of its own.
    QCOMPARE(pieces.front().start(), Vector3D(0.2f, 0.3f, float(-1 + 0.375)));
    QCOMPARE(pieces.back().start(), Vector3D(2.9f, 1.7f, float(-0.5 + 0.375)));
    QCOMPARE(pieces.back().end(), Vector3D(2.9f, 1.7f, float(-2.25 + 0.375)));
    for (size_t i = 1; i < pieces.size(); ++i)
        QCOMPARE(pieces[i].start(), pieces[i - 1].end());
}

void TestHeightMapLineModifier::consecutiveRangesJoin_data()
{
    QTest::addColumn<int>("first");
    QTest::addColumn<bool>("joined");

    QTest::newRow("the next range") << 5 << true;
    QTest::newRow("a gap") << 7 << false;
}

void TestHeightMapLineModifier::consecutiveRangesJoin()
{
    QFETCH(int, first);
    QFETCH(bool, joined);

    // Short pieces apart from each other, so that a joint shows.
    GeometryLines lines;
    for (int i = 0; i < 10; ++i) {
        const float x = 0.25f * i;
        lines.append(LineSegment(Vector3D(x, 0.5f, 0), Vector3D(x + 0.125f, 0.5f, 0)));
    }
    const DoubleTable grid = makeGrid(ColumnNumbers);
    HeightMapLineModifier modifier(Area, 1, 1, &grid);
    // The expected heights come from the modifier's own surface, so this test looks at the joint
    // and not at the interpolation.
    const HeightMapInterpolator &surface = modifier.interpolator();

    modifier.modifyRange(lines, 0, 4, 0);
    // Copied out before the second modifyRange, which discards these pieces.
    const Vector3D lastEnd = piecesOf(modifier).back().end();
    QCOMPARE(lastEnd, Vector3D(1.125f, 0.5f, float(surface.heightAt(1.125f, 0.5f))));

    modifier.modifyRange(lines, first, 9, 1);
    const std::vector<LineSegment> pieces = piecesOf(modifier);
    QCOMPARE(int(pieces.size()), 10 - first);
    const float x = 0.25f * first;
    const Vector3D ownStart(x, 0.5f, float(surface.heightAt(x, 0.5f)));
    // A range that follows on takes over the last raised end as its start; after a gap the line
    // keeps its own start.
    QCOMPARE(pieces.front().start(), joined ? lastEnd : ownStart);
    QCOMPARE(pieces.back().end(), Vector3D(2.375f, 0.5f, float(surface.heightAt(2.375f, 0.5f))));
}

void TestHeightMapLineModifier::piecesOfAWholeProgramAreBounded_data()
{
    QTest::addColumn<double>("length");
    QTest::addColumn<qint64>("maxPieces");
    QTest::addColumn<int>("spentAt");
    QTest::addColumn<QString>("error");

    // 20 million pieces of 5 mm, refused before one is made.
    QTest::newRow("a forgotten decimal point")
        << 100000000.0 << PieceBudget::DefaultLimit << 2
        << QStringLiteral("Program needs more than %1 pieces at line 3")
               .arg(PieceBudget::DefaultLimit);
    // 11 pieces a line are taken: the line and its ten cuts.
    QTest::newRow("lines that add up")
        << 50.0 << qint64(1000) << 90 << "Program needs more than 1000 pieces at line 91";
}

void TestHeightMapLineModifier::piecesOfAWholeProgramAreBounded()
{
    QFETCH(double, length);
    QFETCH(qint64, maxPieces);
    QFETCH(int, spentAt);
    QFETCH(QString, error);

    // Run in a child so that its peak memory is measured apart from this process. Only text comes
    // back, so the answers are joined by line breaks and split again below.
    const support::ChildResult result = support::runInChild([&]() -> QString {
        // Program line i moves along X from where line i - 1 ended; all are
        // 50 mm long but line 3, which is as long as the row says.
        const auto x = [length](int i) { return float(50.0 * i + (i >= 3 ? length - 50 : 0)); };
        GeometryLines lines;
        for (int i = 0; i < 200; ++i)
            lines.append(LineSegment(Vector3D(x(i), 1, 0), Vector3D(x(i + 1), 1, 0)));
        const DoubleTable grid = flatGrid(0.5);
        support::MessageLog log;
        HeightMapLineModifier modifier(QRectF(0, 0, 15, 15), 5, 5, &grid);
        // The limit covers the calls together, not one by one, and has to be set before the first
        // line is cut.
        modifier.setMaxPieces(maxPieces);
        int line = 0;
        // The last argument is the program line that the error names, one higher in the text. A
        // false return ends the loop with line still at the refused one.
        while (line < 200 && modifier.modifyRange(lines, line, line, line))
            ++line;
        // Spent stays spent: no later line is cut.
        const bool later = modifier.modifyRange(lines, 199, 199, 199);
        return QStringList { QString::number(line), modifier.error(),
            QString::number(piecesOf(modifier).size()), later ? "cut" : "refused",
            log.warnings().join(QLatin1Char('|')) }
            .join(QLatin1Char('\n'));
    });
    QVERIFY(result.finished);
    // The refused line leaves no pieces behind, and the one warning logged is the error text with
    // its prefix, not repeated by the second refusal.
    QCOMPARE(result.text.split(QLatin1Char('\n')),
        (QStringList { QString::number(spentAt), error, QStringLiteral("0"),
            QStringLiteral("refused"), QStringLiteral("[heightmap] ") + error }));
    QVERIFY2(result.peakKb < 512 * 1024, qPrintable(QString::number(result.peakKb)));
}

QTEST_GUILESS_MAIN(TestHeightMapLineModifier)
#include "tst_heightmaplinemodifier.moc"
