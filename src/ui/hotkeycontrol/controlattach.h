#pragma once

#include <QObject>

class IControlFunctions;
class MainSettings;

namespace hotkey {

class Actions;

// Ties the registry's actions to the machine: jog keys to the jog
// controller, program keys to the executor, the rest to the control
// functions, and a running job to the execution blocker. Made for one attach;
// the connections live on with the registry.
class ControlAttach : public QObject
{
    Q_OBJECT
public:
    explicit ControlAttach(Actions *registry);

    void attach(IControlFunctions *functions, MainSettings *settings);

private:
    Actions *m_registry;
};

} // namespace hotkey
