#pragma once

#include <QObject>

class IControlFunctions;
class MainSettings;

namespace hotkey {

// Binds the machine-control hot keys to the control functions and the
// settings; it holds what they act on, the bindings come with the keys' own
// handlers.
class ControlAttach : public QObject
{
    Q_OBJECT
public:
    ControlAttach(IControlFunctions *functions, MainSettings *settings, QObject *parent = nullptr);

    IControlFunctions *controlFunctions() const { return m_functions; }
    MainSettings *settings() const { return m_settings; }

private:
    IControlFunctions *m_functions;
    MainSettings *m_settings;
};

} // namespace hotkey
