/*
 * Builds the outlines of four gantry tools and keeps them in step with the settings and the
 * machine. Each constructor ends with applySettings(), which stores sizes and colours; buildTool()
 * later turns the stored values into lines, so a changed value shows after the next update(). The
 * mill turns with the spindle and the blade with the A axis. The laser and the plasma torch react
 * to being switched on, the first by showing a beam that is a drawable of its own, the second by
 * changing colour.
 */
#include "toolshapes.h"

#include "gui/guihelpers.h"
#include "settings/mainsettings.h"
#include "visualiser/scene/drawprimitives.h"
#include "visualiser/scene/shaderdrawable.h"

#include <cmath>

namespace {

// Segments of every circle the tools draw.
constexpr int circleSegments = 20;

} // namespace

// Marks the tool as spinning; the ticks still wait until it is also working.
ToolMillDrawer::ToolMillDrawer(MainSettings *settings)
    : ToolDrawer(settings)
{
    setSpinning(true);
    applySettings();
}

void ToolMillDrawer::buildTool()
{
    const int n = sideLines();
    const QVector3D color = toolColor();
    QVector<VertexData> &lines = bodyVertexes().lines;
    const double r = m_diameter / 2;
    double h = 0;
    if (m_millType == 1) {
        // The setting is the full angle of the V, hence the half. A 6 mm cutter at 90 degrees
        // gives h = 3 / tan(45) = 3. An angle outside the open range 0 to 180 keeps h at 0, which
        // also keeps the tangent away from zero.
        if (m_tipAngle > 0 && m_tipAngle < 180)
            h = r / std::tan(m_tipAngle / 180 * M_PI * 0.5);
        for (int i = 0; i < n; ++i) {
            const double a = (2 * M_PI / n) * i;
            const QVector3D rim(float(r * std::cos(a)), float(r * std::sin(a)), float(h));
            lines += Line(rim, QVector3D()).setColor(color).vertexes();
        }
    }
    // The tip's height comes off the cylinder, so the whole cutter measures m_length: with length
    // 20 and h 3 the cylinder runs from Z 3 to 20.
    lines += Cylinder(QVector3D(0, 0, float(h)), n, circleSegments, r, m_length - h)
                 .setColor(color)
                 .vertexes();
}

void ToolMillDrawer::applySettings()
{
    const MainSettings *s = settings();
    if (!s)
        return;
    m_millType = s->millType.value();
    m_tipAngle = s->toolMIllAngle.value();
    setColor(themeColor(QStringLiteral("MillingCutterColor")));
    setSize(s->toolMillDiameter.value());
    setDiameter(s->toolMillDiameter.value());
    m_length = s->toolMillLength.value();
    setLineWidth(s->lineWidth.value());
}

void ToolMillDrawer::setDiameter(double diameter)
{
    m_diameter = diameter;
    setCrossRadius(diameter * 0.5);
}

// The beam must exist and be a child before applySettings(), which sets its line width. It gets no
// parent here, so the destructor deletes it.
ToolLaserDrawer::ToolLaserDrawer(MainSettings *settings)
    : ToolDrawer(settings)
    , m_beam(new ShaderDrawable)
{
    m_beam->setVisible(false);
    m_beam->setInitializer([this](Vertexes &vertexes) { buildBeam(vertexes); });
    children().append(m_beam);
    applySettings();
}

ToolLaserDrawer::~ToolLaserDrawer() { delete m_beam; }

void ToolLaserDrawer::buildTool()
{
    const int n = sideLines();
    const double s = size();
    const QVector3D color = toolColor();
    QVector<VertexData> &lines = bodyVertexes().lines;
    lines += Parallelepiped(QVector3D(0, 0, float(1.4 * s)), 1.5 * s, 1.2 * s, 0.4 * s, 0.85)
                 .setColor(color)
                 .vertexes();
    lines += Circle(QVector3D(0, 0, float(s)), n, 0.5 * s).setColor(color).vertexes();
    lines += Circle(QVector3D(), n, s / (s + s)).setColor(color).vertexes();
    // Points on the nozzle's rims, starting half a turn from +X. For size 10 the side lines run
    // from radius 5 at Z 10 to radius 2.5 at Z 0, and the lines before them close to a point at Z
    // -0.5.
    const auto rimAt = [n](int i, double radius, double z) {
        const double a = i * (2 * M_PI / n) + M_PI;
        return QVector3D(float(radius * std::cos(a)), float(radius * std::sin(a)), float(z));
    };
    for (int i = 0; i < n; ++i)
        lines += Line(QVector3D(0, 0, -0.5f), rimAt(i, 0.25 * s, 0)).setColor(color).vertexes();
    for (int j = 0; j < n; ++j)
        lines += Line(rimAt(j, 0.5 * s, s), rimAt(j, 0.25 * s, 0)).setColor(color).vertexes();
}

void ToolLaserDrawer::applySettings()
{
    const MainSettings *s = settings();
    if (!s)
        return;
    setColor(themeColor(QStringLiteral("LaserColor")));
    setSize(s->toolLaserSize.value());
    m_beamColor = themeColor(QStringLiteral("LaserBeamColor"));
    m_beam->setLineWidth(s->lineWidth.value());
    setLineWidth(s->lineWidth.value());
}

// The update() is needed because height changes made while the laser was off were stored without
// rebuilding the beam.
void ToolLaserDrawer::onWorkingChanged(bool on)
{
    ToolDrawer::onWorkingChanged(on);
    m_beam->setVisible(on);
    m_beam->update();
}

// A sideways move needs just the new transform. The outline depends on Z alone, so it is rebuilt
// when the height changes, and then only if the beam is showing.
void ToolLaserDrawer::onPositionChanged(const Vector6D &position)
{
    m_beam->setPosition(QVector3D(position[0], position[1], position[2]));
    if (fuzzyCompare(position[2], m_beamLength))
        return;
    m_beamLength = position[2];
    if (isWorking())
        m_beam->update();
}

// Drawn relative to the tool: at Z 25 the line runs from -25 to 0, which the beam's position lifts
// to 0 to 25. At or below Z 0 the list stays empty and there is no beam.
void ToolLaserDrawer::buildBeam(Vertexes &vertexes) const
{
    vertexes.lines.clear();
    if (!(m_beamLength > 0))
        return;
    VertexData vertex;
    vertex.color = colorToVector3D(m_beamColor);
    vertex.type = VertexData::DashDot;
    vertex.position = QVector3D(0, 0, -m_beamLength);
    vertexes.lines.append(vertex);
    vertex.position = QVector3D();
    vertexes.lines.append(vertex);
}

ToolBladeDrawer::ToolBladeDrawer(MainSettings *settings)
    : ToolDrawer(settings)
{
    applySettings();
}

void ToolBladeDrawer::buildTool()
{
    const double s = size();
    const QVector3D color = toolColor();
    QVector<VertexData> &lines = bodyVertexes().lines;
    // For size 10 the holder has radius 5 and spans Z 10 to 20, leaving the space below it to the
    // blade.
    lines += Cylinder(QVector3D(0, 0, float(s)), sideLines(), circleSegments, 0.5 * s, s)
                 .setColor(color)
                 .vertexes();
    lines += Triangle(QVector3D(), s, 0.5 * s).setColor(color).vertexes();
}

void ToolBladeDrawer::applySettings()
{
    const MainSettings *s = settings();
    if (!s)
        return;
    setColor(themeColor(QStringLiteral("TanBladeColor")));
    setSize(s->toolTangBladeSize.value());
    setLineWidth(s->lineWidth.value());
}

void ToolBladeDrawer::onPositionChanged(const Vector6D &position)
{
    // The angle is absolute, so the blade points where A says however many moves came before.
    setSpinAngle(true, position[3]);
}

ToolPlasmaDrawer::ToolPlasmaDrawer(MainSettings *settings)
    : ToolDrawer(settings)
{
    applySettings();
}

void ToolPlasmaDrawer::buildTool()
{
    const int n = sideLines();
    const double s = size();
    // Whole millimetres, so that sizes near each other share their heights.
    const double h = std::trunc(s / 5);
    const QVector3D color = toolColor();
    QVector<VertexData> &lines = bodyVertexes().lines;
    lines += Cylinder(QVector3D(), n, circleSegments, s / 20, h).setColor(color).vertexes();
    lines += Cylinder(QVector3D(0, 0, float(h)), n, circleSegments, s * 0.0625, 2 * h)
                 .setColor(color)
                 .vertexes();
    lines += Cylinder(QVector3D(0, 0, float(3 * h)), n, circleSegments, s / 10, 7 * h)
                 .setColor(color)
                 .vertexes();
}

void ToolPlasmaDrawer::applySettings()
{
    const MainSettings *s = settings();
    if (s) {
        m_offColor = themeColor(QStringLiteral("PlasmaTorchOffColor"));
        m_onColor = themeColor(QStringLiteral("PlasmaTorchOnColor"));
        setSize(s->toolPlasmaSize.value());
        setLineWidth(s->lineWidth.value());
    }
    // Points at a member, not at a copy, so colours read again from the theme take effect without
    // losing the on or off state.
    if (!m_currentColor)
        m_currentColor = &m_offColor;
    setColor(*m_currentColor);
}

void ToolPlasmaDrawer::onWorkingChanged(bool on)
{
    ToolDrawer::onWorkingChanged(on);
    m_currentColor = on ? &m_onColor : &m_offColor;
    setColor(*m_currentColor);
    // The colour is part of the vertexes, so unlike a move this change needs the outline rebuilt.
    update();
}
