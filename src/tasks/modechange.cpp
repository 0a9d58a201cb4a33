/*
 * Brings the machine to a task's tool mode, laser height and tool. Both executables here work the
 * same way: a start drops the children of the run before, builds new ones from the task's present
 * settings and hands over to CompositeExecutable::doStart. The order of building is the order of
 * work, so the mode comes first, then the laser height, then the nested tool change. A step ends
 * through its done callback, and a slot beside it takes commands that are worked out while the
 * step runs.
 */
#include "tasks/modechange.h"

#include "controller/cncdataprovider.h"
#include "controller/config/config.h"
#include "machine/significantdigits.h"
#include "scripting/scriptvars.h"
#include "services/executivenode/executivenodemanager.h"
#include "settings/mainsettings.h"
#include "tasks/executableutils.h"
#include "tasks/programtask.h"

#include <QDebug>
#include <QPointer>

#include <exception>

ModeChange::ModeChange(ProgramTask *task)
    : TaskProgramBase(task)
{ }

ModeChange::~ModeChange() = default;

void ModeChange::doStart(ExecutionContext *context)
{
    // Children stay from the run before; without this a second start would append the same steps
    // again.
    clear();
    createModeChange();
    createToolChange();
    CompositeExecutable::doStart(context);
}

void ModeChange::createModeChange()
{
    addStepWithCommandsSlot(
        this, [this](const DoneCallback &done, Executable *step, CompositeExecutable *slot) {
            applyMode();
            ExecutableUtils::addInMillimetres(
                step, slot, laserHeightCommands(), mainSettings(), done);
        });
}

void ModeChange::createToolChange()
{
    if (task() && task()->toolChange())
        addOwnedExecutable(new ToolChange(task()));
}

void ModeChange::applyMode()
{
    if (!task())
        return;
    // Chosen executors take precedence: the first one's node is activated and the controller's own
    // tool mode is left alone, even when there is no node manager.
    if (!task()->selectedExecutors().isEmpty()) {
        if (ExecutiveNodeManager *nodes = ExecutiveNodeManager::instance())
            nodes->activateNodeById(task()->selectedExecutors().first());
        return;
    }
    controller::CncDataProxyProvider *provider = cncDataProvider();
    controller::config::Config *config = provider ? provider->config.object() : nullptr;
    if (!config)
        return;
    // Reading the mode first spares a write when it already matches. A failure here does not fail
    // the step, so the laser height is still sent.
    try {
        if (config->toolMode() != task()->mode())
            config->setToolMode(task()->mode());
    } catch (const std::exception &e) {
        // Without $32 the controller's mode is unknown; writing it blindly
        // could clash with what the board holds, so the mode stays as it is.
        qWarning() << "[ev_exec]"
                   << "Tool mode not set:" << e.what();
    }
}

QStringList ModeChange::laserHeightCommands() const
{
    if (!task() || task()->mode() != controller::Tool::Laser || !task()->laserHeightEnabled())
        return {};
    // There is no G53, so Z counts in work coordinates, unlike the tool-change position below.
    return { QStringLiteral("G0Z%1").arg(formatSignificant(task()->laserHeight())) };
}

ToolChange::ToolChange(ProgramTask *task)
    : TaskProgramBase(task)
{ }

ToolChange::~ToolChange() = default;

void ToolChange::doStart(ExecutionContext *context)
{
    clear();
    if (task()) {
        if (task()->toolChangeType() != TaskAttributes::Manual)
            createAutomatic(context);
        else
            createManual();
    }
    CompositeExecutable::doStart(context);
}

void ToolChange::createAutomatic(ExecutionContext *context)
{
    Executable *change = macroProgram(task()->toolChangeMacro());
    if (ScriptVars *vars = scriptVars(context)) {
        const int tool = task()->toolNumber();
        // The number is set as the change macro starts, so the macro can read it; setting it at
        // build time would be too early if other steps run first.
        QObject::connect(change->signals(), &ExecutableSignals::started, vars,
            [vars, tool] { vars->setNextToolNumber(tool); });
    }
    addOwnedExecutable(change);
    addOwnedExecutable(macroProgram(task()->toolMeasureMacro()));
}

void ToolChange::createManual()
{
    if (task()->moveToToolChangePosition()) {
        addStepWithCommandsSlot(
            this, [](const DoneCallback &done, Executable *step, CompositeExecutable *slot) {
                const MainSettings *settings = mainSettings();
                QStringList lines;
                if (settings) {
                    // Order matters: the safe-position commands, then X and Y, and Z last, so
                    // sideways travel is over before Z goes to the change height.
                    lines << settings->safePositionCommands();
                    lines << QStringLiteral("G0G53X%1Y%2")
                                 .arg(
                                     formatSignificant(settings->manualToolChangePositionX.value()),
                                     formatSignificant(
                                         settings->manualToolChangePositionY.value()));
                    lines << QStringLiteral("G0G53Z%1")
                                 .arg(formatSignificant(
                                     settings->manualToolChangePositionZ.value()));
                }
                ExecutableUtils::addInMillimetres(step, slot, lines, settings, done);
            });
    }
    const int tool = task()->toolNumber();
    addStep([this, tool](const DoneCallback &done, Executable *step) {
        ExecutionContext *context = step->context();
        ask(context, this, 1, tr("Tool Change"),
            tr("Install the tool number %1 and press Ok to continue.").arg(tool),
            { ADialog::Ok, ADialog::Cancel }, [done, context, tool](ADialog::Action action) {
                if (action != ADialog::Ok) {
                    done(false);
                    return;
                }
                // Stored after Ok and before the step ends: a cancelled change keeps the old
                // number, and later steps see the new one.
                if (ScriptVars *vars = scriptVars(context))
                    vars->setToolNumber(tool);
                done(true);
            });
    });
}
