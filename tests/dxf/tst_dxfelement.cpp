/*
 * Pins down what the elements share: how a group code's text becomes a value, how a LINE is built
 * from its codes, and how segments are shifted and rebuilt. The static value readers are lenient
 * and answer 0 for text that is no number, while reading a LINE is strict and throws on the same
 * text. Shifting changes the element it is called on, and a fresh read builds the segments anew.
 * The shift and ownership cases use drawing::Chain beside DxfLine, so that an element of several
 * segments is covered as well.
 */
#include "drawing.h"

#include "dxf/dxfline.h"

#include <QtTest>

using dxf::DxfElement;
using dxf::DxfLine;
using dxf::GroupMap;

// Needed for the GroupMap columns below, which pass through QVariant.
Q_DECLARE_METATYPE(GroupMap)

class TestDxfElement : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void readsValues_data();
    void readsValues();
    void readsLine_data();
    void readsLine();
    void refusesLineWithoutItsPoints_data();
    void refusesLineWithoutItsPoints();
    void shiftsSegments();
    void ownsItsSegments();
};

void TestDxfElement::readsValues_data()
{
    QTest::addColumn<GroupMap>("groups");
    QTest::addColumn<double>("doubleValue");
    QTest::addColumn<int>("intValue");
    QTest::addColumn<bool>("boolValue");
    // A missing code gives -1 for both numbers but false for the flag, so boolValue is not just
    // intValue compared with 0: "-12" reads as true.
    QTest::newRow("missing") << GroupMap {} << -1.0 << -1 << false;
    QTest::newRow("integer") << GroupMap { { 70, "4" } } << 4.0 << 4 << true;
    QTest::newRow("zero") << GroupMap { { 70, "0" } } << 0.0 << 0 << false;
    QTest::newRow("blanks around") << GroupMap { { 70, "  7 " } } << 7.0 << 7 << true;
    // intValue does not round or cut off: text that is not a whole number as written gives 0, even
    // "1.5e3", whose value is whole. boolValue follows it to false.
    QTest::newRow("fraction is no integer") << GroupMap { { 70, "2.5" } } << 2.5 << 0 << false;
    QTest::newRow("exponent") << GroupMap { { 70, "1.5e3" } } << 1500.0 << 0 << false;
    QTest::newRow("negative") << GroupMap { { 70, "-12" } } << -12.0 << -12 << true;
    QTest::newRow("comma is no separator") << GroupMap { { 70, "2,5" } } << 0.0 << 0 << false;
    QTest::newRow("letters") << GroupMap { { 70, "abc" } } << 0.0 << 0 << false;
    QTest::newRow("empty") << GroupMap { { 70, "" } } << 0.0 << 0 << false;
    // No machine moves to these: they read as no number.
    QTest::newRow("inf") << GroupMap { { 70, "inf" } } << 0.0 << 0 << false;
    QTest::newRow("nan") << GroupMap { { 70, "nan" } } << 0.0 << 0 << false;
    QTest::newRow("overflow") << GroupMap { { 70, "1e999" } } << 0.0 << 0 << false;
}

void TestDxfElement::readsValues()
{
    QFETCH(GroupMap, groups);
    QFETCH(double, doubleValue);
    QFETCH(int, intValue);
    QFETCH(bool, boolValue);
    QCOMPARE(DxfElement::doubleValue(70, groups), doubleValue);
    QCOMPARE(DxfElement::intValue(70, groups), intValue);
    QCOMPARE(DxfElement::boolValue(70, groups), boolValue);
}

void TestDxfElement::readsLine_data()
{
    QTest::addColumn<GroupMap>("groups");
    QTest::addColumn<QPointF>("start");
    QTest::addColumn<QPointF>("end");
    QTest::addColumn<QPointF>("lowerCorner");
    // The corner takes its X from one end and its Y from the other, so it need not be a point of
    // the line.
    QTest::newRow("end below left")
        << GroupMap { { 10, "5" }, { 20, "5" }, { 11, "2" }, { 21, "8" } } << QPointF(5, 5)
        << QPointF(2, 8) << QPointF(2, 5);
    QTest::newRow("blanks and exponent")
        << GroupMap { { 10, " 1e1 " }, { 20, "-0.5" }, { 11, "0" }, { 21, "2.25" } }
        << QPointF(10, -0.5) << QPointF(0, 2.25) << QPointF(0, -0.5);
    QTest::newRow("Z ignored") << GroupMap { { 10, "1" }, { 20, "2" }, { 30, "7" }, { 11, "3" },
        { 21, "4" }, { 31, "-9" } }
                               << QPointF(1, 2) << QPointF(3, 4) << QPointF(1, 2);
}

void TestDxfElement::readsLine()
{
    QFETCH(GroupMap, groups);
    QFETCH(QPointF, start);
    QFETCH(QPointF, end);
    QFETCH(QPointF, lowerCorner);
    DxfLine line;
    QCOMPARE(line.type(), int(DxfElement::Line));
    // Before the first read there is no geometry, and the corner is the origin.
    QCOMPARE(line.lowerCorner(), QPointF(0, 0));
    QVERIFY(line.segments().isEmpty());
    line.read({ groups });
    QCOMPARE(line.start(), start);
    QCOMPARE(line.end(), end);
    QCOMPARE(line.lowerCorner(), lowerCorner);
    // Two points make a list of one segment, from the first to the second.
    const dxf::SegmentList itself({ start, end });
    QCOMPARE(line.segments(), itself);
    QCOMPARE(line.elements(), dxf::ElementList { &line });
    // A second read keeps the line as its own one segment.
    line.read({ groups });
    QCOMPARE(line.segments(), itself);
}

// A coordinate that is missing or no number would end the cut at a point
// nobody drew, so the line is refused, naming its line in the file.
void TestDxfElement::refusesLineWithoutItsPoints_data()
{
    QTest::addColumn<GroupMap>("groups");
    QTest::addColumn<QString>("reason");
    const GroupMap whole { { 10, "3" }, { 20, "-4" }, { 11, "5" }, { 21, "6" } };
    // Works on a copy, so each row differs from the whole line in one code only.
    const auto without = [&whole](int code) {
        GroupMap groups = whole;
        groups.remove(code);
        return groups;
    };
    const auto with = [&whole](int code, const QString &text) {
        GroupMap groups = whole;
        groups.insert(code, text);
        return groups;
    };
    // Codes 11 and 21 are both absent, and the refusal names only the first.
    QTest::newRow("no end codes") << GroupMap { { 10, "3" }, { 20, "-4" } }
                                  << "LINE at line 12: group code 11 is missing";
    for (const int code : { 10, 20, 11, 21 })
        QTest::addRow("no %d", code) << without(
            code) << QStringLiteral("LINE at line 12: group code %1 is missing").arg(code);
    // This text and those in the rows below read as 0 through doubleValue. Taken that way, the
    // line would run to a coordinate of 0 without a word.
    QTest::newRow("letters for X") << with(10, "abc")
                                   << "LINE at line 12: group code 10 holds \"abc\", not a finite "
                                      "number";
    QTest::newRow("empty end Y") << with(
        21, "") << "LINE at line 12: group code 21 holds \"\", not a finite number";
    QTest::newRow("comma for the point") << with(20, "2,5")
                                         << "LINE at line 12: group code 20 holds \"2,5\", not a "
                                            "finite number";
    QTest::newRow("inf") << with(11, "inf")
                         << "LINE at line 12: group code 11 holds \"inf\", not a finite number";
    QTest::newRow("overflow") << with(20, "1e999")
                              << "LINE at line 12: group code 20 holds \"1e999\", not a finite "
                                 "number";
}

void TestDxfElement::refusesLineWithoutItsPoints()
{
    QFETCH(GroupMap, groups);
    QFETCH(QString, reason);
    DxfLine line;
    // The whole text is compared, so a change in the wording must be made here too. The 12 is the
    // line number that the message repeats.
    QCOMPARE(drawing::refusal([&] { line.read({ groups, 12 }); }), reason);
    // A refused line must leave nothing that could still be cut.
    QVERIFY(line.segments().isEmpty());
}

void TestDxfElement::shiftsSegments()
{
    // drawing::line hands over a bare pointer, and the caller has to delete it.
    std::unique_ptr<DxfLine> line(drawing::line(5, 5, 2, 8));
    // The offsets are subtracted: (5, 5) becomes (5 - 2, 5 - 3) = (3, 2), and (2, 8) becomes (0,
    // 5). A drawing is thus moved so that the point (2, 3) lands on the origin.
    QCOMPARE(line->shiftedSegments(2, 3), dxf::SegmentList({ QPointF(3, 2), QPointF(0, 5) }));
    // The shift is kept in the line itself and not just in the list returned, so a second call
    // would move it again.
    QCOMPARE(line->start(), QPointF(3, 2));
    QCOMPARE(line->end(), QPointF(0, 5));

    drawing::Chain chain({ { 1, 1 }, { 4, 1 }, { 4, 6 } });
    // A negative offset moves the other way: X grows by 1 while Y falls by 1.
    const dxf::SegmentList segments = chain.shiftedSegments(-1, 1);
    QCOMPARE(segments.size(), 2);
    QCOMPARE(segments[0].start(), QPointF(2, 0));
    QCOMPARE(segments[1].end(), QPointF(5, 5));
    // The chain's corner still comes from the points it was built with; only its segments have
    // moved.
    QCOMPARE(chain.lowerCorner(), QPointF(1, 1));
}

// A new read replaces the segments rather than adding to them; they are
// values, which go with their element (the address sanitizer watches).
void TestDxfElement::ownsItsSegments()
{
    auto *chain = new drawing::Chain({ { 0, 0 }, { 1, 0 }, { 1, 1 } });
    // A copy taken before the shift. The read must bring back exactly these values, with neither
    // the shift left in them nor the two segments doubled to four.
    const dxf::SegmentList first = chain->segments();
    chain->shiftedSegments(1, 1);
    chain->read({});
    QCOMPARE(chain->segments(), first);
    QCOMPARE(chain->segments().size(), 2);
    delete chain;

    delete drawing::line(0, 0, 1, 1);
}

QTEST_GUILESS_MAIN(TestDxfElement)
#include "tst_dxfelement.moc"
