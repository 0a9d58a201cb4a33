/*
 * Turns the drawing by the A angle from two sources that share one rotation, where the last call
 * wins. Changes of the work position drive it outside check mode; toolPosition drives it whenever
 * a line's position is asked for.
 */
#include "rotaryprogramdrawer.h"

#include "controller/status/cncstatus.h"
#include "controller/workposition.h"
#include "settings/mainsettings.h"

#include <cmath>

namespace {

const QVector3D &rotaryAxis()
{
    const MainSettings *settings = MainProviderInheritable::mainSettings();
    return settings ? settings->rotaryAxisDirection()
                    : MainSettings::axisDirection(MainSettings::RotaryByX);
}

} // namespace

void RotaryProgramDrawer::rotateTo(double degrees)
{
    // An angle that is no number would make the whole drawing vanish: the
    // last turn stays.
    if (std::isfinite(degrees))
        setRotation(rotaryAxis(), degrees);
}

void RotaryProgramDrawer::onWorkPositionChanged()
{
    // In check mode the work position must not overwrite the turn that toolPosition set.
    const controller::CncStatus *status = cncStatus();
    if (status && status->isCheck())
        return;
    if (const controller::WorkPosition *work = workPosition())
        rotateTo(double(work->position()[3]));
}

Vector6D RotaryProgramDrawer::toolPosition(int i)
{
    Vector6D position = GCodeProgramDrawer::toolPosition(i);
    const float a = position[3];
    if (!std::isfinite(a))
        return position;
    rotateTo(a);
    // The tool point gets the same turn about the same axis as the drawing, so it stays on the
    // drawn path.
    rotatePosition(position, rotaryAxis(), a);
    return position;
}

void RotaryProgramDrawer::onInitDone()
{
    GCodeProgramDrawer::onInitDone();
    if (controller::WorkPosition *work = workPosition())
        connect(work, &controller::WorkPosition::changed, this,
            &RotaryProgramDrawer::onWorkPositionChanged);
}
