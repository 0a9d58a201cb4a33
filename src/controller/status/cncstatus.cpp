/*
 * Passes changes of the status attributes on as signals and log lines, and keeps the state that
 * reports alone cannot give: silence, a pending alarm line, the homing cycle and the homed axes.
 * The constructor makes every connection once; from then on a changed attribute drives its
 * maximum, its signal and its log line in that order. countPoll() ages the last report tick by
 * tick, and reset() starts that count anew. The alarm flag set by takeAlarmLine() also keeps
 * countPoll() from showing Home over the alarm.
 */
#include "cncstatus.h"

#include "extentionstatus.h"
#include "iostate.h"

#include <QDebug>
#include <QLoggingCategory>
#include <QMetaEnum>

namespace controller {

namespace {

const char logTag[] = "[status]";

// Enough of a damaged report to tell what went wrong; it may be very long.
constexpr int loggedTextLength = 80;

// Change logs are written out only when someone logs debug text.
bool debugEnabled() { return QLoggingCategory::defaultCategory()->isDebugEnabled(); }

// Raises maximum to the value of the attribute whenever that grows past it.
void raiseMaximumWith(BaseAttribute<int> &value, BaseAttribute<int> &maximum, QObject *context)
{
    // Both attributes are captured by reference, so they must live as long as the connection; here
    // they are members of the same object.
    QObject::connect(value.events(), &AttrEvents::changed, context, [&value, &maximum] {
        if (value.value() > maximum.value())
            maximum.setValue(value.value());
    });
}

// The message is kept as a bare pointer, so pass a string literal. The printer gets its own copy
// of the debug stream, and the line is written out once the last copy is gone.
template <class T, class Print>
void logChanges(
    const BaseAttribute<T> &attribute, QObject *context, const char *message, Print print)
{
    QObject::connect(
        attribute.events(), &AttrEvents::changed, context, [&attribute, message, print] {
            // Checked at each change and not at connection time, so debug output switched on later
            // takes effect at once.
            if (debugEnabled())
                print(qDebug() << logTag << message, attribute.value());
        });
}

template <class T>
void logChanges(const BaseAttribute<T> &attribute, QObject *context, const char *message)
{
    // For values that the debug stream prints as they are; the others hand their own printer to
    // the overload above.
    logChanges(attribute, context, message, [](QDebug debug, const T &value) { debug << value; });
}

} // namespace

CncStatus::CncStatus(QObject *parent)
    : QObject(parent)
    , m_inputs(std::make_unique<InputsState>())
    , m_outputs(std::make_unique<OutputsState>())
    , m_extBoard(std::make_unique<ExtentionStatus>())
{
    // Scripts read every pin from the first report on.
    m_inputs->reset();
    m_outputs->reset();

    // The order of the connections is the order of the signals: a new
    // maximum is announced before the value that raised it, and every
    // attribute's own signal comes before its log line.
    connectPinsAndMaxima();
    connectAttributeSignals();
    connectLogLines();
}

// Defined here because the header only forward-declares the pin and board types, and deleting them
// through unique_ptr needs their full definitions.
CncStatus::~CncStatus() = default;

void CncStatus::connectPinsAndMaxima()
{
    connect(m_inputs.get(), &IOState::changed, this, &CncStatus::inputsChanged);
    connect(m_outputs.get(), &IOState::changed, this, &CncStatus::outputsChanged);
    connect(
        m_extBoard.get(), &ExtentionStatus::inputsChanged, this, &CncStatus::extBoardInputsChanged);
    connect(m_extBoard.get(), &ExtentionStatus::outputsChanged, this,
        &CncStatus::extBoardOutputsChanged);
    raiseMaximumWith(m_bufferSize, m_maxBufferSize, this);
    // The maximum starts at 15: a free count of 35 raises it to 35, and a later 10 leaves it
    // there.
    raiseMaximumWith(m_freePlannerBlocksCount, m_maxPlannerBlocksCount, this);
    connect(
        m_extBoard.get(), &ExtentionStatus::statusChanged, this, &CncStatus::extBoardStatusChanged);
}

void CncStatus::connectAttributeSignals()
{
    // Connects signal to signal, which fits signals without arguments; uptimeChanged carries the
    // value and so needs its own lambda below.
    const auto forward = [this](const Attribute &attribute, void (CncStatus::*signal)()) {
        connect(attribute.events(), &AttrEvents::changed, this, signal);
    };
    forward(m_status, &CncStatus::statusChanged);
    forward(m_machinePos, &CncStatus::machinePosChanged);
    forward(m_workOffset, &CncStatus::workOffsetChanged);
    forward(m_feedRate, &CncStatus::feedRateChanged);
    forward(m_spindleSpeed, &CncStatus::spindleSpeedChanged);
    forward(m_realSpindleSpeed, &CncStatus::realSpindleSpeedChanged);
    forward(m_bufferSize, &CncStatus::bufferSizeChanged);
    forward(m_freePlannerBlocksCount, &CncStatus::freePlannerBlocksCountChanged);
    forward(m_maxBufferSize, &CncStatus::maxBufferSizeChanged);
    forward(m_maxPlannerBlocksCount, &CncStatus::maxPlannerBlocksCountChanged);
    forward(m_mpg, &CncStatus::mpgChanged);
    connect(m_uptime.events(), &AttrEvents::changed, this,
        [this] { Q_EMIT uptimeChanged(m_uptime.value()); });
    forward(m_sysFlags, &CncStatus::sysFlagsChanged);
    forward(m_feedOverride, &CncStatus::feedOverrideChanged);
    forward(m_rapidOverride, &CncStatus::rapidOverrideChanged);
    forward(m_spindleOverride, &CncStatus::spindleOverrideChanged);
    forward(m_thcRate, &CncStatus::thcRateChanged);
    forward(m_thcMinFeedRate, &CncStatus::thcMinFeedRateChanged);
    forward(m_thcMinHeight, &CncStatus::thcMinHeightChanged);
    forward(m_thcMaxHeight, &CncStatus::thcMaxHeightChanged);
    forward(m_thcAbsRate, &CncStatus::thcAbsRateChanged);
    forward(m_thcArcVoltage, &CncStatus::thcArcVoltageChanged);
    forward(m_thcSignals, &CncStatus::thcSignalsChanged);
    forward(m_accessoryState, &CncStatus::accessoryStateChanged);
    forward(m_toolWorking, &CncStatus::toolWorkingChanged);
    // Four attributes share one signal, so a report that changes both positions and errors emits
    // it twice.
    forward(m_encoderPositions, &CncStatus::encoderChanged);
    forward(m_encoderErrors, &CncStatus::encoderChanged);
    forward(m_encoderVelocities, &CncStatus::encoderChanged);
    forward(m_encoderAlarm, &CncStatus::encoderChanged);
    forward(m_adcValues, &CncStatus::adcValuesChanged);
    forward(m_currentTool, &CncStatus::currentToolNumberChanged);
}

void CncStatus::connectLogLines()
{
    // Logs the enumeration key, such as HOLD0, which tells apart states that share one display
    // text.
    logChanges(m_status, this, "Status changed:", [](QDebug debug, DeviceStatus::Status value) {
        debug << QString::fromLatin1(QMetaEnum::fromType<DeviceStatus::Status>().valueToKey(value));
    });
    logChanges(m_workOffset, this, "Work offset changed");
    logChanges(m_feedRate, this, "Feed rate changed");
    logChanges(m_spindleSpeed, this, "Spindle speed changed");
    logChanges(m_realSpindleSpeed, this, "Real spindle speed changed",
        [](QDebug debug, const std::optional<double> &value) {
            // Six significant digits: 11999.96 is logged as 12000.
            debug << (value ? QString::number(*value, 'g', 6) : QStringLiteral("none"));
        });
    logChanges(
        m_mpg, this, "MPG changed:", [](QDebug debug, MpgSource value) { debug << int(value); });
    logChanges(m_sysFlags, this, "Sys flags changed",
        [](QDebug debug, const Bitset<unsigned long> &value) { debug << value.word(); });
    logChanges(m_feedOverride, this, "Feed override changed");
    logChanges(m_rapidOverride, this, "Rapid override changed");
    logChanges(m_spindleOverride, this, "Spindle override changed");
    logChanges(m_thcRate, this, "THC Rate override changed");
    logChanges(m_thcMinFeedRate, this, "THC Feed Rate override changed");
    logChanges(m_thcMinHeight, this, "THC Min height override changed");
    logChanges(m_thcMaxHeight, this, "THC Max height override changed");
    logChanges(m_accessoryState, this, "Accessory state changed");
    logChanges(m_toolWorking, this, "Tool working changed");
}

// Poll and report counts, the poll period and the record of logged damage survive a reset, so
// counts taken before it stay comparable and a noisy link does not log the same kind of damage
// again after each reconnect.
void CncStatus::reset()
{
    // Read before the count is cleared; afterwards the old answer is lost and the end of a silence
    // could not be signalled.
    const bool wasSilent = isSilent();
    m_silentMs = 0;
    AttributeStorage::reset();
    m_movingAxis = 0;
    m_overridesReported = false;
    m_alarmLine = false;
    m_homingCycle = false;
    m_inputs->reset();
    m_outputs->reset();
    m_extBoard->inputs()->reset();
    m_extBoard->outputs()->reset();
    setHoming(false, 0);
    // Signalled last, so that listeners find everything else already reset.
    if (wasSilent)
        Q_EMIT silenceChanged();
}

void CncStatus::countPoll(int periodMs, bool homing)
{
    // A period of zero or less is no tick: it neither counts as a poll nor ages the report.
    if (periodMs <= 0)
        return;
    ++m_pollCount;
    // Must come before the new period is stored, since the limit depends on it. 2000 ms counted at
    // a period of 100 is silent; a next tick of 1500 gives 3500 against a limit of 4500, which
    // ends the silence and has to be signalled.
    const bool wasSilent = isSilent();
    m_pollPeriodMs = periodMs;
    m_homingCycle = homing;
    if (homing) {
        m_silentMs = 0;
        // Without a report the state stays UNKNOWN, as Home would make isValid() true. A pending
        // alarm line outranks the cycle.
        if (isValid() && !m_alarmLine)
            m_status.setValue(DeviceStatus::HOME);
    } else {
        // Bounded: a day is as silent as any longer time.
        m_silentMs = int(qMin(qint64(m_silentMs) + periodMs, qint64(24 * 3600 * 1000)));
    }
    if (isSilent() != wasSilent)
        Q_EMIT silenceChanged();
}

// Reaching the limit is enough: at a period of 100 the twentieth tick without a report makes it
// silent.
bool CncStatus::isSilent() const { return m_silentMs >= silenceMs(m_pollPeriodMs); }

int CncStatus::silenceMs(int pollPeriodMs)
{
    constexpr int silence = 2000;
    constexpr int periods = 3;
    // A period of 500 gives 1500, so the 2000 holds; a period of 1000 gives 3000.
    return qMax(silence, periods * pollPeriodMs);
}

void CncStatus::takeAlarmLine()
{
    m_alarmLine = true;
    // A report may be a poll behind the line; until one shows the alarm,
    // whatever checks the state must already see it.
    if (isValid())
        m_status.setValue(DeviceStatus::ALARM);
}

// Leaves the state itself at Alarm; it changes only when something next sets it, such as a homing
// tick in countPoll().
void CncStatus::releaseAlarmLine() { m_alarmLine = false; }

void CncStatus::setHoming(bool done, int mask)
{
    if (done == m_homingDone && mask == m_homedAxesMask)
        return;
    if (debugEnabled()) {
        qDebug() << logTag
                 << "Homing done flags ('global homing done' and 'per axis homing done bitmask'):"
                 << done << mask;
    }
    // Both members are stored before the signal, so a listener never sees a new flag with an old
    // mask.
    m_homingDone = done;
    m_homedAxesMask = mask;
    Q_EMIT homingChanged();
}

void CncStatus::noteDamage(Damage kind, const char *field, const QStringRef &text)
{
    // One bit per kind, taken from its place in the enumeration: NotANumber is 3 and gives 8. A
    // quint8 has room for eight kinds.
    const quint8 bit = quint8(1u << unsigned(kind));
    if (m_damageLogged & bit)
        return;
    m_damageLogged |= bit;
    // Only the first characters are copied out of the referenced line. The field name is not used
    // for the first two kinds, which concern the whole report.
    const QString sample = text.left(loggedTextLength).toString();
    switch (kind) {
    case Damage::BrokenFrame:
        qWarning() << logTag << "Dropped a status report without its '<' or '>':" << sample;
        break;
    case Damage::UnreadableState:
        qWarning() << logTag
                   << "Dropped a status report whose state names none the station knows; the "
                      "last readable report stands:"
                   << sample;
        break;
    case Damage::TooFewValues:
        qWarning() << logTag << "Kept the values of a status field with too few of them:" << field
                   << sample;
        break;
    case Damage::NotANumber:
        qWarning() << logTag << "Kept the value of a status field that is no number:" << field
                   << sample;
        break;
    case Damage::ListCut:
        qWarning() << logTag << "Cut a status field to the" << InputsState::analogInputs
                   << "values the board has:" << field << sample;
        break;
    }
}

QString CncStatus::statusName() const { return DeviceStatus::displayName(status()); }

QString CncStatus::spindleSpeedText(bool withMeasuredSpeed) const
{
    QString text = QStringLiteral("%1").arg(spindleSpeed());
    // Tests whether a measured speed is present, not whether it is above zero: a set speed of
    // 12000 with a measured 0 reads "12000, 0".
    if (withMeasuredSpeed && realSpindleSpeed())
        text += QStringLiteral(", %1").arg(*realSpindleSpeed());
    return text;
}

bool CncStatus::isAxisHomed(const int &axis) const
{
    // With all its bits set, -1 would otherwise show every axis as homed. The axis is bounded
    // because shifting a 32-bit value by a negative count or by more than 31 is undefined.
    if (m_homedAxesMask == -1 || axis < 0 || axis > 31)
        return false;
    // A mask of 5 has bits 0 and 2 set, so axes 0 and 2 are homed and axis 1 is not.
    return (m_homedAxesMask >> axis) & 1;
}

BoardInputsState *CncStatus::extBoardInputs() const { return m_extBoard->inputs(); }

BoardOutputsState *CncStatus::extBoardOutputs() const { return m_extBoard->outputs(); }

} // namespace controller
