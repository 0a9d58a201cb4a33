/*
 * Creates the managers and answers static requests for them from anywhere in the program. A
 * request starts at the running Application: settings, user interface, remote control and hotkey
 * actions come straight from it, the managers from the Managers object it holds, and the machine
 * services from the main window's control functions. Each kind of request therefore becomes usable
 * at a different moment of the start-up.
 */
#include "managers.h"

#include "application.h"
#include "controller/controller.h"
#include "gui/thememanager.h"
#include "scripting/macromanager.h"
#include "services/advancedmode.h"
#include "services/commandbindingmanager.h"
#include "services/executivenode/executivenodemanager.h"
#include "services/gamepad/gamepadmanager.h"
#include "services/icontrolfunctions.h"
#include "services/mainproviderinheritable.h"
#include "services/workprofilemanager.h"
#include "settings/mainsettings.h"
#include "settings/windowgeometrymanager.h"
#include "ui/settings/securitymanager.h"

namespace {

Application *app() { return Application::instance(); }

} // namespace

// The settings must exist already, as they are dereferenced here. The Application can store this
// object's address only after the constructor returns, so a manager being built must not call the
// static getters that go through instance(), such as macroManager(). mainSettings() works because
// it asks the Application directly.
Managers::Managers(QObject *parent)
    : QObject(parent)
{
    m_theme = new ThemeManager(*mainSettings(), this);
    m_macros = new MacroManager(this);
    m_commandBindings = new CommandBindingManager(this);
    m_windowGeometry = new WindowGeometryManager(*mainSettings(), this);
    m_executiveNodes = new ExecutiveNodeManager(mainSettings(), this);
    m_advancedMode = new AdvancedMode(mainSettings(), cncInfo(), this);
    m_workProfiles = new WorkProfileManager(this);
    m_security = new SecurityManager(this);
    m_gamepads = new GamepadManager(mainSettings(), this);
}

// Each manager was given this object as its parent, and QObject's destructor deletes the children.
// By then the Managers part is already gone, so their destructors must not reach back into it.
Managers::~Managers() = default;

// The constructor does not load anything; this has to be called separately. The signal goes out
// last, so a directly connected slot finds both macros and bindings loaded.
void Managers::loadBindings()
{
    m_macros->loadMacros();
    m_commandBindings->loadBindings();
    Q_EMIT buindingsLoaded();
}

// Null until the Application holds a Managers. The getters that read a member through it do not
// test for that.
Managers *Managers::instance() { return app()->managers(); }

MainSettings *Managers::mainSettings() { return app()->mainSettings(); }
AUserInterface *Managers::userInterface() { return app()->userInterface(); }
ThemeManager *Managers::themeManager() { return instance()->m_theme; }
MacroManager *Managers::macroManager() { return instance()->m_macros; }
CommandBindingManager *Managers::commandBindingManager() { return instance()->m_commandBindings; }
WindowGeometryManager *Managers::windowGeometryManager() { return instance()->m_windowGeometry; }
ExecutiveNodeManager *Managers::executiveNodeManager() { return instance()->m_executiveNodes; }
AdvancedMode *Managers::advancedMode() { return instance()->m_advancedMode; }
WorkProfileManager *Managers::workProfileManager() { return instance()->m_workProfiles; }
SecurityManager *Managers::securityManager() { return instance()->m_security; }
GamepadManager *Managers::gamepadManager() { return instance()->m_gamepads; }
// This and hotkeyActions() read pointers kept by the Application, null until it has created the
// objects; they do not need a Managers.
remote_control::RemoteControl *Managers::remoteControl() { return app()->remoteControl(); }
hotkey::Actions *Managers::hotkeyActions() { return app()->hotkeyActions(); }
// The controller and its parts as every panel reaches them.
controller::Controller *Managers::controller() { return MainProviderInheritable::controller(); }
controller::CncDataProxyProvider *Managers::cncDataProvider()
{
    return MainProviderInheritable::cncDataProvider();
}
controller::CncInfo *Managers::cncInfo() { return MainProviderInheritable::cncInfo(); }
controller::config::Config *Managers::config() { return MainProviderInheritable::config(); }
controller::CncStatus *Managers::cncStatus() { return MainProviderInheritable::cncStatus(); }
controller::ISendQueue *Managers::sendQueue() { return MainProviderInheritable::sendQueue(); }
controller::connection::Connection *Managers::connection()
{
    return MainProviderInheritable::connection();
}
controller::CncGrblParams *Managers::cncGrblParams()
{
    return MainProviderInheritable::cncGrblParams();
}
controller::CoordinateSystem *Managers::coordinateSystem()
{
    return MainProviderInheritable::coordinateSystem();
}
// Tests the controller before reaching into it, so the answer is null while there is none.
controller::Axes *Managers::axes()
{
    controller::Controller *cnc = controller();
    return cnc ? cnc->axes.object() : nullptr;
}
controller::WorkPosition *Managers::workPosition()
{
    return MainProviderInheritable::workPosition();
}
// Null before the main window exists. The four getters below dereference it untested, so callers
// that may run earlier should check this one first.
IControlFunctions *Managers::controlFunctions() { return app()->controlFunctions(); }
IJogController *Managers::jogController() { return controlFunctions()->jogController(); }
IMainExecutor *Managers::mainExecutor() { return controlFunctions()->mainExecutor(); }
ToolControl *Managers::toolControl() { return controlFunctions()->toolControl(); }
Overriding *Managers::overriding() { return controlFunctions()->overriding(); }
