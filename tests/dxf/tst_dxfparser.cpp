/*
 * Runs whole DXF files, held in memory, through the parser and compares the resulting segments or
 * the exact text of the refusal. The files come either from lists of code and value lines, wrapped
 * by entities(), or from DxfWriter where the layout matters less than the shapes. The parse
 * helpers open a buffer, call the parser and flatten its elements into QLineF values, deleting the
 * elements on the way. Most cases take a new parser; the last one keeps a parser through a refusal
 * to show that no state is left over.
 */
#include "drawing.h"

#include "dxf/dxfelementfactory.h"
#include "dxf/dxfline.h"
#include "dxf/dxfparser.h"
#include "support/dxfwriter.h"

#include <QBuffer>
#include <QLineF>
#include <QtTest>

#include <cmath>
#include <memory>

using dxf::DxfElement;
using dxf::DxfParser;
using Segments = QVector<QLineF>;

namespace {

// In millimetres, whatever unit the drawing declares; the circle in scalesDrawingUnits relies on
// that.
constexpr double tolerance = 0.05;

// Every segment of every element, in order; the elements are deleted.
Segments segmentsOf(dxf::ElementList elements)
{
    Segments segments;
    for (DxfElement *element : qAsConst(elements)) {
        for (const dxf::Chord &segment : element->segments())
            segments.append({ segment.start(), segment.end() });
    }
    qDeleteAll(elements);
    return segments;
}

// The device has to be open before the parser gets it, and the data must be set before the buffer
// is opened.
Segments parse(DxfParser &parser, const QByteArray &bytes)
{
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    return segmentsOf(parser.parse(&buffer, tolerance));
}

Segments parse(const QByteArray &bytes)
{
    DxfParser parser;
    return parse(parser, bytes);
}

QString refusal(const QByteArray &bytes, int maxChords = dxf::DxfElement::maxDrawingChords)
{
    DxfParser parser;
    // The limit must be set before the parse that it is to bound.
    parser.setMaxChords(maxChords);
    return drawing::refusal([&] { parse(parser, bytes); });
}

// Each line gets its line end, the last one too, so a list that stops early ends between lines and
// not within one.
QByteArray lines(const QStringList &lines) { return lines.join('\n').toUtf8() + '\n'; }

// The pairs of an ENTITIES section around the entity pairs, then EOF.
QByteArray entities(const QStringList &pairLines)
{
    return lines(QStringList { "0", "SECTION", "2", "ENTITIES" } + pairLines
        + QStringList { "0", "ENDSEC", "0", "EOF" });
}

const QStringList lineOneTwo { "0", "LINE", "10", "1", "20", "2", "11", "3", "21", "4" };
const Segments oneTwo { QLineF(1, 2, 3, 4) };

} // namespace

class TestDxfParser : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void createsElements_data();
    void createsElements();
    void readsPairs_data();
    void readsPairs();
    void keepsVerticesApartFromOtherCodes_data();
    void keepsVerticesApartFromOtherCodes();
    void scalesDrawingUnits_data();
    void scalesDrawingUnits();
    void refusesDrawings_data();
    void refusesDrawings();
    void boundsChords();
    void startsEveryParseAfresh();
};

void TestDxfParser::createsElements_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("type");
    QTest::newRow("LINE") << "LINE" << int(DxfElement::Line);
    QTest::newRow("CIRCLE") << "CIRCLE" << int(DxfElement::Circle);
    QTest::newRow("ARC") << "ARC" << int(DxfElement::Arc);
    QTest::newRow("ELLIPSE") << "ELLIPSE" << int(DxfElement::Ellipse);
    QTest::newRow("LWPOLYLINE") << "LWPOLYLINE" << int(DxfElement::Polyline);
    QTest::newRow("SPLINE") << "SPLINE" << int(DxfElement::Spline);
    // The factory matches names exactly. Blanks are taken off by the parser before it asks, as the
    // row "blanks around the name" below shows.
    QTest::newRow("lower case") << "line" << -1;
    QTest::newRow("with a blank") << "LINE " << -1;
    QTest::newRow("POLYLINE") << "POLYLINE" << -1;
    QTest::newRow("INSERT") << "INSERT" << -1;
    QTest::newRow("TEXT") << "TEXT" << -1;
}

void TestDxfParser::createsElements()
{
    QFETCH(QString, name);
    QFETCH(int, type);
    // Declared before the element so that it is destroyed after it. The other way round, the
    // parent would delete its child first and the unique_ptr would delete it again.
    QObject parent;
    const std::unique_ptr<DxfElement> element(
        dxf::DxfElementFactory().create(name, &parent, tolerance));
    // An unknown name gives a null pointer and not an exception; -1 stands for it in the table.
    QCOMPARE(element ? element->type() : -1, type);
    if (element)
        QCOMPARE(element->parent(), &parent);
}

void TestDxfParser::readsPairs_data()
{
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<Segments>("segments");
    QTest::newRow("plain") << entities(lineOneTwo) << oneTwo;
    QTest::newRow("blanks around codes")
        << entities({ "  0", "LINE", "10  ", "1", " 20 ", "2", "11", "3", "21", "4" }) << oneTwo;
    QTest::newRow("blanks around the name")
        << entities({ "0", "  LINE  ", "10", "1", "20", "2", "11", "3", "21", "4" }) << oneTwo;
    QTest::newRow("CRLF") << entities(lineOneTwo).replace("\n", "\r\n") << oneTwo;
    QTest::newRow("UTF-8 byte-order mark") << "\xef\xbb\xbf" + entities(lineOneTwo) << oneTwo;
    // The pair of code 999 is skipped even in the middle of an entity, and the codes after it
    // still belong to the LINE.
    QTest::newRow("comment inside") << entities(QStringList {
        "0", "LINE", "10", "1", "999", "made by hand", "20", "2", "11", "3", "21", "4" })
                                    << oneTwo;
    // mid(2) drops the pair that begins the LINE, so both X values fall into one entity: 9 first,
    // then 1, which wins.
    QTest::newRow("repeated code keeps the later")
        << entities(QStringList { "0", "LINE", "10", "9" } + lineOneTwo.mid(2)) << oneTwo;
    QTest::newRow("two lines in file order") << entities(
        lineOneTwo + QStringList { "0", "LINE", "10", "5", "20", "6", "11", "7", "21", "8" })
                                             << Segments { QLineF(1, 2, 3, 4), QLineF(5, 6, 7, 8) };
    // Entities outside any section are cut as well.
    QTest::newRow("no sections") << lines(lineOneTwo + QStringList { "0", "EOF" }) << oneTwo;
    QTest::newRow("blank line at the end") << entities(lineOneTwo) + "\n" << oneTwo;
    // Reading stops at EOF, so the text after it is never taken for a group code.
    QTest::newRow("anything after EOF") << entities(lineOneTwo) + "junk\n\x01\x02" << oneTwo;
    // A skipped entity takes its codes with it, so their 10s do not reach the LINE that follows.
    // "LINE" as the value of code 1 starts nothing: only code 0 begins an entity.
    QTest::newRow("lower-case name, TEXT and HATCH ignored") << entities(
        QStringList { "0", "line", "10", "50", "0", "TEXT", "1", "LINE", "10", "70", "0", "HATCH",
            "10", "60" }
        + lineOneTwo) << oneTwo;
    // Code 67 with 1 marks paper space. There even POLYLINE and INSERT are passed over, though in
    // model space they would have the drawing refused.
    QTest::newRow("paper space not cut") << entities(
        QStringList { "0", "LINE", "67", "1", "10", "50", "20", "50", "11", "60", "21", "60", "0",
            "POLYLINE", "67", "1", "0", "INSERT", "67", "1" }
        + lineOneTwo) << oneTwo;
    // Entities in the BLOCKS section only define a block. Neither the LINE nor the INSERT in it
    // may be cut or refused.
    QTest::newRow("block definition not cut")
        << lines(QStringList { "0", "SECTION", "2", "BLOCKS", "0", "BLOCK", "2", "B", "0", "LINE",
               "10", "50", "20", "50", "11", "60", "21", "60", "0", "INSERT", "2", "C", "0",
               "ENDBLK", "0", "ENDSEC" })
            + entities(lineOneTwo)
        << oneTwo;
}

void TestDxfParser::readsPairs()
{
    QFETCH(QByteArray, file);
    QFETCH(Segments, segments);
    QCOMPARE(parse(file), segments);
}

void TestDxfParser::keepsVerticesApartFromOtherCodes_data()
{
    QTest::addColumn<bool>("everySection");
    QTest::newRow("bare") << false;
    QTest::newRow("every section") << true;
}

// With one map for every code, XDATA 1010 would land on vertex 61's X and
// a true colour (420) on vertex 2's.
void TestDxfParser::keepsVerticesApartFromOtherCodes()
{
    QFETCH(bool, everySection);
    QVector<DxfWriter::Vertex> vertices;
    // Y swings between 0 and 3, so a vertex lost, swapped or overwritten changes the segments. The
    // 62 vertices of the open polyline make 61 of them.
    for (int i = 0; i < 62; ++i)
        vertices.append({ QPointF(i, i % 2 ? 3 : 0) });
    DxfWriter writer;
    // The extra pairs come after the polyline and belong to it, so they reach the same reader as
    // its vertices.
    writer.lwpolyline(vertices, false).pair(420, "16711680").xdata();
    DxfWriter::Options options;
    options.everySection = everySection;
    const Segments segments = parse(writer.bytes(options));
    QCOMPARE(segments.size(), 61);
    for (int i = 0; i < segments.size(); ++i) {
        QCOMPARE(segments[i].p1(), vertices[i].point);
        QCOMPARE(segments[i].p2(), vertices[i + 1].point);
    }
}

void TestDxfParser::scalesDrawingUnits_data()
{
    QTest::addColumn<int>("units");
    QTest::addColumn<double>("millimetres");
    QTest::newRow("none") << -1 << 1.0;
    QTest::newRow("unitless") << 0 << 1.0;
    QTest::newRow("inches") << 1 << 25.4;
    QTest::newRow("millimetres") << 4 << 1.0;
    QTest::newRow("centimetres") << 5 << 10.0;
    QTest::newRow("metres") << 6 << 1000.0;
}

// The chords of a curve stay within the tolerance in millimetres, whatever
// the drawing's unit.
void TestDxfParser::scalesDrawingUnits()
{
    QFETCH(int, units);
    QFETCH(double, millimetres);
    DxfWriter square;
    square.lwpolyline({ { { 0, 0 } }, { { 1, 0 } }, { { 1, 1 } }, { { 0, 1 } } }, true);
    DxfWriter::Options options;
    options.units = units;
    const double m = millimetres;
    // The unit square takes on the unit's size in millimetres, and being closed it gets a fourth
    // side back to its start. The inner brackets keep the commas of the list from splitting the
    // macro's arguments.
    QCOMPARE(parse(square.bytes(options)),
        (Segments {
            QLineF(0, 0, m, 0), QLineF(m, 0, m, m), QLineF(m, m, 0, m), QLineF(0, m, 0, 0) }));

    DxfWriter circle;
    circle.circle({ 0, 0 }, 1);
    QBuffer buffer;
    buffer.setData(circle.bytes(options));
    buffer.open(QIODevice::ReadOnly);
    // This bypasses the parse helper because the element's corner is needed too. The parser is a
    // temporary, gone after this line, so the elements must stand without it.
    dxf::ElementList elements = DxfParser().parse(&buffer, tolerance);
    QCOMPARE(elements.size(), 1);
    const QPointF corner = elements.first()->lowerCorner();
    // A tolerance taken in drawing units would let the chords stray by 0.05 * 25.4 = 1.27 mm in
    // inches and by 50 mm in metres.
    QVERIFY2(std::abs(corner.x() + m) <= tolerance && std::abs(corner.y() + m) <= tolerance,
        qPrintable(QStringLiteral("(%1, %2)").arg(corner.x()).arg(corner.y())));
    drawing::verifyNear(elements.first()->segments(), drawing::circleAbout({ 0, 0 }, m), tolerance);
    qDeleteAll(elements);
}

void TestDxfParser::refusesDrawings_data()
{
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<QString>("reason");
    QTest::newRow("code line abc at line 7") << entities({ "0", "LINE", "abc", "1", "20", "2" })
                                             << "line 7: group code expected, found \"abc\"";
    QTest::newRow("other format") << QByteArray("<svg>\n</svg>\n")
                                  << "line 1: group code expected, found \"<svg>\"";
    // The end of the file is reported before the missing code 21: nothing shows that the entity
    // was complete.
    QTest::newRow("LINE without 21, then the end of the file")
        << lines({ "0", "SECTION", "2", "ENTITIES", "0", "LINE", "10", "1", "20", "2", "11", "3" })
        << "LINE at line 5: the file ends inside it; it was cut short";
    QTest::newRow("value line missing")
        << QByteArray("0\nSECTION\n2\nENTITIES\n0\n")
        << "line 5: the file ends after group code 0, before its value; it was cut short";
    // The LINE in it is whole, but a drawing that was cut short is refused altogether and not cut
    // in part.
    QTest::newRow("section never ended")
        << lines(QStringList { "0", "SECTION", "2", "ENTITIES" } + lineOneTwo
               + QStringList { "0", "TEXT" })
        << "line 1: the file ends inside the ENTITIES section that starts here; it was cut short";
    QTest::newRow("1e400 as a radius")
        << entities({ "0", "CIRCLE", "10", "0", "20", "0", "40", "1e400" })
        << "CIRCLE at line 5: group code 40 holds \"1e400\", not a finite number";
    QTest::newRow("LINE with letters for X")
        << entities({ "0", "LINE", "10", "abc", "20", "2", "11", "3", "21", "4" })
        << "LINE at line 5: group code 10 holds \"abc\", not a finite number";
    // The second LINE ends the first one, which is then checked and found without code 11. The
    // good LINE after it does not save the drawing.
    QTest::newRow("LINE without its end")
        << entities(QStringList { "0", "LINE", "10", "1", "20", "2" } + lineOneTwo)
        << "LINE at line 5: group code 11 is missing";
    // The vertex's X must not be dropped, letting the next vertex count.
    QTest::newRow("LWPOLYLINE vertex without its Y") << entities(
        { "0", "LWPOLYLINE", "90", "2", "10", "0", "20", "0", "10", "5", "10", "7", "20",
            "7" }) << "LWPOLYLINE at line 5: the Y of vertex 2 is not a finite number";
    // A second 20 with no 10 before it begins a new vertex and does not replace the Y of the
    // first. Vertices are counted from 1 in the message.
    QTest::newRow("LWPOLYLINE vertex without its X")
        << entities({ "0", "LWPOLYLINE", "90", "2", "10", "0", "20", "0", "20", "7" })
        << "LWPOLYLINE at line 5: the X of vertex 2 is not a finite number";
    QTest::newRow("SPLINE ends before its last Y") << entities(
        { "0", "SPLINE", "71", "2", "73", "3", "10", "0", "20", "0", "10", "1", "20", "1", "10",
            "2" }) << "SPLINE at line 5: the Y of control point 3 is not a finite number";
    QTest::newRow("INSERT at line 19")
        << entities(lineOneTwo + QStringList { "0", "TEXT", "1", "A" }
               + QStringList { "0", "INSERT", "2", "B", "10", "0", "20", "0" })
        << "INSERT at line 19: block references are not supported; explode the blocks";
    QTest::newRow("POLYLINE beside a LINE")
        << entities(QStringList { "0", "POLYLINE", "66", "1", "0", "VERTEX", "10", "0", "20", "0",
                        "0", "SEQEND" }
               + lineOneTwo)
        << "POLYLINE at line 5: old-style POLYLINE is not supported; save as LWPOLYLINE";
    // The length is given because the bytes hold a zero, at which a plain C string would end.
    QTest::newRow("binary sentinel") << QByteArray("AutoCAD Binary DXF\r\n\x1a\0\x01\x02", 24)
                                     << "line 1: this is a binary DXF file; save the drawing as a "
                                        "text DXF file";
    // With nothing to cut, the refusal counts what was found and then gives the first POLYLINE's
    // own reason. VERTEX and SEQEND are parts of a POLYLINE and are not counted.
    QTest::newRow("only POLYLINE and VERTEX")
        << entities({ "0", "POLYLINE", "66", "1", "0", "VERTEX", "10", "0", "20", "0", "0",
               "VERTEX", "10", "5", "20", "0", "0", "SEQEND", "0", "POLYLINE", "0", "SEQEND", "0",
               "TEXT", "1", "A" })
        << "the drawing holds no LINE, CIRCLE, ARC, ELLIPSE, LWPOLYLINE or SPLINE to cut; found "
           "POLYLINE 2, TEXT 1; POLYLINE at line 5: old-style POLYLINE is not supported; save as "
           "LWPOLYLINE";
    // Paper space is named in the count, so that the user sees why a drawing with a LINE in it
    // holds nothing to cut.
    QTest::newRow("only paper space")
        << entities({ "0", "LINE", "67", "1", "10", "0", "20", "0", "11", "1", "21", "1" })
        << "the drawing holds no LINE, CIRCLE, ARC, ELLIPSE, LWPOLYLINE or SPLINE to cut; found "
           "LINE in paper space 1";
    QTest::newRow("no entity") << entities({})
                               << "the drawing holds no LINE, CIRCLE, ARC, ELLIPSE, LWPOLYLINE or "
                                  "SPLINE to cut; found no entity";
    QTest::newRow("empty file") << QByteArray() << "line 1: the file is empty";
    DxfWriter inFeet;
    inFeet.line({ 0, 0 }, { 1, 1 });
    DxfWriter::Options feet;
    feet.units = 2;
    QTest::newRow("feet") << inFeet.bytes(feet)
                          << "line 7: the drawing unit $INSUNITS 2 is not supported; draw in "
                             "millimetres, centimetres, metres or inches";
    QTest::newRow("unit after the entities")
        << entities(lineOneTwo).replace("0\nEOF\n", "0\nSECTION\n2\nHEADER\n9\n$INSUNITS\n70\n1\n")
        << "line 23: the drawing unit comes after the entities it applies to";
    // One character over the limit, and in a comment: the length counts even where the value is
    // not used.
    QTest::newRow("line over 64 KiB")
        << entities({ "999", QString(DxfParser::maxLineLength + 1, 'x') })
        << QStringLiteral("line 6: the line is longer than %L1 characters")
               .arg(DxfParser::maxLineLength);
}

void TestDxfParser::refusesDrawings()
{
    QFETCH(QByteArray, file);
    QFETCH(QString, reason);
    QCOMPARE(refusal(file), reason);
}

void TestDxfParser::boundsChords()
{
    DxfWriter hundred;
    for (int i = 0; i < 100; ++i)
        hundred.line({ 0, double(i) }, { 1, double(i) });
    // Exactly at the limit is still accepted; an empty text means no refusal.
    QCOMPARE(refusal(hundred.bytes(), 100), QString());
    QVector<int> lines;
    // The extra line goes into a copy, so hundred keeps its 100. The writer fills the list with
    // line numbers, and the last one is where the refused entity starts.
    const QByteArray oneMore = DxfWriter(hundred).line({ 0, 0 }, { 5, 5 }).bytes({}, &lines);
    QCOMPARE(refusal(oneMore, 100),
        QStringLiteral("LINE at line %1: with it the drawing takes more than 100 chords")
            .arg(lines.last()));
    // A curve is refused before it makes its chords.
    lines.clear();
    DxfWriter circle;
    // The numbers sit right at the edge: the LINE uses one of the 100 chords, and radius 100 at
    // tolerance 0.05 needs 6.283 / 0.0632 = 99.3, rounded up to 100.
    circle.line({ 0, 0 }, { 1, 1 }).circle({ 0, 0 }, 100);
    const QByteArray withCircle = circle.bytes({}, &lines);
    QCOMPARE(refusal(withCircle, 100),
        QStringLiteral("CIRCLE at line %1: it takes 100 chords, more than the 99 left of the "
                       "drawing's limit")
            .arg(lines.last()));
}

// A reader that was left inside an entity carries nothing into the next file.
void TestDxfParser::startsEveryParseAfresh()
{
    DxfWriter arcs;
    arcs.arc({ 0, 0 }, 5, 0, 90).lwpolyline({ { { 0, 0 }, 1 }, { { 4, 0 } } }, false);
    const QByteArray whole = arcs.bytes();
    DxfParser parser;
    // Half the file must be refused, or the parser would not have been stopped midway and the
    // comparison below would prove nothing.
    QVERIFY(!drawing::refusal([&] { parse(parser, whole.left(whole.size() / 2)); }).isEmpty());
    QCOMPARE(parse(parser, whole), parse(whole));
    // Guards against two equal but empty results. The quarter arc alone takes 6 chords.
    QVERIFY(parse(whole).size() > 2);
}

QTEST_GUILESS_MAIN(TestDxfParser)
#include "tst_dxfparser.moc"
