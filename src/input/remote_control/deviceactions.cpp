/*
 * Creates actions as children and finds them through a hash keyed by value, next to a detector
 * that is handed out as its base type.
 */
#include "deviceactions.h"

#include "releasedetector.h"

namespace remote_control {

DeviceActions::DeviceActions(QObject *parent)
    : QObject(parent)
    , m_detector(new ReleaseDetector(this))
{ }

DeviceActions::~DeviceActions() = default;

Action *DeviceActions::addAction(Action::Value value)
{
    auto *action = new Action(value);
    m_actions.insert(value, action);
    action->setParent(this);
    return action;
}

Action *DeviceActions::action(Action::Value value) const { return m_actions.value(value, nullptr); }

// The conversion to the base needs the full ReleaseDetector type, which the header only declares.
AKeySequenceDetector *DeviceActions::detector() const { return m_detector; }

} // namespace remote_control
