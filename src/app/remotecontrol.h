#pragma once

#include "util/postable.h"

#include <QObject>
#include <QStringList>

#include <memory>

class IControlFunctions;

namespace remote_control {

// The application's end of the hand-wheel pendants: starts the USB layer,
// creates a driver per known pendant, turns their actions into machine
// operations and jogs, feeds their displays with the work position and opens
// the pendant the operator chose (remoteControlDevice).
class RemoteControl : public QObject, public Postable
{
    Q_OBJECT
public:
    // Starts up one turn later, when the main window's services exist.
    explicit RemoteControl(QObject *parent = nullptr);
    ~RemoteControl() override;

    // The names of the known pendants attached, one per device, in the
    // order the USB layer last reported them.
    const QStringList &deviceNames() const;
    QString selectedDevice() const;
    // A known pendant's exact name, or anything else for none.
    void setSelectedDevice(const QString &name);
    // Asks for the attached devices again; devicesUpdated follows.
    void refresh();

    // The machine operations the actions call instead of the main window's;
    // null returns to those. For suites that record the calls.
    void setControlFunctions(IControlFunctions *functions);

Q_SIGNALS:
    void devicesUpdated();

private:
    class RemoteControlImpl;
    std::unique_ptr<RemoteControlImpl> d;
};

} // namespace remote_control
