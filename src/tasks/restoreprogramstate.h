#pragma once

#include "tasks/visualizerdataaccess.h"
#include "util/postable.h"

#include <QByteArray>
#include <QMap>
#include <QMetaType>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <array>
#include <functional>
#include <memory>
#include <optional>

class Executable;
class LatestJobThread;
class ProgramTaskList;
class QTimer;
class QWidget;
class TaskListHolder;

namespace controller {
class CncDataProxyProvider;
namespace config {
class Config;
}
} // namespace controller

// What is needed to continue a task program's run after an interruption.
struct ProgramState
{
    QString fileName;
    // The index of the line whose command was running.
    int lastLine = -1;
    // The controller's tool mode as its settings key.
    QString mode;
    // X, Y, Z, A in double precision: read back exactly as the file has them.
    std::array<double, 4> workOffset {};
    int bufSize = 0;
    // Carried through the file; nothing here fills it.
    QString coordSystem;
    qint64 timeSpent = 0;
    // Work times of the tasks before the remembered one, in ms as text.
    QStringList tasksSpentTime;
    QString status;
    QString tasklist;
    int tasklistIndex = -1;
    // One byte per task, 1 when enabled.
    QByteArray tasklistEnableStates;
    int toolNumber = -1;
    bool standaloneRun = false;
    // The task list's repeat pass counter.
    int cloneCurrentStep = -1;
    bool useHeightMap = false;
    QString heightMapFile;
    // The Z, in work coordinates, that the tool rises to before the approach
    // of lastLine where the controller does not home: shown before a
    // restore, and none for a program that reaches no Z.
    std::optional<double> retractHeight;

    // Work offsets compare with the system's fuzzy equality.
    bool operator==(const ProgramState &other) const;
    bool operator!=(const ProgramState &other) const { return !(*this == other); }

    // Why its values must not reach the controller, empty when they may: the
    // coordinate system and the offsets are sent as they stand.
    QString refusal() const;
};

Q_DECLARE_METATYPE(ProgramState)

// Remembers, while a task program runs, what is needed to continue it after a
// stop, an error, a crash or a power cut, in "state.dat" of the data folder,
// one record per controller connection; offers to continue the remembered run
// after each new session and rebuilds it when the operator agrees. A task list
// with no file or unsaved changes is copied to "tasklist_unsaved.ini" for it.
// A record that could send something wrong is refused when read. The writes
// of a running job go to the file off the GUI thread, so that a slow disk
// never holds the link up; the others are written at once. GUI thread only.
class RestoreProgramState : public QObject, public Postable
{
    Q_OBJECT
public:
    using StateHook = std::function<void(ProgramState &)>;

    static const QString inProgressStatus;
    static const QString pausedStatus;
    static const QString terminatedRememberedStatus;
    static const QString completedStatus;

    // Reads "state.dat" at once. The parent also owns the message boxes.
    RestoreProgramState(controller::CncDataProxyProvider *provider, QWidget *parent);
    ~RestoreProgramState() override;

    // The key of the current record: the opened connection's name.
    void setConnectionName(const QString &name);
    QString connectionName() const { return m_connectionName; }
    // Called with the record at every update, before it is written.
    void setStateHook(const StateHook &hook);
    void setTaskListHolder(TaskListHolder *holder);
    // Follows the task program's run; a new run while a remembered one waits
    // first asks whether to forget it, and is aborted when the operator
    // cancels.
    void track(Executable *executable);
    void markTerminatedRemembered();
    void markCompleted();
    // Offers to continue the remembered run, without blocking.
    void askRestore();
    bool isRestorable() const;
    QString currentStatus() const;
    // A copy of the current record; a new one when there is none.
    ProgramState currentState() const;
    QString stateFilePath() const { return m_stateFile; }
    QString unsavedTaskListPath() const { return m_unsavedTaskList; }

    void forget();
    void restore();
    // Writes at once when the states changed, after any write under way.
    void save();
    void load();
    // Updates the current record and saves it at once.
    void updateState();

    // A connection's group in the file, and back: a port name such as
    // "pts/3" holds the group separator.
    static QString groupOf(const QString &connectionName);
    static QString connectionOf(const QString &group);

    static bool isRestored(const Executable *executable);
    static void markRestored(Executable *executable);
    static std::optional<ProgramState> stateOf(const Executable *executable);
    // Whether the restore homes the machine: only where the configuration
    // has homing on; elsewhere the operator vouches for the position.
    static bool homesOnRestore(const controller::config::Config *config);

Q_SIGNALS:
    // Run it; null runs the open task list from its start index.
    void execute(Executable *executable);
    // What is remembered for this connection changed as a whole: a followed
    // run ended, or the remembered one was forgotten.
    void rememberedChanged();

private:
    ProgramState &state();
    bool askForget();
    // Where the tool goes before the approach of a restore without homing,
    // as a sentence of the restore question; empty when it goes nowhere.
    QString retractText(const ProgramState &state) const;
    void captureTaskList();
    QString taskListFileFor(ProgramTaskList *list);
    QString saveTaskListFile(ProgramTaskList *list);
    void onTrackedDone();
    void onPromptFinished(int button);
    void updateRecord();
    void onSaveTick();

    // What the tracked run's tool path has given of the retract height.
    VisualizerDataAccess::RetractScan m_retractScan;
    QWidget *m_parent;
    controller::CncDataProxyProvider *m_provider;
    QString m_dataLocation;
    QString m_stateFile;
    QString m_unsavedTaskList;
    QMap<QString, ProgramState> m_states;
    QMap<QString, ProgramState> m_writtenStates;
    QString m_forcedStatus;
    QTimer *m_saveTimer;
    QString m_connectionName;
    Executable *m_tracked = nullptr;
    // The tracked run's signals object: the run may go while followed.
    QPointer<QObject> m_trackedAlive;
    StateHook m_stateHook;
    QPointer<TaskListHolder> m_taskListHolder;
    std::unique_ptr<LatestJobThread> m_writer;
};
