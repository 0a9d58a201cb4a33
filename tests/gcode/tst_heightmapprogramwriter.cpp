/*
 * Checks the text that results when a program is written again on a height map: moves come out cut
 * and raised, while lines the map does not touch are copied with the blanks around them trimmed.
 * The helper written() takes the full path: it loads the text, parses it through a reader into a
 * model, and hands both text and model to the writer. Maps are flat, so the expected Z is the
 * programmed one plus a constant. Written lines end in CR LF, whatever the input used.
 */
#include "gcode/gcodemodel.h"
#include "gcode/gcodeviewparse.h"
#include "gcode/heightmapprogramwriter.h"
#include "gcode/programdata.h"
#include "gcode/programdatareader.h"
#include "util/doubletable.h"

#include <QRegularExpression>
#include <QtTest>

#include <memory>

namespace {

// A flat surface height over (0, 0, 20, 20), pieces at most step long.
struct FlatMap
{
    DoubleTable grid;
    QRectF area { 0, 0, 20, 20 };
    float step;

    // Takes the height and the number of points per side. Points enclose one interval fewer, so 5
    // points over 20 mm give a step of 5; at least 2 are needed to avoid dividing by zero.
    FlatMap(double height, int points)
        : step(float(20.0 / (points - 1)))
    {
        grid.resize(points, points);
        for (int row = 0; row < points; ++row) {
            for (int column = 0; column < points; ++column)
                grid.setValue(row, column, height);
        }
    }
};

// The program written again on the map, or a null text when the writer
// refused.
QString written(const QString &program, const FlatMap &map, qint64 maxPieces = 0)
{
    ProgramData data;
    data.loadText(program);
    ProgramDataReader reader(&data, nullptr);
    GcodeViewParse parser;
    parser.setAxisSigns(1, 1, 1);
    // parse hands over a model that the caller owns.
    std::unique_ptr<GCodeModel> model(parser.parse(&reader));
    HeightMapProgramWriter writer(map.area, map.step, map.step, &map.grid);
    // 0 leaves the writer's own limit in place.
    if (maxPieces)
        writer.setMaxPieces(maxPieces);
    QString text;
    if (!writer.write(data, *model, nullptr, text))
        return QString();
    return text;
}

} // namespace

class TestHeightMapProgramWriter : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void linesWrittenOnTheMap_data()
    {
        QTest::addColumn<QString>("program");
        QTest::addColumn<int>("points"); // per side of the map
        // Left empty for the arc row, which linesWrittenOnTheMap then checks by pattern instead of
        // by full text.
        QTest::addColumn<QString>("expected");

        // Five points cut every 5 mm, so X10 becomes two lines. F300 goes with the first piece
        // only, and Z is -1 + 0.5 = -0.5.
        QTest::newRow("moves cut at the grid, comment and G53 kept")
            << "G0 X0 Y0 Z-1\nG1 X10 F300\n(NOTE)\nG53 G0 Z0" << 5
            << "G0X0.000Y0.000Z-0.500\r\nG1F300X5.000Y0.000Z-0.500\r\nX10.000Y0.000Z-0.500\r\n"
               "(NOTE)\r\nG53 G0 Z0\r\n";
        QTest::newRow("G53 with a move in XY is never laid on the map")
            << "G1 X1 F100\nG53 G1 X10 Y10" << 2
            << "G1F100X1.000Y0.000Z0.500\r\nG53 G1 X10 Y10\r\n";
        // Two points make a single 20 mm step, so in these rows a short straight move is raised
        // but not cut. The blank line survives as a blank line.
        QTest::newRow("lines without motion copied trimmed")
            << "  M3 S1000  \n\n  (a comment)\nG1 X1" << 2
            << "M3 S1000\r\n\r\n(a comment)\r\nG1X1.000Y0.000Z0.500\r\n";
        QTest::newRow("G word without motion word copied")
            << "G1 X1\nG90 X2" << 2 << "G1X1.000Y0.000Z0.500\r\nG90 X2\r\n";
        // The second line has no G word but moves under the G1 in force. It is written with X, Y
        // and Z, since the raised Z has to be stated.
        QTest::newRow("coordinates after G1 rewritten")
            << "G1 X1\nX2 Y1" << 2 << "G1X1.000Y0.000Z0.500\r\nX2.000Y1.000Z0.500\r\n";
        // Arcs are written as G1 pieces: a modal arc line that followed
        // them unchanged would run straight.
        QTest::newRow("coordinates after an arc rewritten")
            << "X0 Y0 Z0\nG2 X2 Y0 I1 J0 F50\nX4 Y0 I1 J0" << 2 << "";
        QTest::newRow("other words kept, plane dropped")
            << "N10 g17 g1 x10 y0 f300 S100" << 2 << "N10G1F300S100X10.000Y0.000Z0.500\r\n";
        // The map is in millimetres and the program in inches: 0.5 / 25.4 = 0.0197, written as
        // 0.020.
        QTest::newRow("inches") << "G20\nG1 X0.5" << 2 << "G20\r\nG1X0.500Y0.000Z0.020\r\n";
        // Start and end are raised alike on a flat map, so the increment in Z is 0.
        QTest::newRow("increments") << "G91\nG1 X5\nG1 X5 Y2" << 2
                                    << "G91\r\nG1X5.000Y0.000Z0.000\r\nG1X5.000Y2.000Z0.000\r\n";
        QTest::newRow("accents kept") << QString::fromUtf8(" (café µm) \nG1 X1 (é)") << 2
                                      << QString::fromUtf8("(café µm)\r\nG1X1.000Y0.000Z0.500\r\n");
        QTest::newRow("Cyrillic kept") << QString::fromUtf8("(Привет)\t\nG1 X1") << 2
                                       << QString::fromUtf8("(Привет)\r\nG1X1.000Y0.000Z0.500\r\n");
    }
    void linesWrittenOnTheMap()
    {
        QFETCH(QString, program);
        QFETCH(int, points);
        QFETCH(QString, expected);
        const QString text = written(program, FlatMap(0.5, points));
        if (!expected.isEmpty()) {
            QCOMPARE(text, expected);
            // Held in 16 bits for a last line that needs them, it is written alike.
            const QString wide = QString::fromUtf8("(Да)");
            // Appending a line that fits no 8-bit encoding must not change how the lines before it
            // are written.
            QCOMPARE(written(program + QLatin1Char('\n') + wide, FlatMap(0.5, points)),
                expected + wide + QStringLiteral("\r\n"));
            return;
        }
        // The arcs: straight pieces, the first with the line's other words.
        QStringList lines = text.split(QStringLiteral("\r\n"));
        QVERIFY2(lines.size() > 4, qPrintable(text));
        // No motion word has been given yet, so the coordinates are copied as they stand.
        QCOMPARE(lines.first(), QStringLiteral("X0 Y0 Z0"));
        lines.removeFirst();
        QVERIFY(lines.first().startsWith(QLatin1String("G1F50X")));
        const QRegularExpression coordinates(
            QStringLiteral("^X-?\\d+\\.\\d{3}Y-?\\d+\\.\\d{3}Z0\\.500$"));
        // Starts at 1 because the first piece carries G1F50, and stops before the empty entry that
        // split leaves after the final CR LF.
        for (int i = 1; i < lines.size() - 1; ++i)
            QVERIFY2(coordinates.match(lines.at(i)).hasMatch(), qPrintable(lines.at(i)));
        QCOMPARE(lines.at(lines.size() - 2), QStringLiteral("X4.000Y0.000Z0.500"));
        QCOMPARE(lines.last(), QString());
    }

    void arcsBecomeStraightPieces()
    {
        // The G2 line reads G17, G2, X, Y, I, J and F: G17 goes, G1 and F stay joined.
        const QString text = written(QStringLiteral("G17 G2 X10 Y0 I5 J0 F300"), FlatMap(0, 5));
        const QStringList lines = text.split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
        // A half circle of radius 5 is about 15.7 mm long, so at a step of 5 it cannot fit in two
        // pieces.
        QVERIFY2(lines.size() > 2, qPrintable(text));
        QVERIFY2(lines.first().startsWith(QLatin1String("G1F300X")), qPrintable(lines.first()));
        QCOMPARE(lines.last(), QStringLiteral("X10.000Y0.000Z0.000"));
        QVERIFY(text.endsWith(QLatin1String("\r\n")));
    }

    void tooManyPiecesRefuse()
    {
        // 20 mm in steps of 0.1 mm is 200 pieces: more than the budget.
        QCOMPARE(written(QStringLiteral("G1 X20"), FlatMap(0, 201), 50), QString());
        // The same program passes with room for 500 pieces, which shows that the refusal above
        // came from the limit.
        QVERIFY(!written(QStringLiteral("G1 X20"), FlatMap(0, 201), 500).isEmpty());
    }
};

QTEST_GUILESS_MAIN(TestHeightMapProgramWriter)
#include "tst_heightmapprogramwriter.moc"
