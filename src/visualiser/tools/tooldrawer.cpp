/*
 * Moves a tool's body and cross with the machine position and turns them with the spindle. The
 * setters drop a value equal to the stored one; otherwise they store it and call the matching
 * hook, which subclasses can override. The spin timer is started when the tool is both spinning
 * and working, and each tick turns the elapsed time and the spindle speed into an angle for the
 * rotating drawables. The outlines are not built here at once but by the initializers, when a draw
 * follows update().
 */
#include "tooldrawer.h"

#include "controller/controller.h"
#include "controller/status/cncstatus.h"
#include "gui/guihelpers.h"
#include "services/executivenode/executivenode.h"
#include "services/executivenode/executivenodemanager.h"
#include "services/mainproviderinheritable.h"
#include "settings/mainsettings.h"
#include "visualiser/scene/shaderdrawable.h"

#include <algorithm>
#include <cmath>

namespace {

// Without an active node the spindle is taken to reach this at most.
constexpr double defaultMaxRpm = 24000.0;
// The most the tool turns in one tick, so that a late tick does not jump.
constexpr double maxSpinStep = 10.0;

double maxSpindleRpm()
{
    const ExecutiveNodeManager *nodes = ExecutiveNodeManager::instance();
    const executivenode::ExecutiveNode *node = nodes ? nodes->activeNode() : nullptr;
    return node ? double(node->maxSpindleRpm()) : defaultMaxRpm;
}

double spindleSpeed()
{
    const controller::Controller *cnc = MainProviderInheritable::controller();
    const controller::CncStatus *status = cnc ? cnc->status.object() : nullptr;
    // Without a status the speed is 0, and the tool stands still.
    return status ? status->spindleSpeed() : 0.0;
}

} // namespace

ToolDrawer::ToolDrawer(MainSettings *settings)
    : m_settings(settings)
    , m_body(new ShaderDrawable)
    , m_cross(new ShaderDrawable)
    , m_rotatingDrawables { m_body, m_cross }
{
    m_spinTimer.setTimerType(Qt::PreciseTimer);
    // Runs at a draw, when the subclass is complete; a call to buildTool() from this constructor
    // would not reach its override. The lists are cleared first because m_body keeps them from one
    // build to the next.
    m_body->setInitializer([this](Vertexes &vertexes) {
        clearVertexes(vertexes);
        buildTool();
    });
    m_cross->setInitializer([this](Vertexes &vertexes) { buildCross(vertexes); });
    connect(&m_spinTimer, &QTimer::timeout, this, &ToolDrawer::onSpinTick);
    children().append(m_body);
    children().append(m_cross);
}

ToolDrawer::~ToolDrawer()
{
    // Both were made without a QObject parent, so they are deleted by hand.
    delete m_body;
    delete m_cross;
}

void ToolDrawer::applySettings() { }

void ToolDrawer::setPosition(const Vector6D &position)
{
    if (position == m_position)
        return;
    m_position = position;
    // The factors choose which axes a part follows: position (10, 20, 5) with factors (1, 1, 0)
    // puts it at (10, 20, 0). Changed factors take effect at the next different position.
    const auto scaled = [&position](const Vector6D &factors) {
        return QVector3D(
            position[0] * factors[0], position[1] * factors[1], position[2] * factors[2]);
    };
    m_body->setPosition(scaled(m_bodyFactors));
    m_cross->setPosition(scaled(m_crossFactors));
    onPositionChanged(m_position);
}

void ToolDrawer::setWorking(bool working)
{
    if (working == m_working)
        return;
    m_working = working;
    onWorkingChanged(working);
}

void ToolDrawer::setProgramDrawable(ADrawable *drawable)
{
    if (m_programDrawable == drawable)
        return;
    m_programDrawable = drawable;
    onProgramDrawableChanged(drawable);
}

void ToolDrawer::setMachineBounds(const Vector3D &bounds)
{
    if (bounds == m_machineBounds)
        return;
    m_machineBounds = bounds;
    onMachineBoundsChanged(bounds);
}

void ToolDrawer::setWorkOffset(const Vector6D &offset)
{
    if (offset == m_workOffset)
        return;
    m_workOffset = offset;
    onWorkOffsetChanged(offset);
}

// One rpm is 6 degrees per second. At 1000 rpm, 0.001 s gives -6 degrees, while 0.016 s gives -96,
// cut to -10. The minus turns the tool clockwise, seen from +Z, for a positive speed.
void ToolDrawer::spinFor(double seconds)
{
    const double speed = std::min(spindleSpeed(), maxSpindleRpm());
    double delta = -(speed * 6) * seconds;
    if (std::abs(delta) > maxSpinStep)
        delta = std::copysign(maxSpinStep, delta);
    // A turn too small to see costs no new matrix and no frame.
    if (std::abs(delta) > 1e-6)
        setSpinAngle(false, delta);
}

Vertexes &ToolDrawer::bodyVertexes() { return *m_body; }

QVector3D ToolDrawer::toolColor() const { return colorToVector3D(m_color); }

void ToolDrawer::onWorkingChanged(bool on)
{
    if (m_spinning)
        runSpin(on);
}

void ToolDrawer::onPositionChanged(const Vector6D &) { }

void ToolDrawer::onProgramDrawableChanged(ADrawable *) { }

void ToolDrawer::onMachineBoundsChanged(const Vector3D &) { }

void ToolDrawer::onWorkOffsetChanged(const Vector6D &) { }

void ToolDrawer::clearVertexes(Vertexes &vertexes)
{
    vertexes.lines.clear();
    vertexes.points.clear();
    vertexes.triangles.clear();
}

void ToolDrawer::setLineWidth(double width)
{
    // Reaches drawables that a subclass has added to the children too, and passes over those of
    // other kinds.
    for (ADrawable *child : children()) {
        if (auto *drawable = qobject_cast<ShaderDrawable *>(child))
            drawable->setLineWidth(width);
    }
}

QColor ToolDrawer::themeColor(const QString &name) const
{
    // Stays an invalid colour when there are no settings.
    QColor color;
    if (m_settings)
        color.setNamedColor(m_settings->colour(name));
    return color;
}

void ToolDrawer::setSpinning(bool spinning)
{
    if (spinning == m_spinning)
        return;
    m_spinning = spinning;
    // A tool that is already working starts to turn at once.
    runSpin(spinning ? m_working : false);
}

void ToolDrawer::runSpin(bool on)
{
    if (!on) {
        m_spinTimer.stop();
        return;
    }
    // Clock and last time start over together, so a pause is not counted as turning time.
    m_spinClock.start();
    m_lastSpinTime = 0;
    if (!m_spinTimer.isActive())
        m_spinTimer.start(m_spinInterval);
}

void ToolDrawer::setSpinAngle(bool absolute, double degrees)
{
    // A relative turn adds to the angle so far: 30 and -6 give 24.
    if (!absolute)
        degrees += m_spinAngle;
    if (fuzzyCompare(degrees, m_spinAngle))
        return;
    m_spinAngle = degrees;
    for (ShaderDrawable *drawable : qAsConst(m_rotatingDrawables))
        drawable->setLocalRotation(QVector3D(0, 0, 1), degrees);
}

void ToolDrawer::setRotatingDrawables(const QList<ShaderDrawable *> &drawables)
{
    // The new drawables take up the current angle at the next turn, not here.
    m_rotatingDrawables = drawables;
}

// Draws spokes from the rim to the centre, two vertices each: 4 side lines and radius 2 give ends
// at (2, 0), (0, 2), (-2, 0) and (0, -2). With no side lines the loop does not run, so nothing is
// divided by zero.
void ToolDrawer::buildCross(Vertexes &vertexes) const
{
    vertexes.lines.clear();
    VertexData vertex;
    vertex.color = toolColor();
    for (int i = 0; i < m_sideLines; ++i) {
        const double angle = (2.0 * M_PI / m_sideLines) * i;
        vertex.position = QVector3D(
            float(m_crossRadius * std::cos(angle)), float(m_crossRadius * std::sin(angle)), 0);
        vertexes.lines.append(vertex);
        vertex.position = QVector3D();
        vertexes.lines.append(vertex);
    }
}

void ToolDrawer::onSpinTick()
{
    if (!m_spinning || !m_working)
        return;
    // Without a running clock there is no time to measure from, so this tick just sets the start.
    if (!m_spinClock.isValid()) {
        m_spinClock.start();
        m_lastSpinTime = m_spinClock.elapsed();
        return;
    }
    const qint64 now = m_spinClock.elapsed();
    const double seconds = (now - m_lastSpinTime) / 1000.0;
    m_lastSpinTime = now;
    if (seconds > 0)
        spinFor(seconds);
}

ToolEmptyDrawer::ToolEmptyDrawer(MainSettings *settings)
    : ToolDrawer(settings)
{ }

// The initializer has already cleared the lists, so the body stays empty.
void ToolEmptyDrawer::buildTool() { }

void ToolEmptyDrawer::applySettings() { }
