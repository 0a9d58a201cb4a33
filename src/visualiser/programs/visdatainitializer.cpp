/*
 * Hooks a program's data so that its tool-path child, when initialised, gets a progress owner and
 * two callbacks. The first configures a parser from the current settings and machine state, the
 * second decides on line states. Both read the settings when called, not when attached, so a later
 * build follows changed settings.
 */
#include "visdatainitializer.h"

#include "controller/axes.h"
#include "controller/controller.h"
#include "gcode/gcodeviewparse.h"
#include "gui/guihelpers.h"
#include "machine/octantview.h"
#include "programsdrawer.h"
#include "services/control/toolcontrol.h"
#include "services/icontrolfunctions.h"
#include "settings/mainsettings.h"
#include "tasks/visualizerprogramdata.h"

#include <QVariant>

namespace {

const controller::Axis *rotaryAxisA()
{
    controller::Controller *cnc = MainProviderInheritable::controller();
    const controller::Axes *axes = cnc ? cnc->axes.object() : nullptr;
    return axes ? axes->a() : nullptr;
}

int geometryKind(const MainSettings &settings, const controller::Axis *a)
{
    // The lathe is decided first: on such a machine an enabled A axis does not change the kind.
    if (settings.machineType.value() == machine::Lathe)
        return settings.showLatheRotaryPath.value() ? GcodeViewParse::Lathe : GcodeViewParse::Plain;
    // The tangential blade's axis turns the knife, not the work.
    if (a && a->isEnabled())
        return settings.aAxisType.value() != MainSettings::RotaryTanBlade ? GcodeViewParse::Rotary
                                                                          : GcodeViewParse::Plain;
    return GcodeViewParse::Plain;
}

// X never turns the work: it and a name of no axis mean none.
int latheRotaryAxis(const MainSettings &settings)
{
    if (settings.latheSpindleType.value() != machine::StepMotor)
        return -1;
    // X doubles as the fallback for an unknown name, so one comparison covers both cases.
    const controller::AxisId axis
        = controller::toAxisId(settings.latheRotaryAxis.value(), controller::X);
    return axis == controller::X ? -1 : int(axis);
}

} // namespace

VisDataInitializer::VisDataInitializer(AProgramData *data)
    : QObject(data)
{ }

void VisDataInitializer::attach(AProgramData *data, ProgramsDrawer *drawer)
{
    if (data->property(propertyName).value<void *>())
        return;
    auto *initializer = new VisDataInitializer(data);
    drawer->initChild(initializer);
    initializer->m_progressParent = outermostWidgetOf(drawer);
    if (!data->hasChildInitializer<VisualizerProgramData>()) {
        // The raw pointer relies on the initializer being a child of the data that is given this
        // callback.
        data->setChildInitializer<VisualizerProgramData>(
            [initializer](
                VisualizerProgramData *visualData) { initializer->initData(visualData); });
    }
    // Set even when another initializer was kept, so the next attach returns early in that case
    // too.
    data->setProperty(propertyName, QVariant::fromValue(static_cast<void *>(initializer)));
}

void VisDataInitializer::initData(VisualizerProgramData *visualData) const
{
    visualData->setProgressOwner(m_progressParent);
    // The parser callback is handed on to the visual data and may be called after this object is
    // gone; the guarded pointer then turns it into a no-op.
    const QPointer<const VisDataInitializer> self(this);
    visualData->setParserInitializer([self](GcodeViewParse *parser) {
        if (self)
            self->initParser(parser);
    });
    // Captures nothing, so it needs no such guard. Without settings line states are kept.
    visualData->setLineStatePredicate([] {
        const MainSettings *settings = mainSettings();
        return !settings || settings->visualization.value();
    });
}

void VisDataInitializer::initParser(GcodeViewParse *parser) const
{
    const MainSettings *settings = mainSettings();
    const controller::Axis *a = rotaryAxisA();
    parser->setMode(settings ? geometryKind(*settings, a) : GcodeViewParse::Plain);
    if (settings)
        parser->setArcSegment(settings->arcSegmentValue(), settings->arcDegreeMode.value());

    const OctantView *octant = OctantView::instance();
    const OctantView::Signs signs = octant ? octant->axisSigns() : OctantView::Signs { 1, 1, 1 };
    parser->setAxisSigns(signs[0], signs[1], signs[2]);
    // The vector is passed on even for a disabled axis; whether the path is rotary was settled by
    // the mode above.
    if (a) {
        const Vector3D &vector = a->rotationVector();
        parser->setRotaryAxisVector(vector[0], vector[1], vector[2]);
    }
    // -1 stands for no rotary axis, here also when there are no settings.
    parser->setLatheAxis(settings ? latheRotaryAxis(*settings) : -1);

    const ToolControl *tool = controlFunctions() ? controlFunctions()->toolControl() : nullptr;
    parser->setSpindleSpeed(tool ? double(tool->speed()) : 0.0);
}
