/*
 * Ties the signals of the executor, the active programs, the controller and the task lists
 * together; once the constructor has run, the work is done in signal handlers. The handlers share
 * one restore keeper, which is told how runs end, which program to track and which connection is
 * in use, and which hands back an executable to start. Each task list goes through one hooking
 * routine, so a list that exists already and one created later behave alike. A service that the
 * constructor finds null or of another type leaves its connections out, and the rest still works.
 */
#pragma once

#include "app/gui/nonmodaldialogs.h"
#include "controller/config/config.h"
#include "controller/config/configkeys.h"
#include "controller/connection/connection.h"
#include "controller/controller.h"
#include "controller/controllersession.h"
#include "gcode/programdata.h"
#include "gcode/programs/activeprogramholder.h"
#include "machine/imainexecutor.h"
#include "scripting/scriptvars.h"
#include "services/executivenode/executivenode.h"
#include "services/executivenode/executivenodemanager.h"
#include "services/mainexecutor.h"
#include "services/mainproviderinheritable.h"
#include "settings/mainsettings.h"
#include "tasks/programtask.h"
#include "tasks/programtasklist.h"
#include "tasks/restoreprogramstate.h"
#include "tasks/tasklistholder.h"
#include "tasks/tasklistrepeater.h"
#include "tasks/taskprogram.h"
#include "util/postable.h"

#include <QMainWindow>
#include <QPointer>

namespace support {

// The job services wired as the main window will wire them: the restore
// keeper with its hooks, the restore prompt after each new session, the
// tracking of task programs, and per new task list the set-up of new tasks,
// the executors check at the start of a run and the task-load hook that makes
// a loading task's program the active one. Also the program control panel's
// repeater switches. Built once, on the window, after its services.
class JobWiring : public QObject
{
public:
    // Window can be any QWidget type that offers the four getters used below, so a test's window
    // serves as well as the real one.
    template <class Window>
    explicit JobWiring(Window *window)
        : QObject(window)
        , m_window(window)
        , m_executor(dynamic_cast<MainExecutor *>(window->mainExecutor()))
        , m_holder(window->taskListHolder())
        , m_programs(window->activeProgramHolder())
        , m_scriptVars(window->scriptVars())
    {
        m_restore = new RestoreProgramState(MainProviderInheritable::cncDataProvider(), window);
        // The hook may be called after the script variables are gone: the guarded pointer is then
        // null and the state keeps the tool number it had.
        m_restore->setStateHook([vars = QPointer<ScriptVars>(m_scriptVars)](ProgramState &state) {
            if (vars)
                state.toolNumber = vars->toolNumber();
        });
        m_restore->setTaskListHolder(m_holder);
        m_repeaterInfo
            = new TaskListRepeaterInfo(m_holder, MainProviderInheritable::mainSettings());
        if (m_executor) {
            connect(m_executor, &MainExecutor::setRestoreOnAbort, this, [this](bool remember) {
                if (remember)
                    m_restore->markTerminatedRemembered();
                else
                    m_restore->markCompleted();
            });
            // Connected only inside this branch, so the handler can use the executor without a
            // null check.
            connect(m_restore, &RestoreProgramState::execute, this,
                [this](Executable *executable) { m_executor->start(executable); });
        }
        if (auto *events
            = m_programs ? qobject_cast<ActiveProgramEvents *>(m_programs->events()) : nullptr) {
            // Only a task program is tracked; when another kind of program is active, the keeper
            // is left as it was.
            connect(events, &ActiveProgramEvents::mainExecutorChanged, this, [this] {
                auto *program = dynamic_cast<TaskProgram *>(m_programs->activeProgram());
                if (program)
                    m_restore->track(program);
            });
        }
        if (controller::Controller *cnc = MainProviderInheritable::controller()) {
            controller::connection::Connection *link = cnc->connection.object();
            // Queued, so the name is read from the event loop, after the code that emitted the
            // signal has gone on.
            connect(
                link, &controller::connection::Connection::opened, this,
                [this, link] { m_restore->setConnectionName(link->name()); }, Qt::QueuedConnection);
            // Posted rather than called, so that the prompt does not run inside the signal's
            // emission and hold up its other receivers.
            connect(cnc, &controller::Controller::newSession, this,
                [this] { postToThread(this, [this] { m_restore->askRestore(); }); });
        }
        if (m_holder) {
            // Connecting alone would miss a list created before this object, so the present one is
            // hooked by hand.
            connect(m_holder, &TaskListHolder::newCreated, this, &JobWiring::hookList);
            if (ProgramTaskList *list = m_holder->taskList())
                hookList(list);
        }
    }

    RestoreProgramState *restore() const { return m_restore; }
    TaskListRepeaterInfo *repeaterInfo() const { return m_repeaterInfo; }

private:
    // Call it once per list: lambda connections are not deduplicated, and a second call would run
    // each handler twice.
    void hookList(ProgramTaskList *list)
    {
        if (!list)
            return;
        connect(list, &ProgramTaskList::newTaskCreated, this,
            [list](ProgramTask *task) { setUpNewTask(list, task); });
        ::Executable *chain = list->executable();
        connect(chain->signals(), &ExecutableSignals::started, this,
            [this, list] { checkExecutors(list); });
        connect(list, &ProgramTaskList::taskAboutToLoad, this, &JobWiring::onTaskAboutToLoad);
    }

    static void setUpNewTask(const ProgramTaskList *list, ProgramTask *task)
    {
        const MainSettings *settings = MainProviderInheritable::mainSettings();
        // The pause is only ever cleared here, for a task arriving at an empty list or with the
        // setting off; otherwise the task keeps its own value.
        if (list->isEmpty() || !settings || !settings->gcodePauseBeforeNextTask.value())
            task->setPauseBeforeTaskStart(false);
        // Without a configured tool mode the task keeps its defaults, and the macro settings below
        // are not applied either.
        const controller::config::Config *config = MainProviderInheritable::config();
        if (!config || !config->contains(controller::config::ConfigKeys::TOOL_MODE))
            return;
        const controller::Tool::ToolType mode = config->toolMode();
        task->setMode(mode);
        const ExecutiveNodeManager *nodes = ExecutiveNodeManager::instance();
        const executivenode::ExecutiveNode *node = nodes ? nodes->activeNode() : nullptr;
        // The active node is preselected only when its tool type fits the mode: node 3 gives "3".
        // Otherwise no executor is chosen here, and checkExecutors stops the run if that is still
        // so at the start.
        if (node && node->toolType() == mode)
            task->setSelectedExecutors(QString::number(node->id()));
        if (settings && settings->macrosBeforeTaskStart.value()) {
            // Emptied before appending, so that the macros from the settings replace what the task
            // held instead of adding to it.
            task->setMacroCallBefore(true);
            task->setMacroBefore({});
            task->appendMacrosBefore(settings->macroBefore.value());
        }
        if (settings && settings->macrosAfterTaskComplete.value()) {
            task->setMacroCallAfter(true);
            task->setMacroAfter({});
            task->appendMacrosAfter(settings->macroAfter.value());
        }
    }

    // Stops at the first enabled task without an executor, so one start gives at most one message;
    // disabled tasks are passed over. Rows count from 0 and the message from 1: row 0 is reported
    // as task 1.
    void checkExecutors(ProgramTaskList *list)
    {
        for (int row = 0; row < list->count(); ++row) {
            const ProgramTask *task = list->task(row);
            if (!task->isEnabled() || !task->selectedExecutors().isEmpty())
                continue;
            list->executable()->abort(true);
            showCriticalMessage(m_window, task->fileName(),
                QObject::tr("At least one executor should be selected for task %1").arg(row + 1));
            return;
        }
    }

    // A null task, or one whose data is not ProgramData, is ignored.
    void onTaskAboutToLoad(ProgramTask *task)
    {
        auto *data = qobject_cast<ProgramData *>(task ? task->programData() : nullptr);
        if (!data)
            return;
        // The same data can be loaded again; dropping the earlier connections first keeps one
        // handler per signal.
        disconnect(data, nullptr, this, nullptr);
        connect(data, &AProgramData::dataLoad, this,
            [this, data] { m_programs->setProbeBackgroundProgram(data->program()); });
        // Unloading ends the hook and clears the program, so the holder is not left with one whose
        // data is gone; the next load connects anew.
        connect(data, &AProgramData::dataUnload, this, [this, data] {
            disconnect(data, nullptr, this, nullptr);
            m_programs->setProbeBackgroundProgram(nullptr);
        });
    }

    QWidget *m_window;
    // Null when the window's executor is not a MainExecutor.
    MainExecutor *m_executor;
    TaskListHolder *m_holder;
    ActiveProgramHolder *m_programs;
    ScriptVars *m_scriptVars;
    RestoreProgramState *m_restore = nullptr;
    TaskListRepeaterInfo *m_repeaterInfo = nullptr;
};

} // namespace support
