#pragma once

#include "services/mainproviderinheritable.h"
#include "settings/adapters/settingsadapter.h"

#include <QList>
#include <QMetaObject>
#include <QPointer>
#include <QSharedPointer>
#include <QUuid>
#include <QWidget>

class Console;
class ControlPanel;
class CoordinateSystemWidget;
class GCodeTableModel;
class HeightMapDataWidget;
class HeightmapPanel;
class JogWidget;
class MacroPanel;
class ObjectsTracker;
class ProgramExecutor;
class QEvent;
class QModelIndex;
class QPoint;
class OverridingPanel;
class AProgramData;
class ProgramControlPanel;
class ProgramWithData;
class ProgramTask;
class QCloseEvent;
class QDragEnterEvent;
class QDropEvent;
class ProgramTaskList;
class QMenu;
class QShortcut;
class QTableView;
class QTimer;
class RevolvingAxisPanel;
class StatePanel;
class TaskListWidget;
class TaskPanelWidget;
class ThcPanel;
class ToolChangePanel;
class ToolPanel;
class UserCommandsPanel;
class ViewPanel;
class VisualizerWidget;

namespace controller::config {
class Config;
}
namespace controller::command {
class Command;
using TCommand = QSharedPointer<Command>;
} // namespace controller::command

namespace Ui {

// The widgets that both layouts hold, taken from the layout's form.
struct MainView
{
    ViewPanel *viewWidget = nullptr;
    QTableView *tblProgram = nullptr;
    HeightMapDataWidget *heightMapDataWidget = nullptr;
    ProgramControlPanel *programControlWidget = nullptr;
    Console *console = nullptr;
    MacroPanel *macroPanel = nullptr;
    RevolvingAxisPanel *revolvingAxisWidget = nullptr;
    StatePanel *stateWidget = nullptr;
    ControlPanel *controlWidget = nullptr;
    JogWidget *jogWidget = nullptr;
    CoordinateSystemWidget *coordSystemWidget = nullptr;
    OverridingPanel *overridingWidget = nullptr;
    UserCommandsPanel *userCommandsWidget = nullptr;
    HeightmapPanel *heightmapWidget = nullptr;
    ToolPanel *toolWidget = nullptr;
    TaskPanelWidget *tasksWidget = nullptr;
    ThcPanel *thcWidget = nullptr;
    ToolChangePanel *toolChangeWidget = nullptr;
};

} // namespace Ui

namespace settings_adapter {

// The program table's header, the console's visibility and its command
// history; the layouts add their splitters.
class MainView : public SettingsAdapter<Ui::MainView>
{
public:
    using SettingsAdapter::SettingsAdapter;

    QList<ui_binders::UIBinder *> getBinders(Ui::MainView *ui, MainSettings *settings) override;
};

} // namespace settings_adapter

Q_DECLARE_INTERFACE(settings_adapter::MainView, "settings_adapter::MainView")

// The operator's screen below the menu: the program table with the 3D view
// and every control panel. The main window builds it anew, in one of its two
// layouts, whenever the screen turns; it hands the services down to the
// panels and refreshes them when the window asks.
class MainView : public QWidget, public MainProviderInheritable, public settings_adapter::MainView
{
    Q_OBJECT
    Q_INTERFACES(settings_adapter::MainView)
public:
    explicit MainView(QWidget *parent = nullptr);
    ~MainView() override;

    // What the operator is told when a stop ended without knowing the
    // machine's state (its controller silent, or a braking that went on),
    // with what it sent, when it cut a homing cycle, or when it left the
    // tool on.
    static QString stopStateUnknownText(const QByteArray &sent, const QString &seen);
    static QString homingCutText();
    static QString toolOnAfterStopText();
    // Real-time bytes as the operator reads them: "0x21 0x18".
    static QString realtimeBytesText(const QByteArray &bytes);

    // Enabled states of every panel, after executor, controller or program
    // changes.
    virtual void updateState();
    // Every panel's settings, after the settings change.
    virtual void applySettings();
    QList<SettingsAdapterBase *> childAdapters() override;

    // The task-list widget inside the task panel.
    TaskListWidget *taskListWidget() const;
    const Ui::MainView *widgets() const { return m_ui; }
    VisualizerWidget *visualizer() const { return m_visualizer; }
    const QList<QShortcut *> &macroShortcuts() const { return m_macroShortcuts; }

    void openAxisCalibration(QWidget *window);
    void beforeConfigApply(controller::config::Config *diff);
    void setParserStateText(const QString &text);
    void reloadToolChangePanel();
    // The file dialog of the task list's add button.
    QStringList chooseProgramFiles(QWidget *parent);

    // File operations of the active program: the main G-code program, or
    // the height map while the probe program is active.
    void fileNew();
    void fileOpen();
    void fileSave();
    void fileSaveAs();
    void openRecentFile(const QString &fileName);
    // Ignores the event when the operator keeps the window open. Otherwise
    // the machine is stopped and the link closed before anything else is
    // asked. Unattended (a termination signal, the session's end) nothing
    // is asked: unsaved program edits are kept beside their files.
    void handleClose(QCloseEvent *event, bool unattended = false);
    // False when the operator cancelled, or a save he asked for failed;
    // null means the active program.
    bool checkSaveChanges(QObject *program = nullptr);
    bool checkSaveChanges(AProgramData *data);
    // Stops at the first program that does not pass.
    bool checkAllSaveChanges();
    // Writes every program's unsaved edits beside its file, as "name.unsaved"
    // ("untitled.nc.unsaved" in the data folder without a file), and logs
    // where they went.
    void keepEditsAside();
    // True when the program's file was written.
    bool saveProgram(QObject *program);
    bool saveProgramAs(QObject *program);
    ProgramWithData *activeProgram() const;

    // The program table's line actions: context-menu entries and hot keys.
    void insertLine();
    void deleteLines();
    void startFromCurrentLine();
    void moveToCurrentLine();
    void jumpToLine();

Q_SIGNALS:
    void editMacros(const QUuid &id);

protected:
    // Takes the widget set over; the layout's constructor calls it once.
    void setUi(Ui::MainView *ui);
    void onInitDone() override;
    void showEvent(QShowEvent *event) override;
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dropEvent(QDropEvent *event) override;

private:
    void connectHotkeyActions();
    // The program table follows the active program and its executor.
    void initProgramTable();
    void onActiveProgramChanged();
    void attachProgramExecutor();
    void connectExecutionSignals(const QSharedPointer<ProgramExecutor> &executor);
    void trackCommands(ProgramExecutor *executor, const QPointer<ProgramWithData> &program);
    // The first move of moveToCurrentLine.
    void sendMoveToCurrentLine();
    // row -1: the next line to execute.
    void selectLine(int row = -1);
    void resetLineStates();
    void followLine(int row);
    void applyFollow();
    bool isRestoredRun() const;
    bool isProgramExecuting() const;
    void showTableMenu(const QPoint &position);
    void followCurrentIndex(const QModelIndex &current, const QModelIndex &previous);
    void watchProgramEnd(const controller::command::TCommand &command);
    bool filterTableKey(QEvent *event);
    void applyKeyboardControl();
    void updateHotkeyIndication();
    void initTaskList();
    void attachList(ProgramTaskList *list);
    void watchProgramData(ProgramTask *task);
    void warnNotSaved(const QString &fileName);
    QString stopAndDisconnect();
    void rebuildMacroShortcuts();
    void clearMacroShortcuts();
    void clearMacroConnections();
    void fitButtonsToScreen();
    void updateLayouts();

    Ui::MainView *m_ui = nullptr;
    VisualizerWidget *m_visualizer = nullptr;
    GCodeTableModel *m_model;
    bool m_safePositionAsked = false;
    QMenu *m_tableMenu;
    QPointer<ObjectsTracker> m_executorTracker;
    // Compared only, never dereferenced: the tracker says whether it lives.
    const ProgramExecutor *m_trackedExecutor = nullptr;
    QTimer *m_followTimer;
    // The executing line still to follow, or -1.
    int m_followRow = -1;
    QList<QShortcut *> m_macroShortcuts;
    QList<QMetaObject::Connection> m_macroConnections;
};
