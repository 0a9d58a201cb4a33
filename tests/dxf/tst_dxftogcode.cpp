/*
 * Checks the whole way from a DXF drawing to a G-code program. DxfWriter builds drawings in
 * memory, convert() hands their bytes to FileConverter as an open device, and the text that comes
 * back is compared with another conversion or checked line by line. A refusal leaves the converter
 * as a thrown QString, so the failure tests look at its wording. Table tests take their rows from
 * the slot of the same name ending in _data, which Qt Test runs first. The class has no fields, so
 * no test depends on another.
 */
#include "drawing.h"

#include "dxf/dxftogcode.h"
#include "dxf/fileconverter.h"
#include "support/dxfwriter.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include <thread>

using dxf::FileConverter;
using dxf::GenerationSettings;

namespace {

// One drawing of all six entities, with bulges, knots and weights.
DxfWriter sixEntities()
{
    DxfWriter writer;
    // A bulge is the tangent of a quarter of the arc's angle: 0.5 bends a side by about 106
    // degrees, and -1 makes a clockwise half circle. The cubic spline has 5 points and so needs 5
    // + 3 + 1 = 9 knots; the quadratic one is given an empty knot list.
    writer.line({ 0, 0 }, { 40, 0 })
        .circle({ 20, 20 }, 5)
        .arc({ 60, 10 }, 8, 30, 200)
        .ellipse({ 90, 20 }, { 10, 4 }, 0.5, 0, 6.283185307179586)
        .lwpolyline({ { { 0, 40 }, 0.5 }, { { 20, 40 } }, { { 20, 60 }, -1 }, { { 0, 60 } } }, true)
        .spline(3, { { 100, 0 }, { 110, 15 }, { 120, -5 }, { 130, 10 }, { 140, 0 } },
            { 0, 0, 0, 0, 0.5, 1, 1, 1, 1 }, { 1, 2, 1, 1, 1 })
        .spline(2, { { 0, 80 }, { 10, 90 }, { 20, 80 }, { 30, 90 } }, {});
    return writer;
}

QString convert(const QByteArray &bytes, const GenerationSettings &settings)
{
    QBuffer buffer;
    // QBuffer ignores setData() once it is open, so the bytes go in first.
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    return FileConverter(&buffer).convert(&settings, "Converted from sheet.dxf");
}

} // namespace

class TestDxfToGcode : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void convertsHoweverTheFileIsDressed();
    void tellsDrawingsByName_data();
    void tellsDrawingsByName();
    void convertsFiles();
    void sharesNothingBetweenConversions();
    void refusesWithReason_data();
    void refusesWithReason();
    void convertsFuzzSeeds_data();
    void convertsFuzzSeeds();
};

// Sections, blocks, XDATA, true colours, CRLF and a byte-order mark change
// nothing that is cut.
void TestDxfToGcode::convertsHoweverTheFileIsDressed()
{
    const DxfWriter writer = sixEntities();
    const GenerationSettings settings = drawing::axisBlade();
    const QString bare = convert(writer.bytes(), settings);
    drawing::verifyLines(bare);
    // Keeps the comparison below from passing on two programs that are equally empty or cut short.
    QVERIFY(bare.count('\n') > 100);
    DxfWriter::Options dressed;
    dressed.everySection = true;
    dressed.crlf = true;
    dressed.utf8Bom = true;
    QCOMPARE(convert(writer.bytes(dressed), settings), bare);
    // The block's own LINE runs from (500, 500).
    QVERIFY(!bare.contains("X500"));
}

void TestDxfToGcode::tellsDrawingsByName_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("drawing");
    QTest::newRow("sheet.final.dxf") << "/cut/sheet.final.dxf" << true;
    QTest::newRow("PART.DXF") << "PART.DXF" << true;
    QTest::newRow("part(1).dxf") << "part(1).dxf" << true;
    QTest::newRow("part.nc") << "part.nc" << false;
    // Only the file name counts: a folder ending in .dxf does not make its files drawings.
    QTest::newRow("dxf folder") << "/cut.dxf/part" << false;
    QTest::newRow("part.dxf.nc") << "part.dxf.nc" << false;
}

void TestDxfToGcode::tellsDrawingsByName()
{
    QFETCH(QString, name);
    QFETCH(bool, drawing);
    QCOMPARE(FileConverter::isDxf(name), drawing);
}

void TestDxfToGcode::convertsFiles()
{
    QTemporaryDir dir;
    // Declared after the directory, so the file is closed before the directory is removed.
    QFile file(dir.filePath("sheet.final.dxf"));
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(sixEntities().bytes());
    // Closing flushes the bytes to disk; the file is then opened again for reading from its start.
    file.close();
    QVERIFY(file.open(QIODevice::ReadOnly));
    const GenerationSettings settings = drawing::commandBlade();
    const QString program
        = FileConverter(&file).convert(&settings, "Converted from sheet.final.dxf");
    // The converter reads the device to its end but leaves it open: closing stays with the caller.
    QVERIFY(file.atEnd());
    QVERIFY(file.isOpen());
    QVERIFY(program.startsWith("%\n(Converted from sheet.final.dxf)\nG17 G21 G90\n"));
    QVERIFY(program.endsWith("\nM2\n%"));
    drawing::verifyLines(program, { "M62", "M63" });
}

void TestDxfToGcode::sharesNothingBetweenConversions()
{
    const QByteArray bytes = sixEntities().bytes();
    const GenerationSettings settings = drawing::axisBlade();
    const QString first = convert(bytes, settings);
    // A second run in the same thread shows up anything the first one left behind.
    QCOMPARE(convert(bytes, settings), first);

    QString programs[2];
    std::thread threads[2];
    // Each thread writes only its own element of programs and only reads bytes and settings. The
    // index is captured by value because the loop changes it while the threads run.
    for (int i = 0; i < 2; ++i)
        threads[i] = std::thread([&, i] { programs[i] = convert(bytes, settings); });
    // The results may be read only after both joins, and a std::thread destroyed unjoined would
    // end the process.
    for (std::thread &thread : threads)
        thread.join();
    QCOMPARE(programs[0], first);
    QCOMPARE(programs[1], first);
}

void TestDxfToGcode::refusesWithReason_data()
{
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<int>("feedRate");
    QTest::addColumn<QString>("reason");
    DxfWriter line;
    line.line({ 0, 0 }, { 1, 1 });
    QTest::newRow("drawing") << QByteArray("0\nSECTION\n2\nENTITIES\n0\nLINE\nabc\n1\n") << 1000
                             << "Can't convert the drawing: line 7: group code expected, found "
                                "\"abc\"";
    QTest::newRow("feed -1")
        << line.bytes() << -1
        << "Can't convert the drawing: the blade's cutting feed is not set: fill in "
           "\"Feed rate, mm/min\" of the DXF to G code settings in the task's "
           "settings";
}

void TestDxfToGcode::refusesWithReason()
{
    QFETCH(QByteArray, file);
    QFETCH(int, feedRate);
    QFETCH(QString, reason);
    GenerationSettings settings = drawing::axisBlade();
    settings.setFeedRate(feedRate);
    QCOMPARE(drawing::refusal([&] { convert(file, settings); }), reason);

    QBuffer buffer;
    buffer.setData(file);
    buffer.open(QIODevice::ReadOnly);
    QCOMPARE(drawing::refusal([&] { dxf::DxfToGcode(&buffer).convert(nullptr, "T"); }),
        QString("Can't convert the drawing: there are no conversion settings"));
}

// The fuzz target's seeds, among them its findings: a program of plain
// lines or a refusal, and a program no longer than its drawing calls for.
void TestDxfToGcode::convertsFuzzSeeds_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<int>("maxLines");
    const QDir seeds(QStringLiteral(CNC_SOURCE_DIR "/tests/fuzz/corpus_dxf"));
    const QStringList names = seeds.entryList(QDir::Files);
    // A missing or empty folder would give no rows, and the test would then check nothing.
    QVERIFY(names.size() >= 10);
    for (const QString &name : names) {
        // An ellipse whose end parameter lies ten thousand turns on.
        const int maxLines = name == "ellipse_many_turns.dxf" ? 400 : 2000;
        QTest::newRow(qPrintable(name)) << seeds.filePath(name) << maxLines;
    }
}

void TestDxfToGcode::convertsFuzzSeeds()
{
    QFETCH(QString, path);
    QFETCH(int, maxLines);
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const GenerationSettings settings = drawing::axisBlade();
    try {
        const QString program = FileConverter(&file).convert(&settings, "T");
        drawing::verifyLines(program);
        QVERIFY2(program.count('\n') <= maxLines, qPrintable(QString::number(program.count('\n'))));
    } catch (const QString &reason) {
        // Only a QString counts as a refusal; an exception of another type is not caught here and
        // fails the run.
        QVERIFY(reason.startsWith("Can't convert the drawing: "));
    }
}

QTEST_GUILESS_MAIN(TestDxfToGcode)
#include "tst_dxftogcode.moc"
