#pragma once

#include <QObject>

class AdvancedMode;
class AUserInterface;
class CommandBindingManager;
class ExecutiveNodeManager;
class GamepadManager;
class IControlFunctions;
class IJogController;
class IMainExecutor;
class MacroManager;
class MainSettings;
class Overriding;
class SecurityManager;
class ThemeManager;
class ToolControl;
class WindowGeometryManager;
class WorkProfileManager;

namespace controller {
class Axes;
class CncDataProxyProvider;
class CncGrblParams;
class CncInfo;
class CncStatus;
class Controller;
class CoordinateSystem;
class ISendQueue;
class WorkPosition;
namespace config {
class Config;
}
namespace connection {
class Connection;
}
} // namespace controller

namespace hotkey {
class Actions;
}

namespace remote_control {
class RemoteControl;
}

// The owner of the application's managers, and the way every part of the
// program reaches them, the settings and the parts of the controller.
class Managers : public QObject
{
    Q_OBJECT
public:
    // Creates the nine managers in a fixed order; later ones may use earlier ones.
    explicit Managers(QObject *parent = nullptr);
    ~Managers() override;

    ThemeManager *theme() const { return m_theme; }
    MacroManager *macros() const { return m_macros; }
    CommandBindingManager *commandBindings() const { return m_commandBindings; }
    WindowGeometryManager *windowGeometry() const { return m_windowGeometry; }
    ExecutiveNodeManager *executiveNodes() const { return m_executiveNodes; }
    AdvancedMode *advanced() const { return m_advancedMode; }
    WorkProfileManager *workProfiles() const { return m_workProfiles; }
    SecurityManager *security() const { return m_security; }
    GamepadManager *gamepads() const { return m_gamepads; }

    // The running application's objects. Valid from the application's
    // constructor (settings), its posted initialisation (controller and its
    // parts) or the creation of the object asked for; cncDataProvider and
    // controller answer null before there is a controller.
    static MainSettings *mainSettings();
    static AUserInterface *userInterface();
    static ThemeManager *themeManager();
    static MacroManager *macroManager();
    static CommandBindingManager *commandBindingManager();
    static WindowGeometryManager *windowGeometryManager();
    static ExecutiveNodeManager *executiveNodeManager();
    static AdvancedMode *advancedMode();
    static WorkProfileManager *workProfileManager();
    static SecurityManager *securityManager();
    static GamepadManager *gamepadManager();
    static remote_control::RemoteControl *remoteControl();
    static hotkey::Actions *hotkeyActions();
    static controller::Controller *controller();
    static controller::CncDataProxyProvider *cncDataProvider();
    static controller::CncInfo *cncInfo();
    static controller::config::Config *config();
    static controller::CncStatus *cncStatus();
    static controller::ISendQueue *sendQueue();
    static controller::connection::Connection *connection();
    static controller::CncGrblParams *cncGrblParams();
    static controller::CoordinateSystem *coordinateSystem();
    static controller::Axes *axes();
    static controller::WorkPosition *workPosition();
    // The main window's machine services; valid once the main window exists.
    static IControlFunctions *controlFunctions();
    static IJogController *jogController();
    static IMainExecutor *mainExecutor();
    static ToolControl *toolControl();
    static Overriding *overriding();

public Q_SLOTS:
    // The macros, then the command bindings that refer to them.
    void loadBindings();

Q_SIGNALS:
    void buindingsLoaded();

private:
    static Managers *instance();

    ThemeManager *m_theme = nullptr;
    MacroManager *m_macros = nullptr;
    CommandBindingManager *m_commandBindings = nullptr;
    WindowGeometryManager *m_windowGeometry = nullptr;
    ExecutiveNodeManager *m_executiveNodes = nullptr;
    AdvancedMode *m_advancedMode = nullptr;
    WorkProfileManager *m_workProfiles = nullptr;
    SecurityManager *m_security = nullptr;
    GamepadManager *m_gamepads = nullptr;
};
