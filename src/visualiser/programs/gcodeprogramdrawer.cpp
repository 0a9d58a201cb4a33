/*
 * Puts the bounds box and the tool path of one program together and, in check mode, turns the
 * executor's answers into tool positions. The constructor makes the parts from the geometry that
 * is there at that moment; the set-up then initialises the path and ties the box to the settings.
 * Calls about drawn lines and flags go straight to the path. The lathe variant overrides
 * toolPosition, so the same answer also turns the drawing.
 */
#include "gcodeprogramdrawer.h"

#include "controller/executors/programexecutor.h"
#include "controller/status/cncstatus.h"
#include "controller/workposition.h"
#include "gcode/gcodemodel.h"
#include "programtoolpathdrawer.h"
#include "settings/mainsettings.h"
#include "tasks/visualizerprogramdata.h"
#include "visualiser/drawers/programboundsdrawer.h"
#include "visualiser/scene/shaderdrawable.h"

namespace {

bool isCheckMode()
{
    // Without a controller status this counts as not checking.
    const controller::CncStatus *status = MainProviderInheritable::cncStatus();
    return status && status->isCheck();
}

} // namespace

GCodeProgramDrawer::GCodeProgramDrawer(ProgramWithData *program)
    : PathProgramDrawer(program)
{
    VisualizerProgramData *data = visualizerData();
    GCodeGeometry *geometry = data ? data->geometry() : nullptr;
    if (!geometry)
        return;
    m_bounds = new ProgramBoundsDrawer(&geometry->info());
    children().append(m_bounds);
    // The plain pointer is captured because a QPointer already reads null when destroyed is sent,
    // while removeChild needs the old address. The same holds for the path below.
    connect(m_bounds, &QObject::destroyed, this,
        [this, bounds = m_bounds.data()] { removeChild(bounds); });
    if (!data->tracksLineStates())
        return;
    m_toolpath = new ProgramToolpathDrawer(program);
    children().append(m_toolpath);
    connect(m_toolpath, &QObject::destroyed, this,
        [this, toolpath = m_toolpath.data()] { removeChild(toolpath); });
}

GCodeProgramDrawer::~GCodeProgramDrawer()
{
    // The list is emptied first so that it never names a deleted drawer. A part that died earlier
    // has left a null QPointer, and deleting null does nothing.
    children().clear();
    delete m_toolpath.data();
    delete m_bounds.data();
}

void GCodeProgramDrawer::setDrawnLine(int programLine)
{
    if (m_toolpath)
        m_toolpath->setDrawnLine(programLine);
}

void GCodeProgramDrawer::moveDrawnLine(int programLine, int previousProgramLine)
{
    if (m_toolpath)
        m_toolpath->moveDrawnLine(programLine, previousProgramLine);
}

void GCodeProgramDrawer::resetFlags(bool executed)
{
    if (m_toolpath)
        m_toolpath->resetFlags(executed);
}

void GCodeProgramDrawer::onInitDone()
{
    ProgramDrawer::onInitDone();
    if (m_toolpath)
        initChild(m_toolpath);
    if (MainSettings *settings = mainSettings()) {
        connect(settings->showWorkpieceBounds.events(), &AttrEvents::changed, this,
            &GCodeProgramDrawer::applyBoundsVisibility);
        connect(settings->Colors.events(), &AttrEvents::changed, this,
            &GCodeProgramDrawer::applyBoundsColor);
    }
    // The signals only report later changes, so the present settings are applied once by hand.
    applyBoundsVisibility();
    applyBoundsColor();
}

void GCodeProgramDrawer::applyBoundsVisibility()
{
    const MainSettings *settings = mainSettings();
    if (m_bounds && settings)
        m_bounds->setVisible(settings->showWorkpieceBounds.value());
}

void GCodeProgramDrawer::applyBoundsColor()
{
    const MainSettings *settings = mainSettings();
    if (!m_bounds || !settings)
        return;
    QColor color;
    color.setNamedColor(settings->colour(QStringLiteral("WorkpieceBounds")));
    m_bounds->setColor(color);
}

void GCodeProgramDrawer::attachExecutor(ProgramExecutor *executor)
{
    ProgramDrawer::attachExecutor(executor);
    connect(executor, &ProgramExecutor::commandAnswered, this,
        [this, executor](const controller::command::TCommand &command) {
            // Answers to commands with another context do not move this program's tool.
            if (command->context().data() == executor)
                onCheckResponse();
        });
}

void GCodeProgramDrawer::onCheckResponse()
{
    if (!isCheckMode())
        return;
    // This is -1 without a program or tool-path data. The range is tested here because
    // toolPosition reads the line and the geometry unchecked.
    const int line = startGeometryLine();
    VisualizerProgramData *data = visualizerData();
    GCodeGeometry *geometry = data ? data->geometry() : nullptr;
    if (line < 0 || !geometry || line >= geometry->lines().count())
        return;
    // A virtual call: a lathe program reports the position already turned with the part.
    Q_EMIT toolPosChanged(toolPosition(line));
}

Vector6D GCodeProgramDrawer::toolPosition(int i)
{
    const GeometryLines &lines = visualizerData()->geometry()->lines();
    const Vector3D &end = lines.end(i);
    const Vector3D rotary = lines.endRotary(i);
    return Vector6D(end[0], end[1], end[2], rotary[0], rotary[1], rotary[2]);
}

void GCodeProgramDrawer::rotatePosition(Vector6D &position, const QVector3D &axis, float degrees)
{
    const QMatrix3x3 r = axisAngleRotation(axis, degrees);
    // The old values are copied first, since each row needs all three and the loop overwrites
    // them. Half a turn about Z takes (10, 2, 5) to (-10, -2, 5).
    const float p[3] = { position[0], position[1], position[2] };
    for (int row = 0; row < 3; ++row)
        position[row] = r(row, 0) * p[0] + r(row, 1) * p[1] + r(row, 2) * p[2];
}

LatheProgramDrawer::LatheProgramDrawer(ProgramWithData *program)
    : GCodeProgramDrawer(program)
{
    // Stays null when the geometry is of another class; toolPosition then gives the unturned
    // position and the angle is never followed.
    if (VisualizerProgramData *data = visualizerData())
        m_latheGeometry = qobject_cast<LatheGeometry *>(data->geometry());
}

void LatheProgramDrawer::setAngle(float degrees) { setRotation(m_turningAxis, degrees); }

Vector6D LatheProgramDrawer::toolPosition(int i)
{
    Vector6D position = GCodeProgramDrawer::toolPosition(i);
    if (!m_latheGeometry)
        return position;
    // The second value of the range is the angle at the end of the line. The drawing and the
    // returned position turn by the same angle, so the tool stays on the drawn end point; a caller
    // must expect the drawing to move.
    const float after = m_latheGeometry->angleRange(i).second;
    setAngle(after);
    rotatePosition(position, m_turningAxis, after);
    return position;
}

void LatheProgramDrawer::onInitDone()
{
    GCodeProgramDrawer::onInitDone();
    if (controller::WorkPosition *work = workPosition()) {
        // The running part follows the angle the line point checker found.
        connect(work, &controller::WorkPosition::changed, this, [this] {
            // In check mode the angle comes from toolPosition instead, and a position report must
            // not overwrite it.
            if (!isCheckMode() && m_latheGeometry)
                setAngle(m_latheGeometry->angleValue());
        });
    }
}
