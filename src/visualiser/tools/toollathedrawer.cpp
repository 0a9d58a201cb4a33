/*
 * Draws a lathe in wireframe: the turning tool and cross come through the base class, and a chuck
 * and a tailstock are added here as children. Changes of position, bounds or offset move or turn
 * these pieces, while the initializers build their outlines. The chuck's angle comes from a rotary
 * axis, the geometry of a running lathe program or the spindle ticks. updateSpinSource() makes
 * that choice when settings are applied and when a connected program starts or ends;
 * updateChuckAngle() acts on it at each position change.
 */
#include "toollathedrawer.h"

#include "controller/axes.h"
#include "controller/controller.h"
#include "gcode/gcodemodel.h"
#include "gcode/programs/programwithdata.h"
#include "gui/guihelpers.h"
#include "services/mainproviderinheritable.h"
#include "settings/mainsettings.h"
#include "visualiser/drawers/ilatheprogramdrawer.h"
#include "visualiser/drawers/programdrawer.h"
#include "visualiser/scene/drawprimitives.h"
#include "visualiser/scene/shaderdrawable.h"

namespace {

constexpr int partSideLines = 6;
constexpr int partSegments = 20;

ProgramWithData *programOf(const ProgramDrawer *drawer)
{
    return drawer ? drawer->program() : nullptr;
}

// Null for a null drawer and for one without the lathe interface, so the result doubles as a type
// test.
ILatheProgramDrawer *latheDrawerOf(ProgramDrawer *drawer)
{
    return dynamic_cast<ILatheProgramDrawer *>(drawer);
}

} // namespace

// Both parts must exist and be among the children before applySettings() runs, since it sets the
// children's line width and places the tailstock.
ToolLatheDrawer::ToolLatheDrawer(MainSettings *settings)
    : ToolDrawer(settings)
    , m_chuck(new ShaderDrawable(this))
    , m_tailstock(new ShaderDrawable(this))
{
    setSpinning(true);
    // The tool ignores Y and the cross stays on the spindle axis: at X 30, Y 5, Z -12 the body
    // stands at (30, 0, -12) and the cross at (0, 0, -12).
    setBodyFactors(Vector6D(1, 0, 1, 0, 0, 0));
    setCrossFactors(Vector6D(0, 0, 1, 0, 0, 0));
    m_chuck->setInitializer([this](Vertexes &vertexes) { buildChuck(vertexes); });
    m_tailstock->setInitializer([this](Vertexes &vertexes) { buildTailstock(vertexes); });
    setRotatingDrawables({ m_chuck });
    children().append(m_chuck);
    children().append(m_tailstock);
    applySettings();
}

ToolLatheDrawer::~ToolLatheDrawer() = default;

void ToolLatheDrawer::buildTool()
{
    const QVector3D color = cutterColor();
    QVector<VertexData> &lines = bodyVertexes().lines;
    lines += Parallelepiped(QVector3D(), 15, 5, 4, 1)
                 .setColor(color)
                 .translate(QVector3D(12.5f, 0, 4))
                 .vertexes();
    // One triangle serves both faces of the insert because translate() accumulates: +2.5 and then
    // -5 leaves the second face at Y -2.5.
    Triangle insertFace(QVector3D(0, 0, 0), QVector3D(5, 0, 0), QVector3D(5, 0, 4));
    insertFace.setColor(color).translate(QVector3D(0, 2.5f, 0));
    lines += insertFace.vertexes();
    insertFace.translate(QVector3D(0, -5, 0));
    lines += insertFace.vertexes();
    lines += Line(QVector3D(0, 2.5f, 0), QVector3D(0, -2.5f, 0)).setColor(color).vertexes();
}

void ToolLatheDrawer::applySettings()
{
    if (const MainSettings *s = settings()) {
        m_tailstockAxis = s->latheTailstockAxis.value();
        // An empty name turns off the rotary axis branch of updateSpinSource().
        m_rotaryAxis = s->latheSpindleType.value() == machine::StepMotor
            ? s->latheRotaryAxis.value()
            : QString();
        setLineWidth(s->lineWidth.value());
        setColor(themeColor(QStringLiteral("MillingCutterColor")));
    }
    placeTailstock();
    updateSpinSource();
}

// The axis id serves as an index into a Vector6D position, so callers must rule out -1 before
// using it.
int ToolLatheDrawer::axisIndex(const QString &name)
{
    const controller::Controller *cnc = MainProviderInheritable::controller();
    const controller::Axes *axes = cnc ? cnc->axes.object() : nullptr;
    const controller::Axis *axis = axes && !name.isEmpty() ? axes->byName(name) : nullptr;
    return axis ? int(axis->id()) : -1;
}

void ToolLatheDrawer::onPositionChanged(const Vector6D &position)
{
    placeTailstock();
    updateChuckAngle(position);
}

void ToolLatheDrawer::onProgramDrawableChanged(ADrawable *drawable)
{
    disconnectProgram();
    auto *drawer = qobject_cast<ProgramDrawer *>(drawable);
    m_programDrawer = latheDrawerOf(drawer) ? drawer : nullptr;
    connectProgram();
}

void ToolLatheDrawer::onMachineBoundsChanged(const Vector3D &)
{
    placeChuck();
    placeTailstock();
}

void ToolLatheDrawer::onWorkOffsetChanged(const Vector6D &)
{
    placeChuck();
    placeTailstock();
}

// With bounds Z -300 and offset Z -50 the face stands at -250; with bounds Z 300 it stands at 50.
void ToolLatheDrawer::placeChuck()
{
    // Work coordinates are machine ones minus the offset: the chuck's face
    // stands at machine Z 0, or at the end of a negative travel.
    const double bz = machineBounds()[2];
    const double oz = workOffset()[2];
    const double z = bz < 0 ? bz - oz : -oz;
    m_chuck->setPosition(QVector3D(0, 0, float(z)));
}

// Without a named axis the tailstock takes the end of travel opposite the chuck: bounds Z -300 and
// offset Z -50 give 50, bounds Z 300 gives 350.
void ToolLatheDrawer::placeTailstock()
{
    if (!m_tailstockAxis.isEmpty()) {
        const int i = axisIndex(m_tailstockAxis);
        // A name the controller does not know leaves the tailstock where it was.
        if (i >= 0)
            m_tailstock->setPosition(QVector3D(0, 0, position()[i]));
        return;
    }
    const double bz = machineBounds()[2];
    const double oz = workOffset()[2];
    const double z = bz < 0 ? -oz : bz - oz;
    m_tailstock->setPosition(QVector3D(0, 0, float(z)));
}

void ToolLatheDrawer::updateChuckAngle(const Vector6D &position)
{
    // While the spindle is the source, the spin ticks own the angle and a position change must not
    // overwrite it.
    if (isSpinning())
        return;
    if (m_latheGeometry) {
        setSpinAngle(true, m_latheGeometry->angleValue());
        return;
    }
    const int i = axisIndex(m_rotaryAxis);
    if (i >= 0)
        setSpinAngle(true, position[i]);
}

void ToolLatheDrawer::connectProgram()
{
    ProgramWithData *program = programOf(m_programDrawer);
    if (!program)
        return;
    ExecutableSignals *events = program->signals();
    m_programConnections << connect(
        events, &ExecutableSignals::started, this, &ToolLatheDrawer::updateSpinSource);
    m_programConnections << connect(
        events, &ExecutableSignals::done, this, &ToolLatheDrawer::updateSpinSource);
    // The program may already be running when it is connected, so its started signal cannot be
    // relied on here.
    updateSpinSource();
}

// Works from the stored handles, so it does not need the old drawer or program to be still there.
void ToolLatheDrawer::disconnectProgram()
{
    for (const QMetaObject::Connection &connection : qAsConst(m_programConnections))
        disconnect(connection);
    m_programConnections.clear();
}

void ToolLatheDrawer::updateSpinSource()
{
    if (!m_rotaryAxis.isEmpty()) {
        setSpinning(false);
        return;
    }
    // Cleared first so that a finished program's geometry no longer holds the angle.
    m_latheGeometry.clear();
    const ProgramWithData *program = programOf(m_programDrawer);
    // The cast cannot give null here: onProgramDrawableChanged() keeps a drawer only if it passes
    // the same cast.
    if (program && program->isRunning())
        m_latheGeometry = latheDrawerOf(m_programDrawer)->latheGeometry();
    setSpinning(m_latheGeometry.isNull());
}

// The cylinder grows from Z 0 to 20, so the shift by -20 puts the chuck's face at its own origin,
// the point placeChuck() positions.
void ToolLatheDrawer::buildChuck(Vertexes &vertexes) const
{
    clearVertexes(vertexes);
    vertexes.lines += Cylinder(QVector3D(), partSideLines, partSegments, 20, 20)
                          .setColor(cutterColor())
                          .translate(QVector3D(0, 0, -20))
                          .vertexes();
}

// The three cylinders meet end to end at Z 4 and Z 14 and finish at Z 54.
void ToolLatheDrawer::buildTailstock(Vertexes &vertexes) const
{
    clearVertexes(vertexes);
    const QVector3D color = cutterColor();
    // The centre, the body and the quill, from the point up.
    vertexes.lines
        += Cylinder(QVector3D(), partSideLines, partSegments, 1.5, 4).setColor(color).vertexes();
    vertexes.lines += Cylinder(QVector3D(), partSideLines, partSegments, 6, 10)
                          .setColor(color)
                          .translate(QVector3D(0, 0, 4))
                          .vertexes();
    vertexes.lines += Cylinder(QVector3D(), partSideLines, partSegments, 4, 40)
                          .setColor(color)
                          .translate(QVector3D(0, 0, 14))
                          .vertexes();
}

QVector3D ToolLatheDrawer::cutterColor() const
{
    return colorToVector3D(themeColor(QStringLiteral("MillingCutterColor")));
}
