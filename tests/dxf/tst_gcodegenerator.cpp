/*
 * Checks complete programs written by GcodeGenerator from lists of drawing elements, comparing
 * them line by line with expected text. The private generate() helper runs the generator and
 * verifies the lines; the tests supply settings for a blade moved by an axis or by commands. A
 * call to the generator takes over the elements: it deletes them and empties the list, on success
 * and on refusal alike. Unfit settings end in a thrown QString instead of a program.
 */
#include "drawing.h"

#include "dxf/dxfline.h"
#include "dxf/gcodegenerator.h"

#include <QPointer>
#include <QtTest>

#include <functional>

using dxf::ElementList;
using dxf::GcodeGenerator;
using dxf::GenerationSettings;

using SettingsChange = std::function<void(GenerationSettings &)>;
using SettingsMaker = std::function<GenerationSettings()>;
// addColumn() and QFETCH store values by meta-type, so types Qt does not know must be declared, at
// global scope and before their first use.
Q_DECLARE_METATYPE(ElementList)
Q_DECLARE_METATYPE(SettingsMaker)

class TestGcodeGenerator : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void writesPrograms_data();
    void writesPrograms();
    void writesCommandDrivenBlade();
    void deletesElements();
    void refusesUnfitSettings_data();
    void refusesUnfitSettings();
    void keepsTitleInsideItsComment_data();
    void keepsTitleInsideItsComment();
};

namespace {

// The list is taken by value because the generator empties the one it is given. The copy still
// points to the same elements, which are deleted on the way, so a caller must not use its own list
// again.
QString generate(
    const GenerationSettings &settings, ElementList elements, const QStringList &commands = {})
{
    GcodeGenerator generator(&settings);
    const QString program = generator.generate(elements, "T");
    drawing::verifyLines(program, commands);
    return program;
}

} // namespace

void TestGcodeGenerator::writesPrograms_data()
{
    QTest::addColumn<ElementList>("elements");
    // Expected lines include their blanks. A cut has a place for the blade angle and one for the
    // feed, each followed or preceded by a space even when empty, so "G1 X50.000 Y10.000  F1000"
    // has no angle and "G1 A0.000  " repeats no feed.
    QTest::addColumn<QStringList>("lines");
    // The frame of each program: header, modes, lift and blade to 0, then the cuts, then the way
    // back to the origin and the blade to 0 again. The blade also turns towards where it travels.
    // In "one line" it points 45 degrees for the rapid move to (10, 10), turns to 0 for the cut,
    // and leaves (50, 10) at -168.690, the direction of the origin.
    QTest::newRow("no elements") << ElementList {}
                                 << QStringList { "%", "(T)", "G17 G21 G90", "G0 Z20 ", "G0 A0",
                                        "G0 X0 Y0", "G0 A0", "M2", "%" };
    // Lies at non-negative X and Y, so keeps its coordinates.
    QTest::newRow("one line") << ElementList { drawing::line(10, 10, 50, 10) }
                              << QStringList { "%", "(T)", "G17 G21 G90", "G0 Z20 ", "G0 A0",
                                     "G1 A45.000 F3600 ", "G0 X10 Y10", "G1 A0.000  ",
                                     "G1 Z-1 F100", "G1 X50.000 Y10.000  F1000", "G0 Z20 ",
                                     "G1 A-168.690 F3600 ", "G0 X0 Y0", "G0 A0", "M2", "%" };
    // Starts where the tool stands; every corner lifts, turns and dives,
    // and the blade runs on to 360.
    QTest::newRow("closed square")
        << ElementList { new drawing::Chain(
               { { 0, 0 }, { 10, 0 }, { 10, 10 }, { 0, 10 }, { 0, 0 } }) }
        << QStringList { "%", "(T)", "G17 G21 G90", "G0 Z20 ", "G0 A0", "G1 Z-1 F100",
               "G1 X10.000 Y0.000  F1000", "G0 Z20 ", "G1 A90.000 F3600 ", "G1 Z-1 F100",
               "G1 X10.000 Y10.000  F1000", "G0 Z20 ", "G1 A180.000 F3600 ", "G1 Z-1 F100",
               "G1 X0.000 Y10.000  F1000", "G0 Z20 ", "G1 A270.000 F3600 ", "G1 Z-1 F100",
               "G1 X0.000 Y0.000  F1000", "G0 Z20 ", "G1 A360.000 F3600 ", "G0 X0 Y0", "G0 A0",
               "M2", "%" };
    // Rapid moves keep six digits and cuts three; the third line starts
    // from the exact point the second ended on, so it needs no rapid move.
    // The lines stay in file order though the second runs backwards.
    const QPointF p(12.345678, 0.5);
    // The angles come from the exact points: the way to (12.345678, 0.5) points at 2.319 degrees.
    // At the end the blade stands at 90 and the origin lies at -140.993; the short way there is
    // +129.007, hence A219.007.
    QTest::newRow("rounded coordinates")
        << ElementList { drawing::line(p.x(), p.y(), 20, 0.5), drawing::line(20, 0.5, p.x(), p.y()),
               drawing::line(p.x(), p.y(), p.x(), 10) }
        << QStringList { "%", "(T)", "G17 G21 G90", "G0 Z20 ", "G0 A0", "G1 A2.319 F3600 ",
               "G0 X12.3457 Y0.5", "G1 A0.000  ", "G1 Z-1 F100", "G1 X20.000 Y0.500  F1000",
               "G0 Z20 ", "G1 A180.000 F3600 ", "G1 Z-1 F100", "G1 X12.346 Y0.500  F1000",
               "G0 Z20 ", "G1 A90.000 F3600 ", "G1 Z-1 F100", "G1 X12.346 Y10.000  F1000",
               "G0 Z20 ", "G1 A219.007 F3600 ", "G0 X0 Y0", "G0 A0", "M2", "%" };
    // A rounding residue of a drawing program is 0 for the machine.
    QTest::newRow("residue from a drawing")
        << ElementList { drawing::line(6.123233995736766E-17, 5, 0, 10) }
        << QStringList { "%", "(T)", "G17 G21 G90", "G0 Z20 ", "G0 A0", "G1 A90.000 F3600 ",
               "G0 X0 Y5", "G1 Z-1 F100", "G1 X0.000 Y10.000  F1000", "G0 Z20 ",
               "G1 A-90.000 F3600 ", "G0 X0 Y0", "G0 A0", "M2", "%" };
    // Moved by (5, 3) so that nothing lies below zero.
    QTest::newRow("below zero") << ElementList { drawing::line(-5, -3, 10, 0) }
                                << QStringList { "%", "(T)", "G17 G21 G90", "G0 Z20 ", "G0 A0",
                                       "G1 A11.310 F3600 ", "G1 Z-1 F100",
                                       "G1 X15.000 Y3.000  F1000", "G0 Z20 ", "G1 A-168.690 F3600 ",
                                       "G0 X0 Y0", "G0 A0", "M2", "%" };
}

void TestGcodeGenerator::writesPrograms()
{
    QFETCH(ElementList, elements);
    QFETCH(QStringList, lines);
    // Each row's elements exist once and are deleted by this call, so a row can be generated only
    // once.
    QCOMPARE(generate(drawing::axisBlade(), elements), drawing::program(lines));
}

// Commands lift and lower the blade; it needs neither a vertical axis nor a
// diving rate. Two lines in one direction are cut with one dive.
void TestGcodeGenerator::writesCommandDrivenBlade()
{
    // Without the vertical axis, or with an unset diving rate, a blade moved by an axis is
    // refused; see the rows of refusesUnfitSettings().
    GenerationSettings settings = drawing::commandBlade();
    settings.setVerticalAxis({});
    settings.setDivingRate(0);
    // The start (10, 0) lies straight ahead of the blade, so no turn comes before the rapid move.
    // The second line starts where the first ended and keeps its direction: no second M62 and no
    // repeated F1000. The origin then lies behind the blade, at 180 degrees.
    const QStringList lines { "%", "(T)", "G17 G21 G90", "M63", "G0 A0", "G0 X10 Y0", "M62",
        "G1 X20.000 Y0.000  F1000", "G1 X30.000 Y0.000  ", "M63", "G1 A180.000 F3600 ", "G0 X0 Y0",
        "G0 A0", "M2", "%" };
    QCOMPARE(generate(settings, { drawing::line(10, 0, 20, 0), drawing::line(20, 0, 30, 0) },
                 { "M62", "M63" }),
        drawing::program(lines));
}

void TestGcodeGenerator::deletesElements()
{
    const GenerationSettings settings = drawing::axisBlade();
    ElementList elements { drawing::line(0, 0, 1, 1), new drawing::Chain({ { 1, 1 }, { 2, 2 } }) };
    // A QPointer turns null when its object is deleted. Both are taken before the call, since the
    // list is empty afterwards.
    const QPointer<dxf::DxfElement> line = elements[0];
    const QPointer<dxf::DxfElement> chain = elements[1];
    GcodeGenerator generator(&settings);
    generator.generate(elements, "T");
    QVERIFY(elements.isEmpty());
    QVERIFY(line.isNull());
    QVERIFY(chain.isNull());
}

void TestGcodeGenerator::refusesUnfitSettings_data()
{
    QTest::addColumn<SettingsMaker>("makeSettings");
    QTest::addColumn<QString>("reason");
    // Builds a maker that applies one change to otherwise fit settings, so that each row fails for
    // a single reason. It captures by value because the rows outlive this function's locals.
    const auto changed = [](SettingsMaker make, SettingsChange change) {
        return SettingsMaker([make, change] {
            GenerationSettings settings = make();
            change(settings);
            return settings;
        });
    };
    // Capturing by reference is enough here: axis and commands are called only inside this
    // function, and the makers they return hold their own copies.
    const auto axis
        = [&](const SettingsChange &change) { return changed(drawing::axisBlade, change); };
    const auto commands
        = [&](const SettingsChange &change) { return changed(drawing::commandBlade, change); };
    const auto unchanged = [](GenerationSettings settings) {
        return SettingsMaker([settings] { return settings; });
    };
    // Never set: the field to fill in is named, not the marker value.
    QTest::newRow("feed never set") << axis([](auto &s) { s.setFeedRate(-1); })
                                    << "the blade's cutting feed is not set: fill in \"Feed rate, "
                                       "mm/min\" of the DXF to G code settings in the task's "
                                       "settings";
    // Only -1 means never set; other values that are not above 0 are reported as numbers.
    QTest::newRow("negative feed") << axis([](auto &s) { s.setFeedRate(-5); })
                                   << "the blade's cutting feed is -5 mm/min; it must be above 0";
    QTest::newRow("turn rate never set")
        << commands([](auto &s) { s.setTurnRate(-1); })
        << "the blade's turn rate is not set: fill in \"Tool rotation rate, grad/min\" of the DXF "
           "to G code settings in the task's settings";
    QTest::newRow("no turn rate") << commands([](auto &s) { s.setTurnRate(0); })
                                  << "the blade's turn rate is 0 degrees/min; it must be above 0";
    // Here the feed was never given either, but it reads 0 and not -1, so the reason states the
    // value.
    QTest::newRow("nothing set") << unchanged(GenerationSettings(0, 1))
                                 << "the blade's cutting feed is 0 mm/min; it must be above 0";
    QTest::newRow("no rotary axis") << axis([](auto &s) { s.setRotaryAxis({}); })
                                    << "the tool head names no rotary axis that turns the blade";
    // The vertical axis and the diving rate matter only when an axis moves the blade, so these
    // rows change axisBlade(). The rows for the lift and dive commands change commandBlade().
    QTest::newRow("no vertical axis")
        << axis([](auto &s) { s.setVerticalAxis({}); })
        << "the tool head names no vertical axis that lifts the blade";
    QTest::newRow("diving rate never set") << axis([](auto &s) { s.setDivingRate(-1); })
                                           << "the diving rate is not set: fill in \"Diving rate, "
                                              "mm/min\" of the DXF to G code settings in the "
                                              "task's settings";
    QTest::newRow("no lift command") << commands([](auto &s) { s.setLiftCommand({}); })
                                     << "the tool head has no command that lifts the blade";
    QTest::newRow("no dive command") << commands([](auto &s) { s.setDiveCommand({}); })
                                     << "the tool head has no command that lowers the blade";
    // Comparisons with NaN are false, so a plain range check would let it through, and "nan" would
    // end up in the program as a coordinate.
    QTest::newRow("surface not a number") << commands([](auto &s) { s.setSurfaceZ(qQNaN()); })
                                          << "the workpiece surface Z is nan, not a number";
    QTest::newRow("safe Z infinite")
        << axis([](auto &s) { s.setSafeZ(qInf()); }) << "the safe Z is inf, not a number";
    // The first constructor argument is the kind of tool: 0 is the tangential blade, and 1 is
    // refused whatever else is set.
    QTest::newRow("not a blade") << unchanged(GenerationSettings(1, 1))
                                 << "only the tangential blade can cut a drawing";
}

// Each would give a program the controller refuses in the middle of the
// job, or one that travels with the blade down: nothing is written.
void TestGcodeGenerator::refusesUnfitSettings()
{
    QFETCH(SettingsMaker, makeSettings);
    QFETCH(QString, reason);
    const GenerationSettings settings = makeSettings();
    ElementList elements { drawing::line(0, 0, 10, 0) };
    const QPointer<dxf::DxfElement> line = elements.first();
    GcodeGenerator generator(&settings);
    try {
        const QString program = generator.generate(elements, "T");
        // Reached only when nothing was thrown. QFAIL returns from the test, so the checks after
        // the try block run only after a refusal.
        QFAIL(qPrintable("written: " + program));
    } catch (const QString &error) {
        QCOMPARE(error, QString("Can't convert the drawing: " + reason));
    }
    // The generator owns the elements from the call on, so a refusal must delete them too or they
    // would leak.
    QVERIFY(elements.isEmpty());
    QVERIFY(line.isNull());
}

void TestGcodeGenerator::keepsTitleInsideItsComment_data()
{
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("header");
    QTest::newRow("plain") << "T"
                           << "%\n(T)\n";
    // A G-code comment ends at the first closing parenthesis, so the rest of the title would be
    // read as code. Square brackets take the place of both parentheses.
    QTest::newRow("parentheses") << "Converted from part(1).dxf"
                                 << "%\n(Converted from part[1].dxf)\n";
    // A line break would end the comment's line as well. Each character is replaced on its own, so
    // \r\n becomes two spaces.
    QTest::newRow("line breaks") << "Converted from a\r\nb).dxf"
                                 << "%\n(Converted from a  b].dxf)\n";
}

void TestGcodeGenerator::keepsTitleInsideItsComment()
{
    QFETCH(QString, title);
    QFETCH(QString, header);
    // The header is checked alone and then at the start of a program, so the two cannot drift
    // apart.
    QCOMPARE(GcodeGenerator::header(title), header);
    const GenerationSettings settings = drawing::axisBlade();
    GcodeGenerator generator(&settings);
    // generate() empties the list it is given and so needs a named one, even for no elements.
    ElementList none;
    const QString program = generator.generate(none, title);
    QVERIFY(program.startsWith(header));
    drawing::verifyLines(program);
}

QTEST_GUILESS_MAIN(TestGcodeGenerator)
#include "tst_gcodegenerator.moc"
