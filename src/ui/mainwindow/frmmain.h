#pragma once

#include "controller/cncdataprovider.h"
#include "services/mainproviderinheritable.h"
#include "ui/settings/adapters/settingsadapter.h"
#include "util/postable.h"

#include <QMainWindow>

class ActiveProgramHolder;
class AxisCalibration;
struct CncConfig;
class CncSettings;
class ControlFunctions;
class JogController;
class MainExecutor;
class MainSettings;
class MainView;
class ProgramExecutionContext;
class ProgramWithData;
class QToolBar;
class RestoreProgramState;
class ScriptVars;
class TaskListHolder;

namespace Ui {
class frmMain;
}

namespace controller {
class ControllerSession;
} // namespace controller

namespace executivenode {
class ExecutiveNode;
}

namespace logger {
class LogsWidget;
}

namespace settings_adapter {

// The checked states of the window's left panel, visualisation and console
// actions.
class frmMain : public SettingsAdapter<Ui::frmMain>
{
public:
    using SettingsAdapter::SettingsAdapter;

    QList<ui_binders::UIBinder *> getBinders(Ui::frmMain *ui, MainSettings *settings) override;
};

} // namespace settings_adapter

// The one main window. It owns the job services that every panel shares and
// hands them down, builds the main view for the screen's orientation and
// builds it anew whenever the screen turns, keeps its own few settings and
// writes "settings.ini", and offers the tool table and the execution
// contexts to the rest of the application.
class frmMain : public QMainWindow,
                public Postable,
                public MainProviderInheritable,
                public settings_adapter::frmMain,
                public controller::CncDataProxyProvider
{
    Q_OBJECT
public:
    // settings is not owned and must outlive the window.
    explicit frmMain(MainSettings *settings, QWidget *parent = nullptr);
    ~frmMain() override;

    using MainProviderInheritable::scriptVars;

    // Null until the first orientation is known.
    MainView *mainView() const { return m_mainView; }

    // Writes tool number's offsets to the controller's tool table; false,
    // and nothing sent, for a number outside 1..cncToolCount.
    bool setCncTool(int number, double z, double r, int t);
    int cncToolCount() const;
    void saveCncSettings();
    CncConfig &currentCncSettings();
    ProgramExecutionContext *createExecutionContext();

    // The program file a command line names last, to open as the first
    // task; empty when the last entry is no G-code file or there is none
    // after the program's own name.
    static QString commandLineProgram(const QStringList &arguments);

    // Own binders, then every child adapter.
    void loadSettings();
    // The same the other way, then "settings.ini" is written.
    void saveSettings();

    // Posts one refresh of the window's and the view's controls; any number
    // of requests in one turn of the event loop run it once.
    void scheduleControlsUpdate();

protected:
    void closeEvent(QCloseEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void initTaskList();
    void initScriptVars();
    void onRelayout(Qt::ScreenOrientation orientation);
    void placeCornerWidget(bool portrait);
    void updateControlsState();
    // The active program's file name, without its folder, and the
    // application's name.
    void updateWindowTitle();
    void onActiveNodeChanged(executivenode::ExecutiveNode *node);
    void onNewSession(controller::ControllerSession *session);
    // The connected controller's work profiles, with its base profile made
    // when missing and, in advanced mode, applied.
    void loadWorkProfiles();
    void applyBaseRatesInAdvancedMode();
    // Gives the active program's main executor its hang watcher, once.
    void watchMainExecutor();
    void onProgramHang();
    void openSettingsDialog(const QUuid &macro);

    Ui::frmMain *ui;
    bool m_parserStateStale = false;
    QMap<int, bool> m_errorShown;
    MainSettings *m_settings;
    TaskListHolder *m_taskListHolder;
    CncSettings *m_cncSettings;
    RestoreProgramState *m_restoreState;
    ScriptVars *m_scriptVars = nullptr;
    ControlFunctions *m_controlFunctions = nullptr;
    JogController *m_jogController = nullptr;
    ActiveProgramHolder *m_activeProgramHolder;
    ProgramWithData *m_mainProgram = nullptr;
    MainExecutor *m_mainExecutor;
    logger::LogsWidget *m_logsWidget;
    MainView *m_mainView = nullptr;
    QToolBar *m_cornerToolBar = nullptr;
};
