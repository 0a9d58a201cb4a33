/*
 * Holds the speed wanted for the working tool against the speed the controller reports and sends
 * an S line when they differ. updateTool() picks a ControlledTool by the configured mode; that
 * object keeps both speeds and converts between the tool's units and the controller's. Wanted
 * speeds enter through setSpeed() or are read from the S words of sent lines, and both ways end in
 * applySpeed(), which only stores them. The timer's second tick, or a tool change, then calls
 * syncSpeed(), and canSyncSpeed() decides whether a line may go out. m_syncHeld blocks it after an
 * aborted run or a stop not taken, until the operator acts.
 */
#include "services/control/toolcontrol.h"

#include "controller/cncinfo.h"
#include "controller/config/config.h"
#include "controller/config/configkeys.h"
#include "controller/connection/connection.h"
#include "controller/controller.h"
#include "controller/executors/machinestop.h"
#include "controller/isendqueue.h"
#include "controller/machineaccount.h"
#include "controller/status/cncstatus.h"
#include "controller/status/iostate.h"
#include "controller/tool.h"
#include "machine/ijogcontroller.h"
#include "machine/imainexecutor.h"
#include "scripting/scriptvars.h"
#include "services/executivenode/executivenode.h"
#include "services/executivenode/executivenodemanager.h"
#include "services/icontrolfunctions.h"
#include "settings/mainsettings.h"
#include "util/fuzzycompare.h"
#include "util/gcodetext.h"

#include <QDebug>
#include <QRegularExpression>
#include <QTimer>

#include <cmath>
#include <exception>

using controller::Tool;
using executivenode::ExecutiveNode;
using Keys = controller::config::ConfigKeys;

namespace {

constexpr char programResumeByte = char(0x9E);

// Null without a manager or an active node. Callers ask anew at each use instead of keeping the
// pointer, so a change of node shows in the limits at once.
const ExecutiveNode *activeNode()
{
    const ExecutiveNodeManager *manager = ExecutiveNodeManager::instance();
    return manager ? manager->activeNode() : nullptr;
}

// The tool mode ($32); None when the configuration does not hold it yet.
Tool::ToolType toolMode(const controller::config::Config *config)
{
    // A missing configuration or key gives None, but reading the mode may still throw, which is
    // why both callers wrap this in a try block.
    if (!config || !config->contains(Keys::TOOL_MODE))
        return Tool::None;
    return config->toolMode();
}

} // namespace

// One kind of working tool: how it is switched and how its speed maps onto
// the controller's units.
class ControlledTool
{
public:
    // speedAttribute is the setting that stores the wanted speed. It is null for a tool without a
    // speed, so its users test it first.
    ControlledTool(MainSettings *settings, SettingsAttribute<int> *speedAttribute,
        const controller::config::Config *config)
        : m_settings(settings)
        , m_speedAttribute(speedAttribute)
        , m_config(config)
    { }
    virtual ~ControlledTool() = default;

    // The line that switches the tool off when working, on when not.
    virtual QString command(bool working) const = 0;
    // These defaults describe a tool without a speed: whatever the controller reports converts to
    // 0 and equals the 0 already held, so the tool counts as in step and no S line is sent for it.
    virtual bool hasSpeed() const { return false; }
    virtual bool offByMachineStop(bool) const { return false; }
    virtual double fromController(double) const { return 0; }
    virtual double toController(double) const { return 0; }
    virtual double minSpeed() const { return 0; }
    virtual double maxSpeed() const { return 0; }

    SettingsAttribute<int> *speedAttribute() const { return m_speedAttribute; }
    double speed() const { return m_speed; }
    void setSpeed(double speed) { m_speed = speed; }
    double cncSpeed() const { return m_cncSpeed; }
    void setCncSpeed(double speed) { m_cncSpeed = speed; }

    // Rounded because the S word is sent as a whole number; isSpeedSynced() compares with this
    // rounded value for the same reason.
    int speedInControllerUnits() const { return qRound(toController(m_speed)); }

protected:
    MainSettings *m_settings;
    SettingsAttribute<int> *m_speedAttribute;
    // Both speeds are in tool units, and both start at 0 again whenever updateTool() makes a new
    // tool.
    double m_speed = 0;
    double m_cncSpeed = 0;
    const controller::config::Config *m_config;
};

namespace {

// A tool with a speed: the tool's range (the active node's limits) maps
// linearly onto the controller's ($31 to $30, or the node's own limits).
class SpeedTool : public ControlledTool
{
public:
    using ControlledTool::ControlledTool;

    bool hasSpeed() const override { return true; }

    double toController(double value) const override { return convert(value, true); }
    double fromController(double value) const override { return convert(value, false); }

private:
    // $31 and $30, or the limits of an active node whose tool has a range;
    // left as they are when the configuration lacks the keys.
    void controllerRange(double &cmin, double &cmax) const
    {
        // Both keys or neither: one setting paired with the caller's other bound would give a
        // mixed range.
        if (m_config && m_config->contains(Keys::MAXIMUM_SPINDLE_SPEED)
            && m_config->contains(Keys::MINIMUM_SPINDLE_SPEED)) {
            cmax = m_config->value<int>(Keys::MAXIMUM_SPINDLE_SPEED);
            cmin = m_config->value<int>(Keys::MINIMUM_SPINDLE_SPEED);
        }
        const ExecutiveNode *node = activeNode();
        if (!node)
            return;
        // The node's limits win over the settings. For a node of the tool's own kind the tool
        // range comes from the same limits, so the two ranges coincide; a node of another kind
        // listed here brings its own range.
        switch (node->toolType()) {
        case Tool::Milling:
        case Tool::Lathe:
            cmax = node->maxSpindleRpm();
            cmin = node->minSpindleRpm();
            break;
        case Tool::Laser:
            cmax = node->maxLaserPower();
            cmin = node->minLaserPower();
            break;
        default:
            break;
        }
    }
    double convert(double value, bool toController) const
    {
        const double lo = minSpeed();
        const double hi = maxSpeed();
        // Zero means off and must stay zero: mapping 0 to 24000 onto 100 to 1000 would turn it
        // into 100. A tool range whose top is 0 gives no scale, so the value passes unchanged.
        if (value == 0 || hi == 0)
            return value;
        // Starting from the tool's own range makes the conversion change nothing when neither the
        // settings nor a node supply another.
        double cmin = lo;
        double cmax = hi;
        controllerRange(cmin, cmax);
        // With a tool range of 0 to 24000 and a controller range of 0 to 1000, 12000 becomes 500,
        // and 500 coming back becomes 12000.
        return toController ? mapRange(value, lo, hi, cmin, cmax)
                            : mapRange(value, cmin, cmax, lo, hi);
    }
    // A range of one value maps to the other range's top, as does a result
    // that is not finite.
    static double mapRange(double value, double fromLo, double fromHi, double toLo, double toHi)
    {
        // Keeps the division below from having a zero divisor.
        if (fromHi == fromLo)
            return toHi;
        const double mapped = (toHi - toLo) * (value - fromLo) / (fromHi - fromLo) + toLo;
        return std::isfinite(mapped) ? mapped : toHi;
    }
};

// The limits of the active node for one tool, with the tool's own range
// when no node is active.
struct SpeedLimits
{
    int (ExecutiveNode::*minimum)() const;
    int (ExecutiveNode::*maximum)() const;
    double defaultMaximum;
};

// A tool whose on line carries the speed.
template <const SpeedLimits &limits> class LimitedSpeedTool : public SpeedTool
{
public:
    // The two command texts are kept as bare pointers and must outlive the tool, as string
    // literals do. The on command needs a %1 where the speed goes.
    LimitedSpeedTool(MainSettings *settings, SettingsAttribute<int> *speedAttribute,
        const controller::config::Config *config, const char *offCommand, const char *onCommand)
        : SpeedTool(settings, speedAttribute, config)
        , m_offCommand(offCommand)
        , m_onCommand(onCommand)
    { }

    QString command(bool working) const override
    {
        // The speed is filled in as controller units: a wanted 12000 that maps to 500 gives S500.
        return working ? QString::fromLatin1(m_offCommand)
                       : QString::fromLatin1(m_onCommand).arg(speedInControllerUnits());
    }
    double minSpeed() const override
    {
        const ExecutiveNode *node = activeNode();
        // Without a node the range runs from 0 to the tool's default maximum.
        return node ? (node->*limits.minimum)() : 0;
    }
    double maxSpeed() const override
    {
        const ExecutiveNode *node = activeNode();
        return node ? (node->*limits.maximum)() : limits.defaultMaximum;
    }

private:
    const char *m_offCommand;
    const char *m_onCommand;
};

// These stand at namespace scope because a template argument taken by reference needs an object
// with static storage.
constexpr SpeedLimits spindleLimits
    = { &ExecutiveNode::minSpindleRpm, &ExecutiveNode::maxSpindleRpm, 24000 };
constexpr SpeedLimits laserLimits
    = { &ExecutiveNode::minLaserPower, &ExecutiveNode::maxLaserPower, 1000 };

class Spindle : public LimitedSpeedTool<spindleLimits>
{
public:
    Spindle(MainSettings *settings, const controller::config::Config *config)
        : LimitedSpeedTool(settings, &settings->spindleSpeed, config, "M5", "M3 S%1")
    { }
};

// In GRBL's laser mode the beam stays dark under G0. The on line therefore selects G1, which needs
// a feed rate, and the off line goes back to G0.
class Laser : public LimitedSpeedTool<laserLimits>
{
public:
    Laser(MainSettings *settings, const controller::config::Config *config)
        : LimitedSpeedTool(settings, &settings->laserPower, config, "M5 G0", "G1 F500 M3 S%1")
    { }
};

// The torch is switched on with M3 and off by the machine's stop.
class Plasma : public ControlledTool
{
public:
    Plasma(MainSettings *settings, const controller::config::Config *config)
        : ControlledTool(settings, nullptr, config)
    { }

    // The state can be ignored because toolToggle() takes the machine stop for a burning torch
    // before it would ask for a line.
    QString command(bool) const override { return QStringLiteral("M3"); }
    bool offByMachineStop(bool working) const override { return working; }
};

// A tangential blade or no tool: nothing to switch.
class Empty : public ControlledTool
{
public:
    Empty(MainSettings *settings, const controller::config::Config *config)
        : ControlledTool(settings, nullptr, config)
    { }

    QString command(bool) const override { return QString(); }
};

} // namespace

ToolControl::ToolControl(QObject *parent)
    : IToolControl(parent)
    , m_speedPattern(new QRegularExpression(QStringLiteral("[Ss]0*(\\d+)")))
    , m_syncTimer(new QTimer(this))
    , m_context(SharedPtrDelayedDelete::makeShared<controller::command::CommandContext>())
{
    m_syncTimer->setInterval(defaultSyncTickIntervalMs);
}

// Defined here, where ControlledTool is complete, so that m_tool can delete it.
ToolControl::~ToolControl() = default;

void ToolControl::onInitDone()
{
    controller::Controller *cnc = controller();
    // m_tool is created by updateTool() at the end, so a set pointer means the signals are already
    // connected; connecting again would run each slot twice.
    if (!cnc || !mainSettings() || m_tool) {
        qWarning() << "[tool_control]"
                   << "Not initialised: no settings or controller, or initialised before";
        return;
    }
    // A new node can bring other limits, so the tool is rebuilt and its speed fitted to them.
    if (ExecutiveNodeManager *nodes = ExecutiveNodeManager::instance())
        connect(nodes, &ExecutiveNodeManager::activeNodeChanged, this, [this] { updateTool(); });
    connect(cncStatus(), &controller::CncStatus::toolWorkingChanged, this,
        [this] { setWorking(cncStatus()->isToolWorking()); });
    // The speed of a sent line counts once the sending call is over.
    connect(sendQueue()->events(), &controller::QueueEvents::commandWritten, this,
        &ToolControl::onCommandSent);
    connect(m_syncTimer, &QTimer::timeout, this, &ToolControl::onSyncTick);
    // A machine that did not take a stop was reset; its speed is left as the
    // reset left it until the operator acts.
    connect(cnc, &controller::Controller::stopNotTaken, this, [this] { m_syncHeld = true; });
    // Nor after an abort: the controller may still hold the aborted job, and
    // a speed line would join it.
    if (IMainExecutor *executor = mainExecutor()) {
        connect(
            executor->events(), &MainExecutorEvents::executionDone, this, [this](Executable *run) {
                if (run && run->isAborted())
                    m_syncHeld = true;
            });
    }
    if (controller::connection::Connection *link = connection()) {
        connect(link, &controller::connection::Connection::opened, this,
            &ToolControl::restartSyncTicks);
    }
    // Comes after the connections and creates the first tool; until then the methods that use
    // m_tool fall back on their null checks.
    updateTool();
}

void ToolControl::updateTool()
{
    MainSettings *settings = mainSettings();
    const controller::config::Config *cncConfig = config();
    Tool::ToolType mode = Tool::None;
    // A mode that cannot be read leaves None, which ends in the tool that switches nothing.
    try {
        mode = toolMode(cncConfig);
    } catch (const std::exception &e) {
        qWarning() << "[tool_control]"
                   << "Tool mode not read:" << e.what();
    }
    switch (mode) {
    case Tool::Milling:
    case Tool::Lathe:
        m_tool.reset(new Spindle(settings, cncConfig));
        break;
    case Tool::Laser:
        m_tool.reset(new Laser(settings, cncConfig));
        break;
    case Tool::Plasma:
        m_tool.reset(new Plasma(settings, cncConfig));
        break;
    default:
        m_tool.reset(new Empty(settings, cncConfig));
        break;
    }

    if (SettingsAttribute<int> *stored = m_tool->speedAttribute();
        stored && stored->value() != 0 && activeNode()) {
        // The stored speed is fitted to the node's limits and written back: a stored 30000 under a
        // maximum of 24000 becomes 24000 in both places.
        const double speed
            = qBound(m_tool->minSpeed(), double(stored->value()), m_tool->maxSpeed());
        m_tool->setSpeed(speed);
        stored->setValue(int(speed));
    }
    // The new tool reports 0 at first. The last report is kept in controller units for this
    // purpose, so it can be converted with the new tool's range.
    if (!fuzzyCompare(m_lastCncSpeed, m_tool->cncSpeed()))
        m_tool->setCncSpeed(m_tool->fromController(m_lastCncSpeed));

    // Passing true lets the line go out even while a program is executing, which an ordinary tick
    // may not do.
    syncSpeed(true);
    // Counting starts over, so the next speed line from the ticks is at least two intervals away.
    restartSyncTicks();
    if (ScriptVars *vars = scriptVars())
        vars->parserState()->setS(int(m_tool->cncSpeed()));
}

// Returns true only when the wanted speed was set. Nothing is sent from here; a later tick finds
// the difference and sends the line.
bool ToolControl::applySpeed(bool controllerUnits, double value)
{
    if (!m_tool)
        return false;
    // Refused before the limits are applied: NaN has no place in a range, and casting it to int
    // for the setting would be undefined.
    if (!std::isfinite(value)) {
        qWarning() << "[tool_control]"
                   << "Tool speed refused, not a number:" << value;
        return false;
    }
    double speed = controllerUnits ? m_tool->fromController(value) : value;
    // Without an active node there are no limits to hold the speed to, so the wanted speed stays
    // as it is.
    if (fuzzyCompare(speed, m_tool->speed()) || !activeNode())
        return false;
    // With limits of 1000 to 24000, 30000 becomes 24000 and 500 becomes 1000.
    speed = qMin(qMax(speed, m_tool->minSpeed()), m_tool->maxSpeed());
    m_tool->setSpeed(speed);
    if (SettingsAttribute<int> *stored = m_tool->speedAttribute())
        stored->setValue(int(speed));
    qDebug() << "[tool_control]"
             << "Tool speed changed " << value;
    Q_EMIT speedChanged();
    return true;
}

void ToolControl::setSpeed(double speed)
{
    if (isControllerOnline() && !isJogging()) {
        // Setting a speed is an act of the operator, so it lifts the hold even when the value
        // turns out to be unchanged.
        m_syncHeld = false;
        applySpeed(false, speed);
    }
}

// Steps from the unrounded speed and goes through setSpeed(), so it has no effect offline or
// during a jog.
void ToolControl::increaseSpeed() { setSpeed(speedValue() + 1.0); }
void ToolControl::decreaseSpeed() { setSpeed(speedValue() - 1.0); }

int ToolControl::speed() const { return int(speedValue()); }

int ToolControl::speedInControllerUnits() const
{
    return m_tool ? m_tool->speedInControllerUnits() : 0;
}

int ToolControl::cncSpeed() const { return m_tool ? int(m_tool->cncSpeed()) : 0; }

double ToolControl::cncSpeedFraction() const
{
    // A tool without a speed has a maximum of 0, which must not become the divisor.
    if (!m_tool || m_tool->maxSpeed() == 0)
        return 0;
    return m_tool->cncSpeed() / m_tool->maxSpeed();
}

bool ToolControl::isWorking() const { return m_toolWorking; }

void ToolControl::setSyncTickInterval(int ms) { m_syncTimer->setInterval(ms); }

void ToolControl::restartSyncTicks()
{
    m_tickCount = 0;
    m_syncTimer->start();
}

bool ToolControl::isSpeedSynced() const
{
    // The wanted speed takes the same rounding as the line that is sent. With 0 to 24000 on 0 to
    // 1000, 12345 maps to 514.375 and goes out as S514, which reads back as 12336. Compared
    // directly, 12345 and 12336 would not agree and S514 would be sent again and again.
    return !m_tool
        || fuzzyCompare(m_tool->fromController(speedInControllerUnits()), m_tool->cncSpeed());
}

void ToolControl::onCommandSent(const controller::command::TCommand &command)
{
    // Our own speed lines say what we already know.
    if (!command || command->context() == m_context)
        return;
    QString text = command->text();
    // Queries and settings are the station's own; anything else is the
    // operator's next act.
    if (!text.startsWith(QLatin1Char('$')) || text.startsWith(QLatin1String("$J=")))
        m_syncHeld = false;
    // A cheap test that spares most lines without a speed the comment stripping and the pattern.
    if (!text.contains(QLatin1Char('S'), Qt::CaseInsensitive))
        return;
    // Comments are stripped first, so that a note such as (S2 roughing) is not taken for a speed.
    // The pattern skips leading zeros and stops at a decimal point: S0800.5 gives 800, while S0
    // still gives 0.
    const QRegularExpressionMatch match = m_speedPattern->match(stripGcodeComments(text));
    if (match.hasMatch())
        applySpeed(true, match.captured(1).toDouble());
}

void ToolControl::onCncSpeedChanged(double speed)
{
    // Kept in controller units and before the tool is tested, so that updateTool() can convert it
    // for a tool created later.
    m_lastCncSpeed = speed;
    if (!m_tool)
        return;
    const double converted = m_tool->fromController(speed);
    if (fuzzyCompare(converted, m_tool->cncSpeed()))
        return;
    // Stored before the signal, so that a listener calling cncSpeed() gets the new value.
    m_tool->setCncSpeed(converted);
    if (ScriptVars *vars = scriptVars())
        vars->parserState()->setS(int(converted));
    qDebug() << "[tool_control]"
             << "Cnc tool speed changed" << speed;
    Q_EMIT cncSpeedChanged();
}

void ToolControl::onSyncTick()
{
    // What a tick does, a speed line or a read of the parser state, needs the
    // controller: without a link the ticks rest until one opens.
    const controller::connection::Connection *link = connection();
    if (!link || !link->isOpen()) {
        // The link's opened signal starts the timer again through restartSyncTicks().
        m_syncTimer->stop();
        return;
    }
    // Ticks come in pairs: the first only signals, the second also tries a speed line and resets
    // the count.
    if (++m_tickCount == 1) {
        Q_EMIT speedSyncTick(true);
        return;
    }
    syncSpeed(false);
    Q_EMIT speedSyncTick(false);
    m_tickCount = 0;
}

bool ToolControl::canSyncSpeed(bool toolChange) const
{
    const controller::CncStatus *status = cncStatus();
    const bool executing = isExecuting();
    // Nothing may start while a stop runs, nor while the machine may be
    // moving (GRBL refuses a speed line during a jog, from its line's answer
    // on, before a report shows it) or its reports are silent: a speed line
    // would only be refused, at every tick.
    const bool quiet = !executing && !isHoming() && !status->isAlarm()
        && !controller::MachineAccount(controller()).mayBeMoving()
        && !controller::isStopUnderWay(controller());
    // The hold outranks everything, a tool change included. Beyond that either the machine is
    // quiet, or the tool changed during a running program, where the tests for quiet do not apply.
    if (m_syncHeld || !(quiet || (toolChange && executing)))
        return false;
    // Speed lines are sent under m_context, and no further one goes out until it is empty.
    return m_context->isEmpty() && isControllerOnline() && cncInfo()->isValid();
}

void ToolControl::syncSpeed(bool toolChange)
{
    if (!m_tool || isSpeedSynced() || !canSyncSpeed(toolChange) || !m_tool->hasSpeed())
        return;
    const int speed = speedInControllerUnits();
    qDebug() << "[tool_control]"
             << "syncSpeed started, FromToolChange =" << toolChange << speed;
    // The context marks the line as our own for onCommandSent(). Read back like an operator's
    // line, S514 would replace a wanted 12345 with 12336.
    controller()->send(QStringLiteral("S%1").arg(speed), m_context);
}

bool ToolControl::canToggle() const
{
    if (!isControllerOnline() || isJogging())
        return false;
    // During a program the tool may be switched only in Hold:0, GRBL's state for a hold in which
    // motion has come to rest.
    return !isExecuting() || cncStatus()->isHold0();
}

void ToolControl::toolToggle()
{
    if (!m_tool || !canToggle())
        return;
    // Switching the tool is an act of the operator, so speed lines may follow again.
    m_syncHeld = false;
    const IMainExecutor *executor = mainExecutor();
    // The order of the branches matters. A paused program comes first, whatever the tool, and gets
    // a real-time byte, because GRBL does not execute a line while it is held. Then comes a
    // burning plasma torch, which is put out by the machine's stop, and only then an ordinary
    // line.
    if (executor && executor->isPaused() && !cncStatus()->isCheck())
        connection()->writeByte(programResumeByte);
    else if (m_tool->offByMachineStop(m_toolWorking))
        controller::stopMachine(
            controller(), this, [] { return true; }, [] {});
    else
        controller()->send(m_tool->command(m_toolWorking), {});
    qDebug() << "[tool_control]"
             << "toolToggle" << m_toolWorking;
}

void ToolControl::setWorking(bool working)
{
    if (working == m_toolWorking)
        return;
    qDebug() << "[tool_control]"
             << "m_toolWorking changed" << working;
    // Stored before the signal, so that isWorking() already answers with the new state in the
    // slots.
    m_toolWorking = working;
    Q_EMIT workingChanged();
}

double ToolControl::speedValue() const { return m_tool ? m_tool->speed() : 0; }

bool ToolControl::isExecuting() const
{
    const IMainExecutor *executor = mainExecutor();
    // No executor counts as nothing executing.
    return executor && executor->isExecuting();
}

bool ToolControl::isJogging() const
{
    const IControlFunctions *functions = controlFunctions();
    const IJogController *jog = functions ? functions->jogController() : nullptr;
    // Either link of the chain may be missing, which counts as not jogging.
    return jog && jog->isJogging();
}

bool ToolControl::isHoming() const
{
    const IControlFunctions *functions = controlFunctions();
    return functions && functions->isHoming();
}

bool toolWorkingFromStatus(controller::CncDataProvider *provider)
{
    const controller::CncStatus *status = provider->status.object();
    const controller::config::Config *config = provider->config.object();
    // Read before the try block, so that the handler can still return it. The provider must hold a
    // status object, while a null configuration is treated as a tool other than plasma.
    const bool working = status->isToolWorking();
    try {
        if (toolMode(config) != Tool::Plasma)
            return working;
        // The torch works only once its arc is reported.
        return working && config->contains(Keys::PLASMA_PORT_ARC_OK)
            && status->inputs()->isActive(config->value<int>(Keys::PLASMA_PORT_ARC_OK));
    } catch (const std::exception &e) {
        qWarning() << "[tool_control]"
                   << "Tool mode not read:" << e.what();
        // With the mode or the port unreadable, the status flag alone decides, as it does for the
        // other tools.
        return working;
    }
}
