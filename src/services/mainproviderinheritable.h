#pragma once

#include <QObject>

#include <functional>

class ActiveProgramHolder;
class IControlFunctions;
class IMainExecutor;
class MainProvider;
class MainSettings;
class ScriptVars;
class TaskListHolder;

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

// The services that panels, views and the machine services share, handed
// from each parent to its children, and the tests that gate every machine
// command. The pointers are borrowed and stay as handed down. It stands below
// the services and windows, so its class-wide accessors reach the application
// through the bases and registrations of the lower layers.
class MainProviderInheritable
{
public:
    MainProviderInheritable();
    virtual ~MainProviderInheritable();

    // The application's settings, as it registered them; null before that.
    static void setMainSettings(MainSettings *mainSettings);

    static MainProvider *mainProvider();
    static MainSettings *mainSettings();
    // The controller and its parts; null before the application base made
    // the controller. isControllerOnline and isControllerStatusValid are
    // false then.
    static controller::Controller *controller();
    static controller::CncDataProxyProvider *cncDataProvider();
    static controller::CncInfo *cncInfo();
    static controller::config::Config *config();
    static controller::CncStatus *cncStatus();
    static controller::ISendQueue *sendQueue();
    static controller::connection::Connection *connection();
    static controller::CncGrblParams *cncGrblParams();
    static controller::CoordinateSystem *coordinateSystem();
    static controller::WorkPosition *workPosition();
    // Open, the station (not the pendant or the mobile app) has control, and
    // the controller takes the station's framing: lines go to it.
    static bool isControllerOnline();
    // Open, and the station has control: its stops and other real-time
    // bytes go, whether or not lines do.
    static bool isControllerOnlineForStops();
    // Why no line goes to the open controller while none does; the controls
    // that send lines name it in their tool tips.
    static QString linesRefusedReason();
    // Online with a known device status.
    static bool isControllerStatusValid();
    // The controller identified itself and its settings were read: its
    // session began. Jobs and the controller's properties need it.
    static bool isControllerIdentified();

    IMainExecutor *mainExecutor() const { return m_mainExecutor; }
    IControlFunctions *controlFunctions() const { return m_controlFunctions; }
    ScriptVars *scriptVars() const { return m_scriptVars; }
    ActiveProgramHolder *activeProgramHolder() const { return m_activeProgramHolder; }
    TaskListHolder *taskListHolder() const { return m_taskListHolder; }

    // Nothing runs, no jog is pending and the controller is online.
    bool isMachineAvailable() const;
    // Available, Idle and reporting.
    bool isMachineReady() const;
    // Why the machine is not ready, in the operator's words; empty while it
    // is. The controls that wait for a ready machine name it.
    QString notReadyReason() const;
    // Calls function, with context as receiver, on every change of the
    // status or of the reports' silence, at every start and end of a run,
    // on every change of the jogging state and of whether the controller
    // takes the station's framing.
    void bindMachineStateChanges(QObject *context, const std::function<void()> &function) const;

    // Hands the five services to the child, then lets it finish its set-up.
    void initChild(MainProviderInheritable *child) const;

protected:
    // Once, after the services were handed down.
    virtual void onInitDone();

    void setServices(IMainExecutor *mainExecutor, IControlFunctions *controlFunctions,
        ScriptVars *scriptVars, ActiveProgramHolder *activeProgramHolder,
        TaskListHolder *taskListHolder);

private:
    IMainExecutor *m_mainExecutor = nullptr;
    IControlFunctions *m_controlFunctions = nullptr;
    ScriptVars *m_scriptVars = nullptr;
    ActiveProgramHolder *m_activeProgramHolder = nullptr;
    TaskListHolder *m_taskListHolder = nullptr;
};
