#pragma once

#include <QString>

namespace remote_control {

class DeviceActions;

// What every remote device has: the name the operator chooses it by and its
// actions, which the device creates and owns as a Qt child.
class BaseDevice
{
public:
    const QString &name() const { return m_name; }
    void setName(const QString &name) { m_name = name; }

    DeviceActions *actions() const { return m_actions; }
    void setActions(DeviceActions *actions) { m_actions = actions; }

private:
    QString m_name;
    DeviceActions *m_actions = nullptr;
};

} // namespace remote_control
