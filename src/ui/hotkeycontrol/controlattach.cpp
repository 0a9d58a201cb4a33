/*
 * Connects hotkey actions to the machine's control functions. Jog keys are handed to the jog
 * controller as key objects, while the other commands are lambdas run at the start of a press. The
 * executor's events travel the other way and block or unblock execution in the registry. Parts
 * that are absent at attach time are passed over, except the overrides, which are looked up at
 * each press.
 */
#include "ui/hotkeycontrol/controlattach.h"

#include "input/hotkey/action.h"
#include "input/hotkey/actions.h"
#include "machine/ijogcontroller.h"
#include "machine/imainexecutor.h"
#include "services/control/overriding.h"
#include "services/control/toolcontrol.h"
#include "services/icontrolfunctions.h"
#include "settings/mainsettings.h"
#include "ui/panels/dialogconfirmzerowork.h"

#include <QPointer>

#include <functional>

namespace hotkey {

namespace {

using Operation = std::function<void()>;

// Zeroing asks first when the operator wants it; only No keeps the work
// coordinates.
bool zeroingConfirmed(const QPointer<MainSettings> &settings, const QString &axes)
{
    // Settings that no longer exist count as no question wanted, and the zeroing goes ahead.
    if (!settings || !settings->confirmZeroWork.value())
        return true;
    DialogConfirmZeroWork box(axes);
    return box.exec() != QMessageBox::No;
}

// The connections of one attach; they end with the control functions.
class Binder
{
public:
    Binder(Actions *registry, QObject *context)
        : m_registry(registry)
        , m_context(context)
    { }

    // Null when the registry lacks the action or the action has no key object; the caller then
    // skips the binding.
    IKeyPress *keyPress(HotKeys::Action id) const
    {
        Action *action = m_registry->action(id);
        return action ? action->keyPress() : nullptr;
    }

    // Toggles, one-shot commands and override steps act once per press: an
    // auto-repeat would pause and resume, probe, ask or step an override
    // again many times a second.
    void once(HotKeys::Action id, Operation operation) const
    {
        if (Action *action = m_registry->action(id)) {
            // The context object bounds the connection: Qt drops it when that object is destroyed,
            // so the lambda and the plain pointers it captured are not used after that.
            QObject::connect(action, &Action::started, m_context,
                [operation = std::move(operation)](bool autoRepeat) {
                    if (!autoRepeat)
                        operation();
                });
        }
    }

    Actions *m_registry;
    QObject *m_context;
};

} // namespace

// The registry is kept as a plain pointer and is not owned.
ControlAttach::ControlAttach(Actions *registry)
    : m_registry(registry)
{ }

// A second call would add a second set of connections beside the first, and one press would then
// act twice. This object is not the receiver of the connections made here, so it need not outlive
// the call.
void ControlAttach::attach(IControlFunctions *functions, MainSettings *settings)
{
    if (!m_registry || !functions)
        return;
    // The interface is not itself known to be a QObject, hence the cast at run time. If it fails,
    // the registry becomes the context, and the control functions must then outlive the registry,
    // because the lambdas hold them by plain pointer.
    auto *functionsObject = dynamic_cast<QObject *>(functions);
    const Binder bind(m_registry, functionsObject ? functionsObject : m_registry);
    // Guarded because the settings are read at a later key press, when they may be gone.
    const QPointer<MainSettings> guardedSettings(settings);

    IJogController *jog = functions->jogController();
    bind.once(HotKeys::JOG_XY_WORK_ZERO, [functions] { functions->moveToWorkXY0(); });
    if (jog) {
        // Pairs each action with the controller method that takes its key, so a new jog key needs
        // one more row. These keys do not go through once(), so auto-repeat is not filtered for
        // them here.
        const std::pair<HotKeys::Action, void (IJogController::*)(IKeyPress *)> keys[] = {
            { HotKeys::JOG_FEED_XY_NEXT, &IJogController::bindFeedXYNext },
            { HotKeys::JOG_FEED_XY_PREV, &IJogController::bindFeedXYPrev },
            { HotKeys::JOG_FEED_Z_NEXT, &IJogController::bindFeedZNext },
            { HotKeys::JOG_FEED_Z_PREV, &IJogController::bindFeedZPrev },
            { HotKeys::JOG_STEP_NEXT, &IJogController::bindStepNext },
            { HotKeys::JOG_STEP_PREV, &IJogController::bindStepPrev },
            { HotKeys::JOG_STOP, &IJogController::bindStop },
            { HotKeys::JOG_XY_WORK_ZERO, &IJogController::bindXYWorkZero },
            { HotKeys::JOG_X_LEFT, &IJogController::bindXMinus },
            { HotKeys::JOG_X_RIGHT, &IJogController::bindXPlus },
            { HotKeys::JOG_Y_BACK, &IJogController::bindYMinus },
            { HotKeys::JOG_Y_AHEAD, &IJogController::bindYPlus },
            { HotKeys::JOG_Z_DOWN, &IJogController::bindZMinus },
            { HotKeys::JOG_Z_UP, &IJogController::bindZPlus },
            { HotKeys::JOG_A_AHEAD, &IJogController::bindAPlus },
            { HotKeys::JOG_A_BACK, &IJogController::bindAMinus },
        };
        for (const auto &[id, bindKey] : keys) {
            if (IKeyPress *key = bind.keyPress(id))
                (jog->*bindKey)(key);
        }
        // What may be moving stops whatever field the operator types in.
        if (Action *stop = m_registry->action(HotKeys::JOG_STOP))
            stop->setActsOverTyping(
                [jog = QPointer<IJogController>(jog)] { return jog && jog->mayBeMoving(); });
    }

    if (IMainExecutor *executor = functions->mainExecutor()) {
        bind.once(HotKeys::GCODE_PAUSE, [executor] { executor->pauseOrResume(); });
        bind.once(HotKeys::GCODE_SEND_PAUSE, [executor] { executor->startOrContinue(); });
        bind.once(HotKeys::GCODE_ABORT, [executor] { executor->stop(false); });
        // The registry is the receiver, so these two connections end with the executor's events or
        // the registry, whichever goes first.
        MainExecutorEvents *events = executor->events();
        QObject::connect(
            events, &MainExecutorEvents::executionStarted, m_registry, &Actions::blockExecution);
        QObject::connect(
            events, &MainExecutorEvents::executionDone, m_registry, &Actions::unblockExecution);
    }

    if (ToolControl *tool = functions->toolControl())
        bind.once(HotKeys::SPINDLE_ON_OFF, [tool] { tool->toolToggle(); });

    // The overrides exist once the control functions are set up: asked at
    // every press.
    const auto overrideStep = [functions](AOverridingValue *(IOverriding::*which)() const,
                                  void (AOverridingValue::*step)()) {
        // Builds the operation for one key from two member pointers. For the slow-down key it asks
        // for the overriding object, calls spindle() on it and then decrease() on the result; a
        // null at either step makes the press do nothing.
        return [functions, which, step] {
            IOverriding *overriding = functions->overriding();
            if (AOverridingValue *value = overriding ? (overriding->*which)() : nullptr)
                (value->*step)();
        };
    };
    bind.once(HotKeys::SPINDLE_SLOW_DOWN,
        overrideStep(&IOverriding::spindle, &AOverridingValue::decrease));
    bind.once(HotKeys::SPINDLE_SPEED_UP,
        overrideStep(&IOverriding::spindle, &AOverridingValue::increase));
    bind.once(HotKeys::GCODE_SAFE_POSITION, [functions] { functions->moveToSafePosition(); });
    // Both zeroing keys ask through zeroingConfirmed() at the press itself, so a change of the
    // setting takes effect without a new attach.
    bind.once(HotKeys::GCODE_ZERO_XY, [functions, guardedSettings] {
        if (zeroingConfirmed(guardedSettings, QStringLiteral("XY")))
            functions->zeroXY();
    });
    bind.once(HotKeys::GCODE_ZERO_Z, [functions, guardedSettings] {
        if (zeroingConfirmed(guardedSettings, QStringLiteral("Z")))
            functions->zeroAxis(controller::AxisId::Z);
    });
    bind.once(HotKeys::GCODE_PROBE_Z, [functions] { functions->probeZ(); });
    bind.once(HotKeys::W_HOME, [functions] { functions->goToWorkZero(); });
    bind.once(HotKeys::M_HOME, [functions] { functions->goToMachineZero(); });
    bind.once(HotKeys::FEED_PLUS, overrideStep(&IOverriding::feed, &AOverridingValue::increase));
    bind.once(HotKeys::FEED_MINUS, overrideStep(&IOverriding::feed, &AOverridingValue::decrease));
}

} // namespace hotkey
