#pragma once

#include "services/mainproviderinheritable.h"

#include <QMainWindow>

#include <memory>

class ActiveProgramHolder;
class ControlFunctions;
class JogController;
class MainExecutor;
class MainSettings;
class ScriptVars;
class TaskListHolder;

namespace controller {
class Controller;
class ControllerSession;
} // namespace controller

// The main window. For now it holds the script variables, keeps them in the
// database, creates the task-list holder with its first list, the
// active-program holder, the main executor, the jog
// controller and the control functions and takes the services from the
// executor, selects the per-controller data of each new controller session
// and saves the settings when the window closes or the program quits; the
// panels and views come later.
class frmMain : public QMainWindow, public MainProviderInheritable
{
    Q_OBJECT
public:
    // settings is not owned and must outlive the window.
    explicit frmMain(MainSettings *settings, QWidget *parent = nullptr);
    ~frmMain() override;

    using MainProviderInheritable::scriptVars;

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    void initScriptVars();
    void initServices();
    void initControlFunctions(controller::Controller *cnc);
    void onNewSession(controller::ControllerSession *session);
    // The connected controller's work profiles, with its base profile made
    // when missing and, in advanced mode, applied.
    void loadWorkProfiles();
    void applyBaseRatesInAdvancedMode();
    void saveSettings();

    MainSettings *m_settings;
    ScriptVars *m_scriptVars = nullptr;
    // Declared before the executor, which must go first.
    std::unique_ptr<TaskListHolder> m_taskListHolder;
    std::unique_ptr<ActiveProgramHolder> m_activeProgramHolder;
    std::unique_ptr<MainExecutor> m_mainExecutor;
    // Qt children, deleted first.
    JogController *m_jogController = nullptr;
    ControlFunctions *m_controlFunctions = nullptr;
};
