/*
 * Turns the operator's requests into G-code and "$" commands and sends them when the machine's
 * state allows it. A request that fails its check is mostly dropped without a report, so callers
 * ask the matching can method first. Moves with millimetre values go through sendInMillimetres,
 * homing goes through its own context so that isHoming can see it, and probing runs as a macro in
 * the main executor. Moves of a single axis to zero are left to the jog controller.
 */
#include "services/control/controlfunctions.h"

#include "controller/axes.h"
#include "controller/cncparserstate.h"
#include "controller/config/config.h"
#include "controller/config/configkeys.h"
#include "controller/controller.h"
#include "controller/coordinatesystem.h"
#include "controller/machineposition.h"
#include "controller/status/cncstatus.h"
#include "machine/auserinterface.h"
#include "machine/imainexecutor.h"
#include "machine/jogcontroller.h"
#include "scripting/macromanager.h"
#include "services/control/overriding.h"
#include "services/control/toolcontrol.h"
#include "services/executivenode/executivenode.h"
#include "services/executivenode/executivenodemanager.h"
#include "settings/mainsettings.h"
#include "settings/records/macroaction.h"

#include <QDebug>

using controller::command::CommandContext;

namespace {

// The enum's value becomes the P word of G10 L20, so its numbering has to match the controller's.
int currentSystemNumber() { return int(MainProviderInheritable::coordinateSystem()->current()); }

} // namespace

// The flags combine: code 3 with homing on gives 0x00000400 | 0x02000000 = 0x02000400. With homing
// on, code 11 offers "Home" without OK. Code 14 offers "Reset" alone, and a code without a case,
// such as 10, offers OK.
int alarmActions(int alarmCode, bool homingEnabled)
{
    if (alarmCode >= 1 && alarmCode <= 9)
        return homingEnabled ? AlarmActionOk | AlarmActionHome : AlarmActionOk;
    switch (alarmCode) {
    case 11:
        return homingEnabled ? AlarmActionHome : AlarmActionOk;
    case 14:
        return AlarmActionReset;
    default:
        return AlarmActionOk;
    }
}

// Members are set in the order of their declaration, so Overriding is built before m_context and
// m_toolControl. Its constructor must not call back into anything that uses them.
ControlFunctions::ControlFunctions(JogController *jog, QObject *parent)
    : QObject(parent)
    , m_jog(jog)
    , m_overriding(new Overriding(this))
    , m_context(SharedPtrDelayedDelete::makeShared<CommandContext>())
    , m_toolControl(new ToolControl(this))
{ }

ControlFunctions::~ControlFunctions() = default;

void ControlFunctions::onInitDone()
{
    // The overrides read the tool that the tool control has set up.
    initChild(m_toolControl);
    initChild(m_overriding);
}

bool ControlFunctions::canUnlock() const { return isMachineAvailable(); }

bool ControlFunctions::canMoveToSafePosition() const
{
    return isMachineReady() && mainSettings()->useHomePositionLimits.value();
}

bool ControlFunctions::canProbeZ() const
{
    return isMachineReady() && mainSettings()->useToolHeightLimit.value();
}

bool ControlFunctions::isMachineReady() const { return MainProviderInheritable::isMachineReady(); }

// Asks for an available machine, not a ready one, and lets the alarm state through, because homing
// is a usual way out of an alarm.
bool ControlFunctions::isHomingAllowed() const
{
    return isMachineAvailable() && cncStatus()->isIdleOrAlarm()
        && mainSettings()->useHomePositionLimits.value();
}

bool ControlFunctions::isHomingBitSet(int bit) const
{
    // A configuration not read yet, or one without $22, allows no homing.
    const controller::config::Config *cfg = config();
    if (!cfg || !cfg->contains(controller::config::ConfigKeys::HOMING_ENABLE))
        return false;
    // Any bit other than 0 asks for the homing of single axes.
    return bit == 0 ? cfg->homingEnabled() : cfg->homingEnabledPerAxis();
}

bool ControlFunctions::canHome() const { return isHomingAllowed() && isHomingBitSet(0); }

// Tells how the machine is set up, whatever its state is now; canHome also looks at the state.
bool ControlFunctions::isHomingEnabled() const
{
    return mainSettings()->useHomePositionLimits.value() && isHomingBitSet(0);
}

bool ControlFunctions::canHomeAxis() const { return isHomingAllowed() && isHomingBitSet(1); }

void ControlFunctions::sendIfReady(const QString &command)
{
    if (!command.isEmpty() && isMachineReady())
        controller()->send(command);
}

void ControlFunctions::sendLines(const QStringList &lines)
{
    controller::Controller *cnc = controller();
    cnc->sendLines(lines, cnc->ownContext());
}

void ControlFunctions::sendInMillimetres(const QStringList &lines)
{
    controller::Controller *cnc = controller();
    cnc->sendInMillimetres(lines, cnc->ownContext());
}

void ControlFunctions::sendHoming(const QString &command)
{
    controller()->send(command, m_context);
}

void ControlFunctions::moveToSafePosition(const std::function<void()> &then)
{
    if (!canMoveToSafePosition())
        return;
    // Copied into the function below, which may run long after this method has returned, once the
    // operator has answered.
    const QStringList lines = mainSettings()->safePositionCommands();
    const auto move = [this, lines, then] {
        // The machine may have started work or raised an alarm while the question was open, so the
        // first check is not enough.
        if (!canMoveToSafePosition())
            return;
        sendInMillimetres(lines);
        // Called as soon as the lines are handed over, with no wait here for the move to end. It
        // is not called when the move is refused.
        if (then)
            then();
    };
    // The question is needed only if the machine position is unknown and the lines also depend on
    // it.
    if (controller::isMachinePositionKnown(config()) || !controller::goesToMachinePosition(lines)) {
        move();
        return;
    }
    AUserInterface *ui = AUserInterface::instance();
    if (!ui) {
        qWarning() << "Safe position not moved to: homing is off and nobody can be asked";
        return;
    }
    const ADialog *question = ui->createDialog(this, 1, QString(),
        tr("Homing is off on this controller: its machine coordinates were set where it was "
           "switched on, so the safe position (%1) is at no known place. Move there all the "
           "same?")
            .arg(lines.join(QLatin1String("; "))),
        { ADialog::Yes, ADialog::No });
    // Having this object as context drops the connection when it is destroyed, so the captured
    // pointer is not used afterwards.
    connect(question, &ADialog::finished, this, [move](ADialog::Action action) {
        if (action == ADialog::Yes)
            move();
    });
}

void ControlFunctions::probeZ()
{
    qDebug() << "::probeZ";
    if (!canProbeZ())
        return;
    if (mainSettings()->useProbeMacro.value())
        runProbeMacro();
    else
        sendProbing();
}

void ControlFunctions::runProbeMacro() { runProbeScript(mainSettings()->probeMacro.value()); }

void ControlFunctions::runProbeScript(const QString &script)
{
    IMainExecutor *executor = mainExecutor();
    MacroManager *macros = MacroManager::instance();
    if (!executor || !macros)
        return;
    const QString name = QStringLiteral("ZProbe");
    // The executor is given only the id, so the macro has to be registered before the run.
    macros->insertMacro(new MacroAction(
        m_probeMacroId, 0, 0, name, name, script, true, true, false, 0, QKeySequence()));
    executor->runMacro(m_probeMacroId);
}

void ControlFunctions::sendProbing()
{
    const MainSettings *settings = mainSettings();
    // Read before any line is queued, as it holds the height to return to.
    const Vector6D start = cncStatus()->machinePos();
    const ExecutiveNodeManager *nodes = ExecutiveNodeManager::instance();
    const executivenode::ExecutiveNode *node = nodes ? nodes->activeNode() : nullptr;
    const controller::Axis *vertical = node ? node->verticalAxis() : nullptr;
    const QString axis = vertical ? vertical->name() : QStringLiteral("Z");
    // The return goes back to where the probed axis itself started.
    const int axisIndex = vertical ? int(vertical->id()) : int(controller::Z);

    QStringList lines;
    const bool fixedPosition = settings->probeFixedPositionXY.value();
    if (fixedPosition) {
        // The safe position comes first, then X and Y, and the probed axis goes to its start
        // height last, so the sideways travel is made from the safe position.
        lines << settings->safePositionCommands();
        lines << QStringLiteral("G53G0X%1Y%2")
                     .arg(settings->probeMachinePositionX.value())
                     .arg(settings->probeMachinePositionY.value());
        lines << QStringLiteral("G53G0%1%2").arg(axis).arg(settings->probeStartPositionZ.value());
    }
    const double pulloff = settings->probePulloffDistance.value();
    // The distances that follow are relative, in millimetres.
    lines << QStringLiteral("G91") << QStringLiteral("G21G17") << QStringLiteral("G4P0.1");
    lines << QStringLiteral("G38.2%1-%2F%3")
                 .arg(axis)
                 .arg(settings->probeSearchDistance.value())
                 .arg(settings->probeSearchRate.value());
    lines << QStringLiteral("G0%1%2").arg(axis).arg(pulloff);
    // The second touch is the one that counts. With a pull-off of 2 the tool waits 2 mm from the
    // first contact and may travel up to 4 mm, so the plate lies halfway along the search.
    lines << QStringLiteral("G38.2%1-%2F%3")
                 .arg(axis)
                 .arg(pulloff * 2)
                 .arg(settings->probeLocateRate.value());
    // Must directly follow the second touch, while the tool still rests on the plate. With a plate
    // of 15 mm the current position becomes 15, which puts work zero 15 mm below the contact,
    // under the plate.
    lines << QStringLiteral("G10 L20 P%1 %2%3")
                 .arg(currentSystemNumber())
                 .arg(axis)
                 .arg(settings->probePlateThickness.value());
    // Ends the relative mode; otherwise later coordinates would be taken as distances.
    lines << QStringLiteral("G90");
    // With a fixed position the axis goes back to the height where probing began, not to where it
    // stood before the safe move. X and Y stay at the probed place in both cases.
    const float returnPosition
        = fixedPosition ? float(settings->probeStartPositionZ.value()) : start[axisIndex];
    lines << QStringLiteral("G53G0%1%2").arg(axis).arg(double(returnPosition));
    // Run as a macro: a failed probe ends in an alarm, and the lines after
    // it must not follow; every stop ends it as it ends a job.
    runProbeScript(controller()->parserState->inMillimetres(lines).join(QLatin1Char('\n')));
}

void ControlFunctions::moveToWorkXY0()
{
    const QString command
        = mainSettings()->axisReturnCommandAttribute(MainSettings::CurrentKind).value();
    qDebug().noquote() << "Move to working X=0,Y=0 cmd: " + command;
    // Each part is checked and sent by itself. Empty parts, such as the one after a closing ";",
    // are dropped by sendIfReady.
    for (const QString &part : command.split(QLatin1Char(';'), Qt::KeepEmptyParts))
        sendIfReady(part.trimmed());
}

void ControlFunctions::reset()
{
    qDebug() << "ControlFunctions::reset";
    // Nothing is sent to the controller here; whoever is connected to the signal carries out the
    // reset.
    Q_EMIT doReset();
}

void ControlFunctions::unlock()
{
    if (canUnlock())
        controller()->send(QStringLiteral("$X"));
}

void ControlFunctions::zeroXY()
{
    // A lathe zeroes X and Z, in the current system and only when ready, as
    // a gantry does: a zero set mid-job would shift the rest of the job.
    const QString axes
        = mainSettings()->isLathe() ? QStringLiteral("X0Z0") : QStringLiteral("X0Y0");
    sendIfReady(QStringLiteral("G10 L20 P%1 %2").arg(currentSystemNumber()).arg(axes));
}

void ControlFunctions::zeroAxis(controller::AxisId axis)
{
    // The zero is added outside the pattern because "%20" would be read as place marker 20 and the
    // zero would be lost. For X in system 1 the result is "G10 L20 P1 X0".
    sendIfReady(QStringLiteral("G10 L20 P%1 %2")
                    .arg(currentSystemNumber())
                    .arg(controller::axisIdToString(axis))
        + QLatin1Char('0'));
}

void ControlFunctions::moveAxisToWorkZero(controller::AxisId axis) { m_jog->goToWorkZero(axis); }

void ControlFunctions::moveAxisToMachineZero(controller::AxisId axis)
{
    m_jog->goToMachineZero(axis);
}

void ControlFunctions::moveTo(const QString &command)
{
    if (command.isEmpty())
        return;
    qDebug().noquote() << "ControlFunctions::moveTo" << command;
    if (isMachineReady())
        sendInMillimetres({ command });
}

QString ControlFunctions::rotaryZeroes() const
{
    // Bits 3, 4 and 5 stand for A, B and C: a mask of 40 (8 + 32) gives "A0C0".
    const int visible = mainSettings()->showAxis();
    QString text;
    if (visible & (1 << 3))
        text += QStringLiteral("A0");
    if (visible & (1 << 4))
        text += QStringLiteral("B0");
    if (visible & (1 << 5))
        text += QStringLiteral("C0");
    return text;
}

void ControlFunctions::goToWorkZero()
{
    if (!isMachineReady())
        return;
    QStringList lines;
    // Without a usable safe position the X and Y move starts from the current height.
    if (canMoveToSafePosition())
        lines << mainSettings()->safePositionCommands();
    // G90 comes first so that the zeros are positions and not distances. Z follows X and Y, so the
    // tool approaches the work only once it is above the zero point.
    lines << QStringLiteral("G90") << QStringLiteral("G0X0Y0") << QStringLiteral("G0Z0");
    if (const QString rotary = rotaryZeroes(); !rotary.isEmpty())
        lines << QStringLiteral("G0") + rotary;
    sendInMillimetres(lines);
}

void ControlFunctions::goToMachineZero()
{
    if (isHoming())
        return;
    // Without homing the machine zero is not established, so homing takes the place of the move.
    // The move does not follow by itself; the operator has to ask again.
    if (!cncStatus()->isHomingDone()) {
        home();
        return;
    }
    // Tested only after the homing branch, since homing is also allowed in an alarm, where the
    // machine is not ready to move.
    if (!isMachineReady())
        return;
    // Z goes before X and Y, the reverse of goToWorkZero, so that the sideways travel happens with
    // Z already at machine zero.
    QStringList lines { QStringLiteral("G90"), QStringLiteral("G53G0Z0"),
        QStringLiteral("G53G0X0Y0") };
    if (const QString rotary = rotaryZeroes(); !rotary.isEmpty())
        lines << QStringLiteral("G53G0") + rotary;
    sendInMillimetres(lines);
}

void ControlFunctions::home()
{
    if (canHome())
        sendHoming(QStringLiteral("$H"));
}

void ControlFunctions::homeAxis(controller::AxisId axis)
{
    // Gives "$HX" for the X axis, for example.
    const QString command = QStringLiteral("$H") + controller::axisIdToString(axis);
    if (canHomeAxis())
        sendHoming(command);
}

bool ControlFunctions::isHoming() const { return !m_context->isEmpty(); }

// Passed to the jog controller alone; a running program is not addressed here.
void ControlFunctions::stop() { m_jog->stop(); }

IJogController *ControlFunctions::jogController() const { return m_jog; }

IMainExecutor *ControlFunctions::mainExecutor() const
{
    return MainProviderInheritable::mainExecutor();
}
