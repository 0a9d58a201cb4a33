#pragma once

#include "controller/cncdataprovider.h"
#include "controller/command/command.h"
#include "services/mainproviderinheritable.h"
#include "settings/adapters/settingsadapter.h"
#include "tools/itoolshost.h"
#include "util/postable.h"

#include <QList>
#include <QMainWindow>
#include <QMetaObject>
#include <QPointer>

#include <functional>

class ActiveProgramHolder;
class AxisCalibration;
class Executable;
class ProgramExecutor;
class ProgramTaskList;
struct CncConfig;
class CncSettings;
class ControlFunctions;
class JogController;
class LastPostable;
class MainExecutor;
class MainSettings;
class MainView;
class ProgramExecutionContext;
class ProgramWithData;
class QMessageBox;
class QToolBar;
class RestoreProgramState;
class ScriptVars;
class TaskListHolder;
class frmSettings;

namespace Ui {
class frmMain;
}

namespace controller {
class ControllerSession;
} // namespace controller

namespace error {
class Error;
}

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

Q_DECLARE_INTERFACE(settings_adapter::frmMain, "settings_adapter::frmMain")

// The one main window. It owns the job services that every panel shares and
// hands them down, builds the main view for the screen's orientation and
// builds it anew whenever the screen turns, keeps its own few settings and
// writes "settings.ini", and offers the tool table and the execution
// contexts to the rest of the application.
class frmMain : public QMainWindow,
                public Postable,
                public MainProviderInheritable,
                public settings_adapter::frmMain,
                public controller::CncDataProxyProvider,
                public IToolsHost
{
    Q_OBJECT
    Q_INTERFACES(settings_adapter::frmMain)
public:
    // settings is not owned and must outlive the window.
    explicit frmMain(MainSettings *settings, QWidget *parent = nullptr);
    ~frmMain() override;

    using MainProviderInheritable::scriptVars;

    // Null until the first orientation is known.
    MainView *mainView() const { return m_mainView; }
    // The remembered interrupted job.
    RestoreProgramState *restoreState() const { return m_restoreState; }

    // Writes tool number's offsets to the controller's tool table; false,
    // and nothing sent, for a number outside 1..cncToolCount.
    bool setCncTool(int number, double z, double r, int t) override;
    int cncToolCount() const override;
    void saveCncSettings() override;
    CncConfig &currentCncSettings() override;
    ProgramExecutionContext *createExecutionContext();

    // The program file a command line names last, to open as the first
    // task; empty when the last entry is no G-code file or there is none
    // after the program's own name.
    static QString commandLineProgram(const QStringList &arguments);

    // The remotes window stands with the pendant hub, above this window: the
    // application hands in how it is made. Without one the menu entry does
    // nothing.
    using WindowCreator = std::function<QWidget *(QWidget *parent)>;
    static void setRemotesWindowCreator(WindowCreator creator);

    // Own binders, then every child adapter.
    void loadSettings();
    // The same the other way, then "settings.ini" is written.
    void saveSettings();

    // Posts one refresh of the window's and the view's controls; any number
    // of requests in one turn of the event loop run it once.
    void scheduleControlsUpdate();

    // The menu's recent entries, newest at the top, above its separator.
    void rebuildRecentMenu();

    // Closes as Quit does, but asks nothing: for a termination signal or the
    // end of the desktop session, which wait for no answer.
    void closeUnattended();

protected:
    bool event(QEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    void changeEvent(QEvent *event) override;

private Q_SLOTS:
    void on_actFileExit_triggered();
    void on_actServiceSettings_triggered();
    void on_actFileOpen_triggered();
    void on_actFileNew_triggered();
    void on_actFileSaveAs_triggered();
    void on_actFileSave_triggered();
    void on_actFileSaveTransformedAs_triggered();
    void on_actAbout_triggered();
    void on_actRecentClear_triggered();
    void on_actProgramRestore_triggered();
    void on_actionAxis_Calibration_triggered();
    void on_actionCNC_Controller_triggered();
    void on_action_Properties_triggered();
    void on_action_Hot_keys_triggered();
    void on_actionDocumentation_triggered();
    void on_actionATC_triggered();
    void on_actionJournal_triggered();
    void on_actionRemotes_and_joysticks_triggered();

private:
    // The recent menu's and the hot keys' wiring, once at construction.
    void initMenus();
    void bindHotKeys();
    void updateTransformedSaveAction();
    void openRecentFile();
    void initTaskList();
    // The active node and the controller's tool mode for every task of the
    // open list that has no executor.
    void giveTasksTheActiveNode();
    void initScriptVars();
    void onRelayout(Qt::ScreenOrientation orientation);
    // The room the screen leaves for the window, without its frame.
    QSize roomOnScreen() const;
    // The panels' minimum size, no larger than that room.
    void keepMinimumSizeOnScreen();
    void placeCornerWidget(bool portrait);
    void updateControlsState();
    // The active program's file name, without its folder, and the
    // application's name.
    void updateWindowTitle();
    void onActiveNodeChanged(executivenode::ExecutiveNode *node);
    void connectController();

    // The controller link as a whole.
    void onConnectionOpened();
    void onConnectionClosed();
    void onControllerResetting();
    void onControllerReset();
    void onBadFwVersion(int maj, int min, int mic);
    // Shows text in the window's one box of that kind, unless one is open.
    QMessageBox *showOnce(QPointer<QMessageBox> &box, const QString &text);
    void onIdentificationFailed(const QString &reason);
    void onFramingRefused(const QString &reason);
    void onResetUnanswered();
    void onStopNotTaken(const QByteArray &sent);
    void onStillMovingAfterStop();
    void onStopStateUnknown(const QByteArray &sent, const QString &seen);
    void onHomingCut();
    void onToolOnAfterStop();
    void onHeldAfterStop();
    void onNewSession(controller::ControllerSession *session);
    void initSession(controller::Controller *cnc);
    void readToolNumber();
    void onResponseError(const error::Error &error);
    // cause: what stopped the machine, when the station knows it.
    void showAlarm(int code, const QString &cause = QString());
    void showControllerError(int code);
    void onModalStateNotRestored();
    // Boxes about the controller sit on the properties dialog while it is
    // open.
    QWidget *controllerBoxParent();
    void onCommandSent(const controller::command::TCommand &command);
    void onCommandResponse(const controller::command::TCommand &command);
    void onMpgChanged();
    void onExecutionDone(Executable *executable);
    void onSpeedSyncTick(bool tick);
    void readParserStateIfDue();
    void updateAvailableTools();
    // The connected controller's work profiles, with its base profile made
    // when missing and, in advanced mode, applied.
    void loadWorkProfiles();
    void applyBaseRatesInAdvancedMode();

    // Hooks of the program runs.
    void onShowWorkReport(Executable *executable);
    void onActiveProgramChanged();
    void onMainExecutorChanged();
    void onRestoreOnAbort(bool remember);
    ProgramExecutor *activeProgramExecutor() const;
    // Gives the active program's executor its hang watcher, aborter and
    // lifecycle helper, once.
    void watchProgramExecutor();
    void connectProgramExecutor();
    void onExecutorHang();
    void onProgramError(const error::Error &error, ProgramExecutor *executor);
    void pauseOnProgramError(const QString &text);
    // The job waits at a line refused while the reports were silent: the
    // operator resumes it from there or aborts it.
    void onRunHeld(const error::Error &refusal);
    void onCheckModeChanged();
    void onTaskListCreated(ProgramTaskList *list);
    frmSettings *newSettingsDialog();
    void openSettingsAtMacro(const QUuid &macro);

    Ui::frmMain *ui;
    // The coalescing channel of the controls' update, found once: a status
    // report schedules the update, and looking it up among the window's
    // children every time costs more than the post.
    LastPostable *m_controlsUpdate = nullptr;
    bool m_parserStateStale = false;
    // A periodic "$G" is sent and not yet answered or given up on.
    bool m_parserStateReading = false;
    // The link was open since the window was made: its close is a loss.
    bool m_linkWasOpen = false;
    // The station closes: the link's end is its own doing, and the close
    // says itself what the stop found.
    bool m_closing = false;
    // The controller's firmware is too old: its box says so, and the
    // station ends.
    bool m_firmwareRefused = false;
    QPointer<QMessageBox> m_linkLostBox;
    QPointer<QMessageBox> m_unidentifiedBox;
    QPointer<QMessageBox> m_resetUnansweredBox;
    QPointer<QMessageBox> m_heldAfterStopBox;
    QPointer<QMessageBox> m_runHeldBox;
    QPointer<QMessageBox> m_stopNotTakenBox;
    QPointer<QMessageBox> m_stillMovingBox;
    QPointer<QMessageBox> m_stopStateUnknownBox;
    QPointer<QMessageBox> m_toolOnAfterStopBox;
    QPointer<QMessageBox> m_homingCutBox;
    QPointer<QMessageBox> m_openingFoundBox;
    QPointer<QMessageBox> m_startRefusedBox;
    // One box per known error code while it stands; a box that went with
    // the window it stood over (the properties dialog) frees its code.
    QMap<int, QPointer<QMessageBox>> m_errorBoxes;
    // The probe line written last, while the send queue holds it: an alarm
    // of a failed probe names it.
    QWeakPointer<controller::command::Command> m_probeLine;
    // Connections of the main executor's current program executor, made
    // anew at every change of it.
    QList<QMetaObject::Connection> m_programConnections;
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
    bool m_unattended = false;
};
