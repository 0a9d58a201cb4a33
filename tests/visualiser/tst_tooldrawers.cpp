/*
 * Checks the wire models of the machine's tools: the vertices of their bodies, the cross below
 * them, the laser's beam, the lathe's chuck and tailstock, and how all these move, turn and change
 * colour. A test puts values into m_settings, makes a drawer from them and feeds it positions, a
 * working state, bounds or offsets. It then compares vertices: bodyLines() gives a body in its own
 * coordinates, and placedLines() gives a part after its model matrix has moved it. Vertices are
 * looked up by index, so the order in which a body is built is part of what is checked.
 */
#include "gui/guihelpers.h"
#include "machine/aapplication.h"
#include "settings/mainsettings.h"
#include "support/tempapplicationdirectory.h"
#include "vertexlists.h"
#include "visualiser/scene/shaderdrawable.h"
#include "visualiser/tools/toollathedrawer.h"
#include "visualiser/tools/toolshapes.h"

#include <QtTest>

#include <cmath>
#include <memory>

namespace {

// The drawable's lines where its model matrix puts them.
QVector<VertexData> placedLines(ShaderDrawable *drawable)
{
    drawable->updateData();
    // The copy is what gets moved, so the drawable's own lines stay as they were built.
    QVector<VertexData> lines = drawable->lines;
    for (VertexData &vertex : lines)
        vertex.position = vertexlists::mapped(drawable->modelMatrix(), vertex.position);
    return lines;
}

QVector<VertexData> bodyLines(ToolDrawer &tool)
{
    // Built again on each call, so a change of colour or settings since the last call is in the
    // result.
    tool.body()->updateData();
    return tool.body()->lines;
}

QVector3D xy(double radius, double degrees, double z)
{
    // The maths functions take radians. As an example, xy(20, 90, 0) is the point 20 along +Y.
    const double a = degrees * M_PI / 180;
    return QVector3D(float(radius * std::cos(a)), float(radius * std::sin(a)), float(z));
}

QVector3D themeVector(const char *hex) { return colorToVector3D(QColor(QLatin1String(hex))); }

// Counts what reaches the hooks of the base.
class RecordingTool : public ToolDrawer
{
public:
    // The base is given no settings, so this class can show only the filtering of values, not a
    // tool's shape.
    RecordingTool()
        : ToolDrawer(nullptr)
    { }
    void buildTool() override { }

    int positions = 0;
    int bounds = 0;
    int offsets = 0;

protected:
    void onPositionChanged(const Vector6D &) override { ++positions; }
    void onMachineBoundsChanged(const Vector3D &) override { ++bounds; }
    void onWorkOffsetChanged(const Vector6D &) override { ++offsets; }
};

} // namespace

class TestToolDrawers : public QObject
{
    Q_OBJECT

    support::TemporaryApplicationDirectory m_folder;
    std::unique_ptr<AApplication> m_application;
    std::unique_ptr<MainSettings> m_settings;

private Q_SLOTS:
    void initTestCase()
    {
        // The controller's axes, which the lathe finds its axes among.
        m_application = std::make_unique<AApplication>(qApp);
        // The controller may appear only once the event loop has run, hence the form of the check
        // that waits.
        QTRY_VERIFY(m_application->controller());
    }
    void cleanupTestCase() { m_application.reset(); }
    // A drawer reads its settings when it is made, so a test sets its values first. A later change
    // needs applySettings(), as in latheTailstockOnAnAxis().
    void init() { m_settings = std::make_unique<MainSettings>(); }

    void emptyToolIsABlackCross();
    void equalValuesAreFiltered();
    void millOutline_data();
    void millOutline();
    void millSpinsOnlyWhileWorking();
    void laserHead();
    void laserBeam();
    void bladeTurnsWithA();
    void plasmaTorch_data();
    void plasmaTorch();
    void plasmaColourFollowsTheArc();
    void missingThemeColourDrawsBlack();
    void latheTool();
    void latheChuckAndTailstock_data();
    void latheChuckAndTailstock();
    void latheTailstockOnAnAxis();
    void latheChuckOnARotaryAxis_data();
    void latheChuckOnARotaryAxis();
};

void TestToolDrawers::emptyToolIsABlackCross()
{
    ToolEmptyDrawer tool;
    QCOMPARE(tool.children(), (QList<ADrawable *> { tool.body(), tool.cross() }));
    tool.setPosition(Vector6D(4, 5, 6, 0, 0, 0));
    QVERIFY(bodyLines(tool).isEmpty());
    // The cross takes over X and Y but not the height: it stays at z 0 while the body goes up to z
    // 6.
    const QVector<VertexData> cross = placedLines(tool.cross());
    // Four arms of length 3 run from their outer end to the centre at (4, 5), in the order +X, +Y,
    // -X, -Y.
    COMPARE_POSITIONS(cross,
        { QVector3D(7, 5, 0), QVector3D(4, 5, 0), QVector3D(4, 8, 0), QVector3D(4, 5, 0),
            QVector3D(1, 5, 0), QVector3D(4, 5, 0), QVector3D(4, 2, 0), QVector3D(4, 5, 0) });
    for (const VertexData &vertex : cross) {
        QCOMPARE(vertex.color, QVector3D(0, 0, 0));
        QCOMPARE(vertex.type, float(VertexData::Line));
    }
    QCOMPARE(tool.cross()->lineWidth(), 1.0);
    COMPARE_POINT(vertexlists::translation(tool.body()->modelMatrix()), QVector3D(4, 5, 6));
}

void TestToolDrawers::equalValuesAreFiltered()
{
    RecordingTool tool;
    // The first call is a change from the starting position and the second repeats it, so the hook
    // runs once.
    tool.setPosition(Vector6D(1, 2, 3, 4, 5, 6));
    tool.setPosition(Vector6D(1, 2, 3, 4, 5, 6));
    QCOMPARE(tool.positions, 1);
    // Below 1e-7 in every component is no change.
    tool.setPosition(Vector6D(1, 2, 3, 4, 5, 6.00000005));
    // The step of 5e-8 in the call above is dropped, while 4e-7 is over the limit and makes the
    // second count.
    tool.setPosition(Vector6D(1, 2, 3, 4, 5, 6 + 4e-7));
    QCOMPARE(tool.positions, 2);

    // Bounds and offset start at zero, so setting them to zero is no change either.
    tool.setMachineBounds(Vector3D(0, 0, 0));
    tool.setWorkOffset(Vector6D());
    QCOMPARE(tool.bounds + tool.offsets, 0);
    tool.setMachineBounds(Vector3D(0, 0, 5e-8));
    tool.setWorkOffset(Vector6D(0, 0, 0, 0, 0, 5e-8));
    QCOMPARE(tool.bounds + tool.offsets, 0);
    tool.setMachineBounds(Vector3D(300, 300, -100));
    tool.setWorkOffset(Vector6D(0, 0, 1, 0, 0, 0));
    QCOMPARE(tool.bounds, 1);
    QCOMPARE(tool.offsets, 1);
}

void TestToolDrawers::millOutline_data()
{
    QTest::addColumn<int>("millType");
    QTest::addColumn<double>("angle");
    QTest::addColumn<double>("tipHeight");
    // A cylinder takes 104 vertices here, and the V tip adds 4 lines of 2.
    QTest::addColumn<int>("vertexes");
    // The tip is as wide as the cutter and its height is radius / tan(angle / 2): 1.5 / tan(9.5
    // degrees) is 8.96, and in the next row 1.5 / tan(45 degrees) is 1.5.
    QTest::newRow("default V bit") << 1 << 19.0 << 8.96365 << 112;
    QTest::newRow("90 degrees") << 1 << 90.0 << 1.5 << 112;
    QTest::newRow("flat") << 0 << 19.0 << 0.0 << 104;
    // An angle of 0 would mean a division by zero in that formula, so the tip has height 0
    // instead. Its 4 lines are still there, which keeps the count at 112.
    QTest::newRow("no angle") << 1 << 0.0 << 0.0 << 112;
    QTest::newRow("straight angle") << 1 << 180.0 << 0.0 << 112;
}

void TestToolDrawers::millOutline()
{
    QFETCH(int, millType);
    QFETCH(double, angle);
    QFETCH(double, tipHeight);
    QFETCH(int, vertexes);
    m_settings->millType.setValue(millType);
    m_settings->toolMIllAngle.setValue(angle);
    ToolMillDrawer tool(m_settings.get());
    QCOMPARE(tool.diameter(), 3.0);
    QCOMPARE(tool.length(), 17.0);
    const QVector<VertexData> lines = bodyLines(tool);
    QCOMPARE(lines.size(), vertexes);
    const float h = float(tipHeight);
    if (millType == 1) {
        // Four lines lead from the rim at the top of the tip down to the point at the origin.
        COMPARE_POSITIONS(lines.mid(0, 8),
            { QVector3D(1.5f, 0, h), QVector3D(), QVector3D(0, 1.5f, h), QVector3D(),
                QVector3D(-1.5f, 0, h), QVector3D(), QVector3D(0, -1.5f, h), QVector3D() });
    }
    // The shank from the top of the tip to the length.
    const QVector<VertexData> shank = lines.mid(vertexes - 104);
    COMPARE_POINT(shank.at(0).position, QVector3D(1.5f, 0, h));
    // Vertex 0 lies on the cylinder's lower rim and vertex 40 is the first on the upper one. The
    // other tests use the same two places.
    COMPARE_POINT(shank.at(40).position, QVector3D(1.5f, 0, 17));
    for (const VertexData &vertex : lines)
        QCOMPARE(vertex.color, themeVector("#ffaa00"));
    // The cross's arms are the cutter's radius.
    COMPARE_POINT(placedLines(tool.cross()).at(0).position, QVector3D(1.5f, 0, 0));
}

void TestToolDrawers::millSpinsOnlyWhileWorking()
{
    ToolMillDrawer mill(m_settings.get());
    // isSpinning() says that this tool is one that spins. Its timer runs only while the tool is
    // working as well.
    QVERIFY(mill.isSpinning());
    QVERIFY(!mill.isSpinTimerActive());
    mill.setWorking(true);
    QVERIFY(mill.isSpinTimerActive());
    QCOMPARE(mill.spinInterval(), 16);
    mill.setWorking(false);
    QVERIFY(!mill.isSpinTimerActive());

    // Blades and lasers never spin.
    ToolBladeDrawer blade(m_settings.get());
    ToolLaserDrawer laser(m_settings.get());
    for (ToolDrawer *tool :
        { static_cast<ToolDrawer *>(&blade), static_cast<ToolDrawer *>(&laser) }) {
        tool->setWorking(true);
        QVERIFY(!tool->isSpinning());
        QVERIFY(!tool->isSpinTimerActive());
    }
}

void TestToolDrawers::laserHead()
{
    ToolLaserDrawer laser(m_settings.get());
    const QVector<VertexData> lines = bodyLines(laser);
    // The head's 12 edges give 24 vertices. Then come 4 lines each for the nozzle's top, its tip,
    // the focus lines and the nozzle's sides.
    QCOMPARE(lines.size(), 24 + 8 + 8 + 8 + 8);
    // The head: top face 15 by 12 at z 14, bottom face at z 10 scaled by 0.85.
    COMPARE_POSITIONS(lines.mid(0, 4),
        { QVector3D(-7.5f, -6, 14), QVector3D(-7.5f, 6, 14), QVector3D(-7.5f, 6, 14),
            QVector3D(7.5f, 6, 14) });
    // The four edges of the top face take vertices 0 to 7, so the bottom face begins at 8, with
    // its corner at (-6.375, -5.1, 10).
    COMPARE_POINT(lines.at(8).position, QVector3D(-7.5f * 0.85f, -6 * 0.85f, 10));
    // The nozzle's top circle of radius 5 at z 10, a square, and its tip of 0.5.
    COMPARE_POSITIONS(lines.mid(24, 4),
        { QVector3D(5, 0, 10), QVector3D(0, 5, 10), QVector3D(0, 5, 10), QVector3D(-5, 0, 10) });
    COMPARE_POINT(lines.at(32).position, QVector3D(0.5f, 0, 0));
    // The focus lines from below the tip, then the nozzle's sides.
    COMPARE_POSITIONS(lines.mid(40, 4),
        { QVector3D(0, 0, -0.5f), xy(2.5, 180, 0), QVector3D(0, 0, -0.5f), xy(2.5, 270, 0) });
    COMPARE_POSITIONS(lines.mid(48, 2), { xy(5, 180, 10), xy(2.5, 180, 0) });
    for (const VertexData &vertex : lines)
        QCOMPARE(vertex.color, themeVector("#00aa00"));
}

void TestToolDrawers::laserBeam()
{
    // Set before the drawer is made, since the beam takes its width from this value.
    m_settings->lineWidth.setValue(2.5);
    ToolLaserDrawer laser(m_settings.get());
    ShaderDrawable *beam = laser.beam();
    QCOMPARE(laser.children().last(), beam);
    QCOMPARE(beam->lineWidth(), 2.5);
    QVERIFY(!beam->isVisible());

    laser.setWorking(true);
    laser.setPosition(Vector6D(3, 4, 25, 0, 0, 0));
    QVERIFY(beam->isVisible());
    // The beam stands under the tool's X and Y and reaches from z 0 up to the tool at z 25.
    const QVector<VertexData> lines = placedLines(beam);
    COMPARE_POSITIONS(lines, { QVector3D(3, 4, 0), QVector3D(3, 4, 25) });
    for (const VertexData &vertex : lines) {
        QCOMPARE(vertex.type, float(VertexData::DashDot));
        QCOMPARE(vertex.color, themeVector("#ffff00"));
    }

    // Below the work's zero there is no beam.
    laser.setPosition(Vector6D(3, 4, -1, 0, 0, 0));
    // The beam has no lines at this height. Back above zero it is drawn again without another call
    // to setWorking().
    QVERIFY(placedLines(beam).isEmpty());
    laser.setPosition(Vector6D(3, 4, 5, 0, 0, 0));
    QCOMPARE(placedLines(beam).size(), 2);
    // Off, it goes at once.
    laser.setWorking(false);
    QVERIFY(!beam->isVisible());
}

void TestToolDrawers::bladeTurnsWithA()
{
    ToolBladeDrawer blade(m_settings.get());
    const QVector<VertexData> lines = bodyLines(blade);
    // 104 vertices for the round holder and 3 lines for the triangle of the blade.
    QCOMPARE(lines.size(), 104 + 6);
    // The holder from 10 to 20, then the blade with its edge toward +X.
    COMPARE_POINT(lines.at(0).position, QVector3D(5, 0, 10));
    COMPARE_POINT(lines.at(40).position, QVector3D(5, 0, 20));
    COMPARE_POSITIONS(lines.mid(104),
        { QVector3D(0, 0, 0), QVector3D(0, 0, 10), QVector3D(0, 0, 10), QVector3D(5, 0, 10),
            QVector3D(5, 0, 10), QVector3D(0, 0, 0) });

    blade.setPosition(Vector6D(1, 2, 3, 90, 0, 0));
    QCOMPARE(blade.spinAngle(), 90.0);
    // The edge faces +Y, and the cross is turned with it.
    COMPARE_POINT(placedLines(blade.body()).at(107).position, QVector3D(1, 7, 13));
    // The first arm of the cross, 3 long, now points to +Y: 2 + 3 = 5.
    COMPARE_POINT(placedLines(blade.cross()).at(0).position, QVector3D(1, 5, 0));
    blade.setWorking(true);
    // The blade's angle comes from the A axis, so working must not start a timer that would turn
    // it further.
    QVERIFY(!blade.isSpinTimerActive());
}

void TestToolDrawers::plasmaTorch_data()
{
    QTest::addColumn<double>("size");
    QTest::addColumn<QVector<float>>("radii");
    // Four heights bound three stacked cylinders: part 0 lies between the first and second, part 1
    // between the second and third, part 2 between the last two.
    QTest::addColumn<QVector<float>>("heights");
    // The radii are 0.05, 0.0625 and 0.1 of the size. The heights do not grow with it, as the row
    // for 12 shows, but for a size below 5 they are all 0.
    QTest::newRow("10") << 10.0 << QVector<float> { 0.5f, 0.625f, 1.0f }
                        << QVector<float> { 0, 2, 6, 20 };
    QTest::newRow("12, same heights")
        << 12.0 << QVector<float> { 0.6f, 0.75f, 1.2f } << QVector<float> { 0, 2, 6, 20 };
    QTest::newRow("below 5, flat")
        << 4.0 << QVector<float> { 0.2f, 0.25f, 0.4f } << QVector<float> { 0, 0, 0, 0 };
}

void TestToolDrawers::plasmaTorch()
{
    QFETCH(double, size);
    QFETCH(QVector<float>, radii);
    QFETCH(QVector<float>, heights);
    m_settings->toolPlasmaSize.setValue(size);
    ToolPlasmaDrawer plasma(m_settings.get());
    const QVector<VertexData> lines = bodyLines(plasma);
    QCOMPARE(lines.size(), 3 * 104);
    for (int part = 0; part < 3; ++part) {
        // The three cylinders follow one another in the body, 104 vertices apiece.
        const QVector<VertexData> cylinder = lines.mid(part * 104, 104);
        COMPARE_POINT(cylinder.at(0).position, QVector3D(radii.at(part), 0, heights.at(part)));
        COMPARE_POINT(cylinder.at(40).position, QVector3D(radii.at(part), 0, heights.at(part + 1)));
    }
}

void TestToolDrawers::plasmaColourFollowsTheArc()
{
    ToolPlasmaDrawer plasma(m_settings.get());
    const QVector3D off = themeVector("#007bff");
    const QVector3D on = themeVector("#ffff00");
    QCOMPARE(bodyLines(plasma).first().color, off);
    plasma.setWorking(true);
    // The colour is stored in the vertices, so the new one shows only in lines built after the
    // change.
    QCOMPARE(bodyLines(plasma).first().color, on);
    QCOMPARE(placedLines(plasma.cross()).first().color, on);
    // Settings read again keep the arc's colour.
    plasma.applySettings();
    QCOMPARE(bodyLines(plasma).last().color, on);
    plasma.setWorking(false);
    QCOMPARE(bodyLines(plasma).last().color, off);
}

void TestToolDrawers::missingThemeColourDrawsBlack()
{
    QMap<QString, QString> colours = MainSettings::defaultColors();
    // The other default colours stay in the map, so only the missing blade colour can be what
    // turns the lines black.
    colours.remove(QStringLiteral("TanBladeColor"));
    m_settings->Colors.setValue(colours);
    ToolBladeDrawer blade(m_settings.get());
    for (const VertexData &vertex : bodyLines(blade))
        QCOMPARE(vertex.color, QVector3D(0, 0, 0));
}

void TestToolDrawers::latheTool()
{
    ToolLatheDrawer lathe(m_settings.get());
    QCOMPARE(lathe.children(),
        (QList<ADrawable *> { lathe.body(), lathe.cross(), lathe.chuck(), lathe.tailstock() }));
    const QVector<VertexData> lines = bodyLines(lathe);
    // 24 vertices for the box's 12 edges, 6 for each of the insert's two triangles and 2 for the
    // edge that joins them.
    QCOMPARE(lines.size(), 38);
    // The shank: a box from x 5 to 20, y -2.5 to 2.5, z 0 to 4.
    COMPARE_POINT(lines.at(0).position, QVector3D(5, -2.5f, 4));
    COMPARE_POINT(lines.at(12).position, QVector3D(20, 2.5f, 0));
    // The insert's faces on either side, and its edge through the point.
    COMPARE_POSITIONS(lines.mid(24, 6),
        { QVector3D(0, 2.5f, 0), QVector3D(5, 2.5f, 0), QVector3D(5, 2.5f, 0),
            QVector3D(5, 2.5f, 4), QVector3D(5, 2.5f, 4), QVector3D(0, 2.5f, 0) });
    COMPARE_POINT(lines.at(30).position, QVector3D(0, -2.5f, 0));
    COMPARE_POSITIONS(lines.mid(36), { QVector3D(0, 2.5f, 0), QVector3D(0, -2.5f, 0) });

    // The point follows X and Z whatever Y holds; the cross follows Z only.
    lathe.setPosition(Vector6D(7, 9, -30, 0, 0, 0));
    COMPARE_POINT(vertexlists::translation(lathe.body()->modelMatrix()), QVector3D(7, 0, -30));
    COMPARE_POINT(vertexlists::translation(lathe.cross()->modelMatrix()), QVector3D(0, 0, -30));
    // The spin turns the chuck only.
    QCOMPARE(lathe.chuck()->lineWidth(), m_settings->lineWidth.value());
    lathe.setWorking(true);
    QVERIFY(lathe.isSpinTimerActive());
}

void TestToolDrawers::latheChuckAndTailstock_data()
{
    QTest::addColumn<float>("bound");
    QTest::addColumn<float>("offset");
    QTest::addColumn<float>("chuck");
    QTest::addColumn<float>("tailstock");
    // The chuck stands at the lower end of the Z travel and the tailstock at the upper end, both
    // less the work offset. For a travel from 0 to 300 and an offset of 50 that is 0 - 50 = -50
    // and 300 - 50 = 250.
    QTest::newRow("positive travel") << 300.0f << 50.0f << -50.0f << 250.0f;
    // With a negative bound the travel runs from -300 to 0, so now the chuck takes the bound and
    // the tailstock takes zero.
    QTest::newRow("negative travel") << -300.0f << 0.0f << -300.0f << 0.0f;
    // Both ends of the travel coincide at 0, and the offset moves both parts to 0 - 7 = -7.
    QTest::newRow("no travel") << 0.0f << 7.0f << -7.0f << -7.0f;
}

void TestToolDrawers::latheChuckAndTailstock()
{
    QFETCH(float, bound);
    QFETCH(float, offset);
    QFETCH(float, chuck);
    QFETCH(float, tailstock);
    ToolLatheDrawer lathe(m_settings.get());
    lathe.setMachineBounds(Vector3D(200, 0, bound));
    lathe.setWorkOffset(Vector6D(0, 0, offset, 0, 0, 0));
    COMPARE_POINT(vertexlists::translation(lathe.chuck()->modelMatrix()), QVector3D(0, 0, chuck));
    COMPARE_POINT(
        vertexlists::translation(lathe.tailstock()->modelMatrix()), QVector3D(0, 0, tailstock));
    // The chuck's cylinder ends at its face; the tailstock rises from its point.
    const QVector<VertexData> chuckLines = placedLines(lathe.chuck());
    // The two rims take 40 vertices each, which is the 4 * 20, and the remaining 36 follow them.
    QCOMPARE(chuckLines.size(), 4 * 20 + 6 * 6);
    COMPARE_POINT(chuckLines.at(0).position, QVector3D(20, 0, chuck - 20));
    COMPARE_POINT(chuckLines.at(40).position, QVector3D(20, 0, chuck));
    const QVector<VertexData> tailstockLines = placedLines(lathe.tailstock());
    // Three cylinders of 116 vertices each, stacked along Z from the point outward.
    QCOMPARE(tailstockLines.size(), 3 * (4 * 20 + 6 * 6));
    COMPARE_POINT(tailstockLines.at(0).position, QVector3D(1.5f, 0, tailstock));
    // The last vertex is on the lower rim of the third cylinder, 14 from the point: 2 and -2 *
    // sqrt(3) are radius 4 at 300 degrees.
    COMPARE_POINT(
        tailstockLines.last().position, QVector3D(2, float(-2 * std::sqrt(3.0)), tailstock + 14));
    // 2 * 116 skips the first two cylinders, and 40 more leads to the upper rim of the third, 54
    // from the point.
    COMPARE_POINT(tailstockLines.at(2 * 116 + 40).position, QVector3D(4, 0, tailstock + 54));
}

void TestToolDrawers::latheTailstockOnAnAxis()
{
    // With an axis named here, the tailstock stands at that axis's position and no longer at the
    // end of the travel.
    m_settings->latheTailstockAxis.setValue(QStringLiteral("A"));
    ToolLatheDrawer lathe(m_settings.get());
    lathe.setPosition(Vector6D(0, 0, 0, 120, 0, 0));
    COMPARE_POINT(vertexlists::translation(lathe.tailstock()->modelMatrix()), QVector3D(0, 0, 120));
    lathe.setMachineBounds(Vector3D(0, 0, 300));
    lathe.setWorkOffset(Vector6D(0, 0, 50, 0, 0, 0));
    // Bounds and offset alone would put the tailstock at 300 - 50 = 250, so the axis must take
    // precedence over them.
    COMPARE_POINT(vertexlists::translation(lathe.tailstock()->modelMatrix()), QVector3D(0, 0, 120));
    lathe.setPosition(Vector6D(0, 0, 0, 80, 0, 0));
    COMPARE_POINT(vertexlists::translation(lathe.tailstock()->modelMatrix()), QVector3D(0, 0, 80));

    // An axis the controller lacks leaves it where it was.
    m_settings->latheTailstockAxis.setValue(QStringLiteral("W"));
    lathe.applySettings();
    // A moves on to 10, but the tailstock no longer follows it and keeps the 80 from before.
    lathe.setPosition(Vector6D(0, 0, 0, 10, 0, 0));
    COMPARE_POINT(vertexlists::translation(lathe.tailstock()->modelMatrix()), QVector3D(0, 0, 80));
}

void TestToolDrawers::latheChuckOnARotaryAxis_data()
{
    // Passed as an int and cast back in the test, so the enum need not be known to Qt's meta type
    // system.
    QTest::addColumn<int>("spindleType");
    QTest::addColumn<bool>("spinning");
    QTest::addColumn<double>("angle");
    // With a step motor the chuck is turned by its axis, so the 45 degrees of C show. With a drive
    // the angle of C has no effect and the chuck stays at 0.
    QTest::newRow("step motor: the axis turns it") << int(machine::StepMotor) << false << 45.0;
    QTest::newRow("drive: the axis is ignored")
        << int(machine::VariableFrequencyDrive) << true << 0.0;
}

void TestToolDrawers::latheChuckOnARotaryAxis()
{
    QFETCH(int, spindleType);
    QFETCH(bool, spinning);
    QFETCH(double, angle);
    m_settings->latheSpindleType.setValue(machine::LatheSpindleType(spindleType));
    m_settings->latheRotaryAxis.setValue(QStringLiteral("C"));
    ToolLatheDrawer lathe(m_settings.get());
    QCOMPARE(lathe.isSpinning(), spinning);
    lathe.setPosition(Vector6D(0, 0, 0, 0, 0, 45));
    QCOMPARE(lathe.spinAngle(), angle);
    // A point at radius 20 makes the turn visible: at 45 degrees it goes to about (14.14, 14.14,
    // 0), and at 0 it stays where it is.
    COMPARE_POINT(
        vertexlists::mapped(lathe.chuck()->modelMatrix(), QVector3D(20, 0, 0)), xy(20, angle, 0));
    // Only the chuck turns.
    COMPARE_POINT(
        vertexlists::mapped(lathe.body()->modelMatrix(), QVector3D(20, 0, 0)), QVector3D(20, 0, 0));
    lathe.setWorking(true);
    // Working starts the timer for the drive only. On a step motor the timer would turn the chuck
    // on top of the angle that the axis gives.
    QCOMPARE(lathe.isSpinTimerActive(), spinning);
}

QTEST_MAIN(TestToolDrawers)
#include "tst_tooldrawers.moc"
