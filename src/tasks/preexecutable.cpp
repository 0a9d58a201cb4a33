/*
 * Prepares a run before the task's program starts: checks, waiting for the machine, reads from the
 * controller and set-up commands. Each start rebuilds the sequence, and whether the run is
 * standalone or restored decides which steps are in it. The steps reach the controller through the
 * run's context and report by their done callback, where false means the preparation failed.
 * Questions to the operator and controller replies arrive later, so a step may stay open long
 * after its function has returned.
 */
#include "tasks/preexecutable.h"

#include "controller/cncdataprovider.h"
#include "controller/command/command.h"
#include "controller/config/configboundstracker.h"
#include "controller/controller.h"
#include "controller/executors/controllerexecutioncontext.h"
#include "controller/status/cncstatus.h"
#include "services/advancedmode.h"
#include "services/workprofilemanager.h"
#include "settings/mainsettings.h"
#include "settings/records/workprofile.h"
#include "tasks/executableutils.h"
#include "tasks/modechange.h"
#include "tasks/programtask.h"
#include "tasks/restoreexecutable.h"
#include "tasks/startlinesetup.h"
#include "tasks/taskprogram.h"
#include "tasks/visualizerdataaccess.h"
#include "tasks/visualizerprogramdata.h"
#include "util/autodeleteconnection.h"

#include <QDebug>
#include <QFileInfo>

#include <memory>
#include <utility>

namespace {

// A null context, or one of another kind, gives null, so callers need to test the controller
// alone.
controller::Controller *controllerOf(ExecutionContext *context)
{
    const auto *controllerContext = qobject_cast<ControllerExecutionContext *>(context);
    return controllerContext ? controllerContext->controller() : nullptr;
}

// Ends the step when the command is done, whatever the reply; the command
// is not held, so it ends as soon as the controller has handled it.
void succeedWhenDone(const controller::command::TCommand &command, ExecutionContext *context,
    const Executable::DoneCallback &done)
{
    // A missing controller reaches this point as a null command, and the step fails instead of
    // waiting for a signal that cannot come.
    if (!command || !context) {
        done(false);
        return;
    }
    // The context is the receiver, so once the run's context is gone a late reply no longer calls
    // done.
    QObject::connect(
        command.data(), &controller::command::Command::done, context, [done] { done(true); });
}

// The far corner of the travel box, tracked by the configuration's own
// tracker.
Vector3D machineBounds(controller::config::Config *config)
{
    return controller::config::ConfigBoundsTracker::of(config)->machineBounds();
}

} // namespace

PreExecutable::PreExecutable(ProgramTask *task)
    : TaskProgramBase(task)
{ }

PreExecutable::~PreExecutable() = default;

void PreExecutable::doStart(ExecutionContext *context)
{
    clear();
    const bool standalone = isStandalone();
    // Kept in a member because steps that run later, such as the work profile and the start line,
    // go by it too.
    m_restored = isRestored();
    const AdvancedMode *advanced = AdvancedMode::instance();

    // The wait comes before the steps that send anything: the table read after it needs a
    // controller at rest.
    createExecutorsCheck();
    createWaitIdle();
    createToolsTableReader();
    if (advanced && advanced->isEnabled())
        createWorkProfileApply();
    // A restored run gets the restoring step in place of the limits check, so the operator is not
    // asked about limits again.
    if (m_restored)
        addOwnedExecutable(new RestoreExecutable(task()));
    else
        createLimitsCheck();
    if (!standalone) {
        createPause();
        addOwnedExecutable(new ModeChange(task()));
        if (task() && task()->macroCallBefore())
            addMacroPrograms(this, task()->macroBefore());
    }
    // Read after the mode change and the macros, since their commands can alter the parser state,
    // and before the start-line set-up.
    createParserStateReader();
    const MainSettings *settings = mainSettings();
    // With no settings the automatic line counts as on. A restored run gets the step even with it
    // off; a task-list run that is not restored goes without it.
    if ((standalone && (!settings || settings->autoLine.value())) || m_restored)
        createParserSetter();
    CompositeExecutable::doStart(context);
}

void PreExecutable::createExecutorsCheck()
{
    addStep([this](const DoneCallback &done, Executable *step) {
        // A missing task is treated like an empty selection. The question only informs: whatever
        // the answer, the step fails.
        if (task() && !task()->selectedExecutors().isEmpty()) {
            done(true);
            return;
        }
        ask(step->context(), this, 3, QString(), tr("At least one executor should be selected"), {},
            [done](ADialog::Action) { done(false); });
    });
}

void PreExecutable::createWaitIdle()
{
    addStep([](const DoneCallback &done, Executable *step) {
        ExecutionContext *context = step->context();
        controller::Controller *cnc = controllerOf(context);
        controller::CncStatus *status = cnc ? cnc->status.object() : nullptr;
        // Without a valid status there is nothing to wait on, so the step fails at once.
        if (!status || !status->isValid()) {
            done(false);
            return;
        }
        if (status->isIdleAlarmOrCheck()) {
            done(true);
            return;
        }
        // No time-out: the run waits until the machine stops or it is aborted.
        auto *connection = new AutoDeleteConnection(status);
        QObject::connect(context, &QObject::destroyed, connection, &QObject::deleteLater);
        const QPointer<AutoDeleteConnection> guard(connection);
        connection->setConnection(QObject::connect(
            status, &controller::CncStatus::statusChanged, context, [status, guard, done] {
                // A valid Run status keeps the wait going, and Idle ends it with success. A status
                // that turns invalid ends it as well, so a lost controller does not leave the step
                // hanging.
                const bool idle = status->isIdleAlarmOrCheck();
                if (status->isValid() && !idle)
                    return;
                // Deleting the connection ends this handler's own slot.
                const DoneCallback finish = done;
                // The captures may go with the connection, so below this line only the locals idle
                // and finish may be used.
                delete guard.data();
                finish(idle);
            }));
    });
}

void PreExecutable::createToolsTableReader()
{
    addStep([](const DoneCallback &done, Executable *step) {
        controller::Controller *cnc = controllerOf(step->context());
        // A controller checking lines refuses "$#" (not idle); the tables
        // read before it entered check mode are those the run needs.
        const controller::CncStatus *status = cnc ? cnc->status.object() : nullptr;
        if (status && status->isCheck()) {
            done(true);
            return;
        }
        succeedWhenDone(cnc ? cnc->readGrblParams() : nullptr, step->context(), done);
    });
}

void PreExecutable::createWorkProfileApply()
{
    addStepWithCommandsSlot(
        this, [this](const DoneCallback &done, Executable *, CompositeExecutable *slot) {
            // Looked up when the step runs. With no profile or no manager nothing is applied, and
            // the step still succeeds.
            const WorkProfile *profile = taskWorkProfile(task());
            WorkProfileManager *profiles = WorkProfileManager::instance();
            if (profile && profiles) {
                profiles->applyProfile(profile);
                // A feed rate of 1200 is sent as F1200; a restored run gets the profile without
                // this line.
                if (!m_restored) {
                    slot->addOwnedExecutable(
                        commands({ QStringLiteral("F%1").arg(profile->xyFeedRate()) }));
                }
            }
            done(true);
        });
}

void PreExecutable::createLimitsCheck()
{
    addStep([this](const DoneCallback &done, Executable *step) {
        const MainSettings *settings = mainSettings();
        // The check is skipped only when settings exist and turn it off; with no settings it is
        // made.
        if (settings && !settings->gCodeCheckLimitsBeforeStart.value()) {
            done(true);
            return;
        }
        controller::Controller *cnc = controllerOf(step->context());
        controller::CncStatus *status = cnc ? cnc->status.object() : nullptr;
        controller::config::Config *config = cnc ? cnc->config.object() : nullptr;
        // Limits that cannot be worked out do not block the run.
        if (!status || !config) {
            done(true);
            return;
        }
        const Vector6D &offset = status->workOffset();
        // Of the offset's six components the first three, X, Y and Z, are used: the program is in
        // work coordinates, the bounds are the machine's.
        const VisualizerDataAccess access(task() ? task()->program() : nullptr, task());
        if (!access.exceedsMachineBounds(
                Vector3D(offset[0], offset[1], offset[2]), machineBounds(config))) {
            done(true);
            return;
        }
        ask(step->context(), this, 2, QString(),
            tr("G code program violates your CNC machine hard limits. Continue anyway?"),
            { ADialog::Yes, ADialog::No },
            [done](ADialog::Action action) { done(action == ADialog::Yes); });
    });
}

void PreExecutable::createPause()
{
    // Decided while the sequence is built, so switching the pause on later does not affect a run
    // already started.
    if (!task() || !task()->pauseBeforeTaskStart())
        return;
    addStep([this](const DoneCallback &done, Executable *step) {
        const QString text = tr("Pause before starting next task %1.")
                                 .arg(QFileInfo(task()->gcodeFile()).fileName())
            + QLatin1Char('\n') + tr("Press OK to continue.");
        ask(step->context(), this, 1, tr("Pause"), text, { ADialog::Ok, ADialog::Cancel },
            [done](ADialog::Action action) { done(action == ADialog::Ok); });
    });
}

void PreExecutable::createParserStateReader()
{
    addStep([](const DoneCallback &done, Executable *step) {
        controller::Controller *cnc = controllerOf(step->context());
        succeedWhenDone(cnc ? cnc->readParserState() : nullptr, step->context(), done);
    });
}

void PreExecutable::createParserSetter()
{
    addStepWithCommandsSlot(
        this, [this](const DoneCallback &done, Executable *step, CompositeExecutable *slot) {
            Executable *program = task() ? task()->program() : nullptr;
            // The start line's set-up is read off the tool path. While it is
            // being built the set-up would come out empty and the run would
            // begin at its line without the approach, so the step waits.
            VisualizerProgramData *path = VisualizerDataAccess(program, task()).visualizerData();
            ExecutionContext *context = step->context();
            // In any other state, or with no path data at all, the commands are worked out
            // straight away.
            if (path && path->state() == AProgramData::LOADING && context) {
                // Once, on the end of the load or the data's end, whichever
                // comes first; nothing after the run's context has gone.
                const auto fired = std::make_shared<bool>(false);
                // Each connection holds its own copy of this lambda, so the flag is shared between
                // them. If loadEnd comes first and the data is destroyed later, the second call
                // finds true and returns; otherwise the commands would be added twice.
                const auto resume = [this, fired, done, step, slot] {
                    if (std::exchange(*fired, true))
                        return;
                    addStartLineCommands(done, step, slot);
                };
                QObject::connect(path, &AProgramData::loadEnd, context, resume);
                QObject::connect(path, &QObject::destroyed, context, resume);
                return;
            }
            addStartLineCommands(done, step, slot);
        });
}

void PreExecutable::addStartLineCommands(
    const DoneCallback &done, Executable *step, CompositeExecutable *slot)
{
    // Fetched anew, as the step may have waited for the path in between.
    Executable *program = task() ? task()->program() : nullptr;
    const StartLineCommands setUp = startLineCommands(program, task());
    if (setUp.error.isSet()) {
        qWarning().noquote() << "[ev_exec]" << setUp.error.message();
        ask(step->context(), this, 3, QString(), setUp.error.message(), {},
            [done](ADialog::Action) { done(false); });
        return;
    }
    // Nothing to send means success, without a question.
    if (setUp.lines.isEmpty()) {
        done(true);
        return;
    }
    ExecutableUtils::inMillimetres(
        step, setUp.lines, [this, done, step, slot](const std::optional<QStringList> &lines) {
            // No value means the conversion failed, which is different from an empty list, and the
            // step fails.
            if (!lines) {
                done(false);
                return;
            }
            // The slot is filled before the question is asked, so that Ok needs no further work
            // and Skip can simply disable it.
            slot->addOwnedExecutable(commands(*lines));
            if (m_restored) {
                done(true);
                return;
            }
            ask(step->context(), this, 0, QString(),
                tr("Following commands will be sent before selected line:\n")
                    + lines->join(QLatin1Char('\n')),
                { ADialog::Ok, ADialog::Cancel, ADialog::Skip },
                [done, slot](ADialog::Action action) {
                    // The program starts at the chosen line without them.
                    if (action == ADialog::Skip)
                        slot->setEnabled(false);
                    // Ok sends the commands, Skip goes on with the slot disabled, and Cancel fails
                    // the step, so the slot's commands are not wanted.
                    done(action == ADialog::Ok || action == ADialog::Skip);
                });
        });
}
