/*
 * Repeats a task list by placing one composite before its tasks and one after them. The first
 * resets the counter and sets the first grid cell once per run, then counts each pass; the last
 * makes the safe move, decides on another pass, may ask the user, sets the next cell and starts
 * the list again. Both read the shared pass counter of the list, and blocks are switched on and
 * off to steer the chain. TaskListRepeaterInfo belongs to the list holder and attaches a repeater
 * to each list it announces.
 */
#include "tasks/tasklistrepeater.h"

#include "machine/auserinterface.h"
#include "machine/significantdigits.h"
#include "settings/mainsettings.h"
#include "tasks/executableutils.h"
#include "tasks/programtasklist.h"
#include "tasks/restoreprogramstate.h"
#include "tasks/tasklistholder.h"
#include "util/compositeexecutable.h"

#include <QDebug>
#include <QPointF>

#include <memory>
#include <utility>

// The base of both steps: the repeater and the list they serve.
class TaskListRepeater::Executable : public CompositeExecutable
{
public:
    explicit Executable(TaskListRepeater *repeater)
        : m_repeater(repeater)
        , m_list(repeater->taskList())
    { }
    ~Executable() override = default;

protected:
    // A new composite in the block holding the lines, of millimetre values,
    // as one command step in the controller's units; nothing for no lines.
    // Then the running step ends.
    void addCommands(::Executable *step, CompositeExecutable *block, const QStringList &lines,
        const DoneCallback &done) const
    {
        // The step must still report its end, or the chain would wait on it.
        if (lines.isEmpty()) {
            done(true);
            return;
        }
        auto *holder = new CompositeExecutable;
        block->addOwnedExecutable(holder);
        ExecutableUtils::addInMillimetres(step, holder, lines, settings(), done);
    }

    // Null without an info object, so callers must be ready for missing settings.
    const MainSettings *settings() const
    {
        const TaskListRepeaterInfo *info = m_repeater->info();
        return info ? info->mainSettings() : nullptr;
    }

    TaskListRepeater *m_repeater;
    ProgramTaskList *m_list;
};

// First in the run chain: once per run the counter and the first cell, then
// at every pass the pass count.
class TaskListRepeater::PreExecutable : public TaskListRepeater::Executable
{
public:
    using Executable::Executable;
    ~PreExecutable() override = default;

    void init()
    {
        auto *startBlock = new CompositeExecutable;
        auto *firstCell = new CompositeExecutable;
        startBlock->addStep(
            [this, startBlock, firstCell](const DoneCallback &done, ::Executable *step) {
                // Later passes of this run skip the block; the run's end enables
                // it again.
                startBlock->setEnabled(false);
                // A restored run keeps the counter the restore set, so the
                // interrupted pass runs again at its cell.
                if (!RestoreProgramState::isRestored(m_list->executable()))
                    m_list->resetIteration();
                // Drops the commands left by an earlier run, which would otherwise be sent again
                // before the new ones.
                firstCell->clear();
                Q_EMIT m_repeater->reset();
                addCommands(step, firstCell,
                    m_list->isGridMode() ? m_repeater->cellCommands() : QStringList(), done);
            });
        // Added after the step that fills it, so its commands are in place when the chain reaches
        // it.
        startBlock->addOwnedExecutable(firstCell);
        addOwnedExecutable(startBlock);
        m_startBlock = startBlock;
        addStep([this](const DoneCallback &done, ::Executable *) {
            // Counting comes after the first cell was set: a counter of 0 picks entry 0 of the
            // grid order, then reads 1 during that pass, and so picks entry 1 once the pass is
            // over.
            m_list->incrementIteration();
            const TaskListRepeaterInfo *info = m_repeater->info();
            // With the repeat switch on there is no planned end, and 0 is reported instead of a
            // pass count.
            const int planned = info && info->repeat() ? 0 : m_list->repeatCount();
            Q_EMIT m_repeater->iteration(m_list->iteration(), planned);
            done(true);
        });
    }

    CompositeExecutable *startBlock() const { return m_startBlock; }

private:
    CompositeExecutable *m_startBlock = nullptr;
};

// Last in the run chain: the safe move, the decision, the pause and the move
// to the next cell before the chain runs again.
class TaskListRepeater::PostExecutable : public TaskListRepeater::Executable
{
public:
    using Executable::Executable;
    ~PostExecutable() override = default;

    void init()
    {
        auto *safeMove = new CompositeExecutable;
        // Runs before the decision and the pause, so a grid that goes on waits for the user at the
        // safe position. Without a further cell, outside grid mode or without settings the step
        // gets no commands.
        addStep([this, safeMove](const DoneCallback &done, ::Executable *step) {
            safeMove->clear();
            const MainSettings *mainSettings = settings();
            const bool move
                = m_repeater->needsAnotherPass() && m_list->isGridMode() && mainSettings;
            ExecutableUtils::addInMillimetres(step, safeMove,
                move ? mainSettings->safePositionCommands() : QStringList(), mainSettings, done);
        });
        auto *safeMoveHolder = new CompositeExecutable;
        safeMoveHolder->addOwnedExecutable(safeMove);
        addOwnedExecutable(safeMoveHolder);

        m_pauseBlock = new CompositeExecutable;
        m_nextPassBlock = new CompositeExecutable;
        // The order matters: the decision enables at most one of the two blocks, and the pause,
        // standing before the next-pass block, can still enable that one from the user's answer.
        addStep([this](const DoneCallback &done, ::Executable *) {
            decide();
            done(true);
        });

        m_pauseBlock->addStep(
            [this](const DoneCallback &done, ::Executable *step) { pause(done, step); });
        addOwnedExecutable(m_pauseBlock);

        auto *nextCell = new CompositeExecutable;
        m_nextPassBlock->addStep([this, nextCell](const DoneCallback &done, ::Executable *step) {
            nextCell->clear();
            // The counter now counts the finished passes: this is the next cell.
            addCommands(step, nextCell,
                m_list->isGridMode() ? m_repeater->cellCommands() : QStringList(), done);
        });
        m_nextPassBlock->addOwnedExecutable(nextCell);
        // Comes last, so the next cell's commands have gone through before the list is told to
        // repeat.
        m_nextPassBlock->addStep([this](const DoneCallback &done, ::Executable *) {
            m_list->repeat();
            done(true);
        });
        addOwnedExecutable(m_nextPassBlock);
    }

private:
    void decide()
    {
        const bool grid = m_list->isGridMode();
        if (grid)
            Q_EMIT m_repeater->cellCompleted();
        // Clears what the previous pass decided; with both blocks off the chain runs out and the
        // run ends.
        m_pauseBlock->setEnabled(false);
        m_nextPassBlock->setEnabled(false);
        const TaskListRepeaterInfo *info = m_repeater->info();
        // Outside a grid, with no planned pass left but the repeat switch on, more is false and
        // repeat true, so another pass follows; in test mode none does. In a grid only more
        // counts.
        const bool more = m_repeater->needsAnotherPass();
        const bool repeat = info && info->repeat();
        const bool test = info && info->testMode();
        // A grid ends after its last cell whatever the switches say: a pass
        // beyond it would have no cell to cut in.
        const bool next = grid ? more : (more || repeat) && !test;
        if (!next)
            return;
        // Repeating by the switch has no end of its own, so it pauses after each pass to give the
        // user a way out.
        if (m_list->pauseAfterIteration() || repeat)
            m_pauseBlock->setEnabled(true);
        else
            m_nextPassBlock->setEnabled(true);
    }

    void pause(const DoneCallback &done, ::Executable *step)
    {
        AUserInterface *ui = AUserInterface::instance();
        // Nobody can be asked here, so the next-pass block stays off and the run ends after this
        // pass.
        if (!ui || !step->context()) {
            done(true);
            return;
        }
        ADialog *dialog
            = ui->createDialog(m_repeater, 2, TaskListRepeater::tr("Pause after iteration"),
                TaskListRepeater::tr("Task list executed %1 times, press OK to repeat or ABORT to "
                                     "complete")
                    .arg(m_list->iteration()),
                { ADialog::Ok, ADialog::Abort });
        // Only the first answer counts: a late one must not start a pass that
        // a later decision did not allow.
        auto answered = std::make_shared<bool>(false);
        // The run's context is the receiver, so the connection goes with it and an answer given
        // afterwards does nothing. The step stays open until the answer calls done.
        QObject::connect(dialog, &ADialog::finished, step->context(),
            [this, done, answered](ADialog::Action action) {
                if (std::exchange(*answered, true))
                    return;
                // Any action but Abort goes on to the next pass.
                if (action != ADialog::Abort)
                    m_nextPassBlock->setEnabled(true);
                done(true);
            });
    }

    CompositeExecutable *m_pauseBlock = nullptr;
    CompositeExecutable *m_nextPassBlock = nullptr;
};

TaskListRepeaterInfo *TaskListRepeaterInfo::of(TaskListHolder *holder, MainSettings *settings)
{
    // One info object serves each holder; when it exists already, the settings passed in are not
    // used. The holder must not be null here.
    if (auto *info
        = holder->findChild<TaskListRepeaterInfo *>(QString(), Qt::FindDirectChildrenOnly))
        return info;
    return new TaskListRepeaterInfo(holder, settings);
}

TaskListRepeaterInfo::TaskListRepeaterInfo(TaskListHolder *holder, MainSettings *settings)
    : QObject(holder)
    , m_settings(settings)
{
    if (!holder)
        return;
    // Listens to created rather than newCreated, so the repeater is in place before other
    // followers see the list. A list that is open already is attached at once.
    connect(holder, &TaskListHolder::created, this, &TaskListRepeaterInfo::attach);
    if (ProgramTaskList *list = holder->taskList())
        attach(list);
}

TaskListRepeaterInfo::~TaskListRepeaterInfo() = default;

void TaskListRepeaterInfo::attach(ProgramTaskList *list)
{
    // A second repeater on the same list would add both blocks twice and count each pass double.
    if (list && !list->findChild<TaskListRepeater *>())
        new TaskListRepeater(this, list);
}

TaskListRepeater::TaskListRepeater(TaskListRepeaterInfo *info, ProgramTaskList *list)
    : ATaskListRepeater(list)
    , m_info(info)
    , m_list(list)
{
    // Without a composite chain the repeater still exists as the list's child but adds no steps,
    // so the list runs once.
    auto *chain = dynamic_cast<CompositeExecutable *>(list ? list->executable() : nullptr);
    if (!chain) {
        qWarning() << "Can't attach repeat tasklist logic" << this;
        return;
    }
    auto *pre = new PreExecutable(this);
    pre->init();
    chain->addOwnedExecutable(pre, 0);
    CompositeExecutable *startBlock = pre->startBlock();
    // The start block switched itself off in the first pass; the chain's end switches it on again
    // for the next run.
    connect(chain->signals(), &ExecutableSignals::done, this,
        [startBlock] { startBlock->setEnabled(true); });
    auto *post = new PostExecutable(this);
    post->init();
    chain->addOwnedExecutable(post);
}

TaskListRepeater::~TaskListRepeater() = default;

bool TaskListRepeater::needsAnotherPass() const
{
    if (!m_list->hasNextIteration())
        return false;
    // The counter equals the number of finished passes, which is also the index of the next cell
    // in the grid order. With three cells and a counter of 3 there is no such entry, even if the
    // list still plans passes.
    return !m_list->isGridMode() || hasCell(m_list->iteration());
}

bool TaskListRepeater::hasCell(int pass) const
{
    // Both the pass and the cell it names are checked. With the order 2, 0, 5 and three offsets,
    // pass 0 has cell 2, pass 2 names the absent cell 5, and pass 3 lies past the order.
    const QList<int> &order = m_list->gridOrder();
    return pass >= 0 && pass < order.size() && order.at(pass) >= 0
        && order.at(pass) < m_list->cellOffsets().size();
}

QStringList TaskListRepeater::cellCommands() const
{
    const int pass = m_list->iteration();
    if (!hasCell(pass))
        return {};
    const QPointF cell = m_list->cellOffset(pass, QPointF());
    // G10 L2 shifts the origin of the active coordinate system instead of moving the machine, so
    // the same program cuts in another place. The offsets are absolute, so they don't add up from
    // pass to pass. The dwells before and after keep the change apart from the motion around it.
    return { QStringLiteral("G4P0.1"),
        QStringLiteral("G10 L2 P0 X%1 Y%2")
            .arg(formatSignificant(cell.x()), formatSignificant(cell.y())),
        QStringLiteral("G4P1") };
}
