/*
 * Builds an executive node and resolves what it borrows from elsewhere: axes from the
 * application's controller, feed rates from the work profile manager. Axes are looked up once,
 * when set, and kept as pointers; profiles are looked up by id at each call, so a changed or
 * reloaded profile shows at once.
 */
#include "executivenode.h"

#include "controller/axes.h"
#include "controller/controller.h"
#include "machine/applicationcontroller.h"
#include "services/workprofilemanager.h"
#include "tooldriver.h"

namespace executivenode {

namespace {

controller::Axis *applicationAxis(const QString &name)
{
    const controller::Controller *cnc = applicationController();
    return cnc ? cnc->axes.object()->byName(name) : nullptr;
}

const WorkProfile *profileById(int id)
{
    const WorkProfileManager *manager = WorkProfileManager::instance();
    return manager ? manager->profileById(id) : nullptr;
}

} // namespace

ExecutiveNode::ExecutiveNode(
    const QString &name, controller::Tool::ToolType toolType, QObject *parent)
    : QObject(parent)
    , m_name(name)
    , m_toolType(toolType)
    , m_driver(new ToolDriverStepper(this))
{
    // Null asks each setter for the default axis. The lookup happens now, so a node built while
    // there is no controller keeps null axes until a setter is called again.
    setXAxis(nullptr);
    setYAxis(nullptr);
    setVerticalAxis(nullptr);
}

ExecutiveNode::~ExecutiveNode() = default;

ExecutiveNode *ExecutiveNode::createEmpty(QObject *parent)
{
    return new ExecutiveNode(QString(), controller::Tool::None, parent);
}

void ExecutiveNode::setDriver(ToolDriver *driver)
{
    // Passing the current driver must do nothing: the code below would delete it and then keep the
    // dangling pointer. Refusing null keeps driver() valid.
    if (!driver || driver == m_driver)
        return;
    delete m_driver;
    m_driver = driver;
    m_driver->setParent(this);
}

void ExecutiveNode::setXAxis(controller::Axis *axis)
{
    m_xAxis = axis ? axis : applicationAxis(QStringLiteral("X"));
}

void ExecutiveNode::setYAxis(controller::Axis *axis)
{
    m_yAxis = axis ? axis : applicationAxis(QStringLiteral("Y"));
}

void ExecutiveNode::setVerticalAxis(controller::Axis *axis)
{
    m_verticalAxis = axis ? axis : applicationAxis(QStringLiteral("Z"));
}

double ExecutiveNode::workProfileXyFeedRate() const
{
    const WorkProfile *profile = profileById(m_workProfileId);
    return profile ? profile->xyFeedRate() : 0.0;
}

double ExecutiveNode::rotaryAxisG0Velocity() const
{
    if (!m_rotaryAxis)
        return 0.0;
    const WorkProfile *profile = profileById(m_workProfileId);
    // The profile's G0 rates are keyed by axis id; an axis without an entry gives 0, the same as a
    // missing profile.
    return profile ? profile->g0Velocities().value(int(m_rotaryAxis->id()), 0.0) : 0.0;
}

} // namespace executivenode
