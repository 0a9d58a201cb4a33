/*
 * Turns one task into something that can be run, either through an explicit load or as part of a
 * start. Both paths build the load chain in makeLoader(): unload what is loaded, then run a fresh
 * SubLoader made for m_data. A start goes on with the preparation steps and an inner G-code
 * program that works on the same data, and the inner program's executor is also published as this
 * program's own. The free functions at the end work out which work profile and XY feed apply to a
 * task.
 */
#include "tasks/taskprogram.h"

#include "controller/executors/stringexecutor.h"
#include "gcode/gcodeprogramdata.h"
#include "gcode/programs/gcodeprogram.h"
#include "services/executivenode/executivenode.h"
#include "services/executivenode/executivenodemanager.h"
#include "services/workprofilemanager.h"
#include "tasks/executivenodeaxistransformer.h"
#include "tasks/preexecutable.h"
#include "tasks/programtask.h"
#include "tasks/programtasklist.h"
#include "tasks/radiuscorrectiontransformer.h"
#include "tasks/subloader.h"
#include "util/executioncontext.h"

namespace {

// GUI thread only, like every task program.
int loadRuns = 0;

// Tool changes of a list that ignores them: a line with M6 (M06, M006...)
// or a T word is not sent.
const char *const skippedToolChangeWords[] = { "^.*(M0*6)(?!\\d)", "^.*T(\\d+)(?!\\d)" };

} // namespace

TaskProgram::TaskProgram(ProgramTask *task)
    : ProgramWithData(task)
    , TaskProgramBase(task)
    , m_data(new GCodeProgramData(this, this))
    , m_loadChain(std::make_unique<CompositeExecutable>())
{
    setData(m_data);
    // The connections below need the signals object of m_unloader, which is null until this call.
    makeUnloader();
    connect(
        m_loadChain->signals(), &ExecutableSignals::doneSuccessfully, this, &TaskProgram::loaded);
    connect(
        m_unloader->signals(), &ExecutableSignals::doneSuccessfully, this, &TaskProgram::unloaded);
}

// The chain refers to the sub-loader and the unloader without owning them, so it goes first and is
// not left holding deleted steps.
TaskProgram::~TaskProgram()
{
    m_loadChain.reset();
    delete m_subLoader.data();
    m_unloader.reset();
}

bool TaskProgram::isLoaded() const
{
    const AProgramData *current = data();
    return current && current->isLoaded();
}

void TaskProgram::load(bool force)
{
    // The counter is shared by all task programs, so even a forced load is dropped while another
    // one runs.
    if ((isLoaded() && !force) || loadRuns > 0)
        return;
    makeLoader(force);
    m_loadChain->start();
    // The count falls when the run's context goes, whether the load
    // succeeded or not.
    if (ExecutionContext *context = m_loadChain->context()) {
        // The lambda captures nothing and has no receiver object, so the count still falls when
        // this program is deleted before the context.
        connect(context, &QObject::destroyed, [] { --loadRuns; });
        ++loadRuns;
    }
}

bool TaskProgram::unload()
{
    if (!isLoaded())
        return false;
    m_unloader->start();
    return true;
}

void TaskProgram::makeLoader(bool force)
{
    // Detaching first keeps a repeated call from adding the chain twice, and lets the early return
    // below leave a loaded program without load steps.
    remove(m_loadChain.get());
    if (isLoaded() && !force)
        return;
    m_loadChain->clear();
    // A list keeps one loaded task: the loaded one unloads first, this one
    // included when it is reloaded.
    auto *listLoaded
        = taskList() ? dynamic_cast<TaskProgram *>(taskList()->loadedTaskProgram()) : nullptr;
    // The other program's unloader is borrowed. With A loaded and B requested, the chain is A's
    // unloader, then B's sub-loader; for a forced reload of A it is A's unloader, added once by
    // the next check, then A's new sub-loader.
    if (listLoaded && listLoaded != this)
        m_loadChain->addExecutable(listLoaded->m_unloader.get());
    if (isLoaded())
        m_loadChain->addExecutable(m_unloader.get());
    // The chain was cleared above, so it no longer refers to the old sub-loader when that one is
    // deleted.
    delete m_subLoader.data();
    m_subLoader = new SubLoader(m_data, task());
    m_loadChain->addExecutable(m_subLoader.data());
    addExecutable(m_loadChain.get());
}

GCodeProgramData *TaskProgram::programData() const { return m_data; }

SubLoader *TaskProgram::subLoader() const { return m_subLoader.data(); }

int TaskProgram::loadsInProgress() { return loadRuns; }

void TaskProgram::makeUnloader()
{
    m_unloader
        = std::make_unique<Executable>([data = QPointer<AProgramData>(m_data)](
                                           const Executable::DoneCallback &done, Executable *) {
              // The step reports success even when the data is already gone, so a chain that
              // contains it can go on.
              if (data)
                  data->unload();
              done(true);
          });
}

void TaskProgram::createExecutors(ExecutionContext *)
{
    const bool standalone = isStandalone();
    // Load steps must stand before the preparation and the G-code, which work with the loaded
    // data.
    makeLoader(false);
    addOwnedExecutable(new PreExecutable(task()));

    auto *inner = new GCodeProgram(this);
    inner->setData(m_data);
    inner->shareExecutionState(this);
    connect(inner, &Program::mainExecutorChanged, this,
        [this, inner] { onInnerExecutorChanged(inner); });
    addOwnedExecutable(inner);

    if (!standalone && task()->macroCallAfter())
        addMacroPrograms(this, task()->macroAfter());
}

void TaskProgram::onInnerExecutorChanged(ProgramWithData *inner)
{
    const QSharedPointer<ProgramExecutor> main = inner->mainExecutor().toStrongRef();
    const QSharedPointer<StringExecutor> executor = qSharedPointerObjectCast<StringExecutor>(main);
    // An executor that is not a StringExecutor casts to null; publishing that replaces the
    // previous executor before the early return.
    setMainExecutor(executor.toWeakRef());
    if (!executor)
        return;
    if (taskList() && taskList()->ignoreM6TCommand()) {
        // A line such as "G0 X1 M06" matches the first pattern, while M60 does not, because no
        // digit may follow the 6.
        for (const char *pattern : skippedToolChangeWords)
            executor->addSkipPattern(QString::fromLatin1(pattern));
    }
    installExecutiveNodeAxisTransformer(executor.data(), task()->selectedExecutors());
    if (radiusCompensationEnabled())
        installRadiusCorrection(inner);
}

// An override is final: the result of its id is returned without falling back to the nodes.
// Otherwise the first selected node decides, so with nodes 7 and 3 the profile of node 7 applies.
const WorkProfile *taskWorkProfile(const ProgramTask *task)
{
    const WorkProfileManager *profiles = WorkProfileManager::instance();
    if (!task || !profiles)
        return nullptr;
    if (task->overrideWorkProfile())
        return profiles->profileById(task->workProfile());
    if (task->selectedExecutors().isEmpty())
        return nullptr;
    const ExecutiveNodeManager *nodes = ExecutiveNodeManager::instance();
    const executivenode::ExecutiveNode *node
        = nodes ? nodes->nodeById(task->selectedExecutors().first()) : nullptr;
    return node ? profiles->profileById(node->workProfileId()) : nullptr;
}

namespace {

const ProgramTask *taskOf(const QObject *program)
{
    if (const auto *task = qobject_cast<const ProgramTask *>(program))
        return task;
    if (const auto *taskProgram = qobject_cast<const TaskProgram *>(program))
        return taskProgram->task();
    return nullptr;
}

} // namespace

const WorkProfile *programWorkProfile(const QObject *program)
{
    const ProgramTask *task = taskOf(program);
    return task ? taskWorkProfile(task) : nullptr;
}

// With a task override of 1200 and a profile override of 800 the result is 1200; without the
// task's override it is 800. The 0 means that nothing overrides the feed, not a feed of zero.
double programXyFeedRate(const QObject *program)
{
    const ProgramTask *task = taskOf(program);
    if (!task)
        return 0;
    if (task->overrideXYFeedRate())
        return task->XYFeedRate();
    const WorkProfile *profile = taskWorkProfile(task);
    return profile && profile->overrideGcodeXyFeedRate() ? profile->xyFeedRate() : 0;
}
