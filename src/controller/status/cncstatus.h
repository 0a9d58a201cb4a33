#pragma once

#include "controller/iresponsehandler.h"
#include "controller/status/devicestatus.h"
#include "util/attributestorage.h"
#include "util/bitset.h"
#include "util/vector.h"

#include <QList>
#include <QObject>
#include <QPair>
#include <QString>

#include <memory>
#include <optional>

class QStringRef;

namespace controller {

class BoardInputsState;
class BoardOutputsState;
class ExtentionStatus;
class InputsState;
class OutputsState;

// The controller's latest status report as typed attributes. Every value
// signals only when it really changes, synchronously, on the GUI thread; the
// storage's own change follows once per event-loop turn. The controller hands
// it every line that starts with '<' and resets it when the link closes.
class CncStatus : public QObject, public IResponseHandler, public AttributeStorage
{
    Q_OBJECT

public:
    // Who has control of the controller (the report's MPG field). Other
    // values are kept as they come, hence the fixed underlying type.
    enum MpgSource : int { DesktopApp = 0, MobileApp = 1 };

    explicit CncStatus(QObject *parent = nullptr);
    ~CncStatus() override;

    // Decodes one status report; always consumes the line. A line without
    // its '<' or '>', or whose state names none the station knows (line
    // noise in the state word, say), is dropped whole: the state and its age
    // stay the last readable report's, as for a report that never came. A
    // value that does not parse leaves its attribute as it was. Each kind of
    // damage is logged once.
    bool handleResponseLine(const QString &line) override;
    // Every value back to its default, all pins off without a pin signal,
    // homing (false, 0). Validity is not signalled.
    void reset() override;
    // Stores and signals only a changed pair; mask -1 means no per-axis mask.
    void setHoming(bool done, int mask);
    // The controller printed an alarm line: Alarm at once, also over reports
    // of another state, until a report shows the alarm (the reports then
    // speak again), releaseAlarmLine() or reset(). Without a report yet, the
    // first one is taken as Alarm.
    void takeAlarmLine();
    // The controller accepted an unlock or a homing: the reports speak again.
    void releaseAlarmLine();

    // The text split at separator, empty parts kept, each part as a double
    // (0 when it is not a number).
    static QList<double> parseDoubleList(const QString &text, const QString &separator);

    // Reports decoded since construction, whole or in part; a report that
    // changed nothing counts too.
    quint64 reportCount() const { return m_reportCount; }
    // Reports dropped since construction because their state could not be
    // read.
    quint64 unreadableReportCount() const { return m_unreadableReportCount; }

    // A tick of the station's status poll, of this period: the report in
    // hand grows older by it. Counted in the station's own ticks, so that a
    // stall of its event loop, which ticks once for all it missed, is never
    // taken for a silent controller. While the station's homing cycle runs
    // the controller reports nothing (it has no time to): the state is Home,
    // and the silence is counted anew from the cycle's end.
    void countPoll(int periodMs, bool homing = false);
    // The poll's ticks since construction: a report taken in after a tick
    // answers a poll written after the reports before that tick.
    quint64 pollCount() const { return m_pollCount; }
    // How long, by the poll's ticks, the station has polled without a report
    // since the last one, the last reset or the end of a homing cycle.
    int silentMs() const { return m_silentMs; }
    // No report for the silence time since the last one, the last reset (a
    // link opened) or the end of a homing cycle: the last report is no state
    // any more, and the machine's is unknown.
    bool isSilent() const;
    // The station's homing cycle runs, as the last poll's tick found it.
    bool isHomingCycle() const { return m_homingCycle; }
    // Two seconds, or three poll periods where the poll is slower.
    static int silenceMs(int pollPeriodMs);

    DeviceStatus::Status status() const { return m_status.value(); }
    QString statusName() const;
    bool isValid() const { return status() != DeviceStatus::UNKNOWN; }
    bool isIdle() const { return status() == DeviceStatus::IDLE; }
    bool isAlarm() const { return status() == DeviceStatus::ALARM; }
    bool isRun() const { return status() == DeviceStatus::RUN; }
    bool isHome() const { return status() == DeviceStatus::HOME; }
    bool isHold0() const { return status() == DeviceStatus::HOLD0; }
    bool isHold1() const { return status() == DeviceStatus::HOLD1; }
    bool isCheck() const { return status() == DeviceStatus::CHECK; }
    bool isJog() const { return status() == DeviceStatus::JOG; }
    bool isHold() const { return isHold0() || isHold1(); }
    // GRBL's rest and motion, as DeviceStatus tells them.
    bool isRest() const { return DeviceStatus::isRest(status()); }
    bool isMotion() const { return DeviceStatus::isMotion(status()); }
    bool isHeld() const { return DeviceStatus::isHeld(status()); }
    // The safety door's hold: Door:0 and Door:1 once the machine stands (the
    // controller has switched the spindle and the coolant off), Door:2 while
    // it brakes into the hold, Door:3 and above while it comes out of it.
    bool isDoor() const { return isDoorAtRest() || isDoorMoving(); }
    bool isDoorAtRest() const
    {
        return status() == DeviceStatus::DOOR0 || status() == DeviceStatus::DOOR1;
    }
    bool isDoorMoving() const
    {
        return status() == DeviceStatus::DOOR2 || status() == DeviceStatus::DOOR3
            || status() == DeviceStatus::DOOR4;
    }
    bool isNotHold() const { return !isHold(); }
    bool isHoldOrQueue() const { return isHold() || status() == DeviceStatus::QUEUE; }
    bool isIdleOrAlarm() const { return isIdle() || isAlarm(); }
    bool isIdleOrJog() const { return isIdle() || isJog(); }
    bool isIdleAlarmOrCheck() const { return isIdle() || isAlarm() || isCheck(); }
    bool isDesktopAppMode() const { return m_mpg.value() == DesktopApp; }
    bool isMobileAppMode() const { return m_mpg.value() == MobileApp; }

    const Vector6D &machinePos() const { return m_machinePos.value(); }
    const Vector6D &workOffset() const { return m_workOffset.value(); }
    // The axis (0 = X ... 5 = C) that moved first in the latest moving report.
    const int &movingAxis() const { return m_movingAxis; }

    double feedRate() const { return m_feedRate.value(); }
    double spindleSpeed() const { return m_spindleSpeed.value(); }
    // The measured speed, when the report carries one.
    const std::optional<double> &realSpindleSpeed() const { return m_realSpindleSpeed.value(); }
    // The set speed, followed by ", <measured>" when asked and known.
    QString spindleSpeedText(bool withMeasuredSpeed) const;

    int bufferSize() const { return m_bufferSize.value(); }
    int freePlannerBlocksCount() const { return m_freePlannerBlocksCount.value(); }
    // The largest values seen since construction or the last reset.
    int maxBufferSize() const { return m_maxBufferSize.value(); }
    int maxPlannerBlocksCount() const { return m_maxPlannerBlocksCount.value(); }

    const Bitset<unsigned long> &sysFlags() const { return m_sysFlags.value(); }
    bool isBluetoothConfigured() const { return sysFlags().test(8); }
    bool isCalibrationSysFlag() const { return sysFlags().test(15); }

    bool isHomingDone() const { return m_homingDone; }
    bool isAxisHomed(const int &axis) const;

    // Whether a report since the last reset carried the overrides; until one
    // does, the three values below are not the controller's.
    bool hasOverrides() const { return m_overridesReported; }
    int feedOverride() const { return m_feedOverride.value(); }
    int rapidOverride() const { return m_rapidOverride.value(); }
    int spindleOverride() const { return m_spindleOverride.value(); }

    int thcRate() const { return m_thcRate.value(); }
    int thcMinFeedRate() const { return m_thcMinFeedRate.value(); }
    int thcMinHeight() const { return m_thcMinHeight.value(); }
    int thcMaxHeight() const { return m_thcMaxHeight.value(); }
    int thcAbsRate() const { return m_thcAbsRate.value(); }
    double thcArcVoltage() const { return m_thcArcVoltage.value(); }
    QString thcSignals() const { return m_thcSignals.value(); }

    const QString &accessoryState() const { return m_accessoryState.value(); }
    bool isToolWorking() const { return m_toolWorking.value(); }
    bool isSpindleCw() const { return m_spindleCw.value(); }
    bool isFlood() const { return m_flood.value(); }
    bool isMist() const { return m_mist.value(); }

    const QList<double> &encoderPositions() const { return m_encoderPositions.value(); }
    const QList<double> &encoderErrors() const { return m_encoderErrors.value(); }
    const QList<double> &encoderVelocities() const { return m_encoderVelocities.value(); }
    int encoderAlarm() const { return m_encoderAlarm.value(); }

    QList<double> adcValues() const { return m_adcValues.value(); }
    QPair<int, int> currentTool() const { return m_currentTool.value(); }

    InputsState *inputs() const { return m_inputs.get(); }
    OutputsState *outputs() const { return m_outputs.get(); }
    ExtentionStatus *extBoardStatus() const { return m_extBoard.get(); }
    BoardInputsState *extBoardInputs() const;
    BoardOutputsState *extBoardOutputs() const;

Q_SIGNALS:
    // A report was taken in, changed or not: what waits for the machine's
    // answer to everything sent before looks at the state then.
    void reported();
    // isSilent() changed.
    void silenceChanged();
    void statusChanged();
    void validityChanged();
    void machinePosChanged();
    void workOffsetChanged();
    void feedRateChanged();
    void spindleSpeedChanged();
    void thcRateChanged();
    void thcMinFeedRateChanged();
    void thcMinHeightChanged();
    void thcMaxHeightChanged();
    void thcAbsRateChanged();
    void thcArcVoltageChanged();
    void thcSignalsChanged();
    void realSpindleSpeedChanged();
    void mpgChanged();
    void uptimeChanged(unsigned long uptime);
    void sysFlagsChanged();
    void homingChanged();
    void bufferSizeChanged();
    void freePlannerBlocksCountChanged();
    void maxBufferSizeChanged();
    void maxPlannerBlocksCountChanged();
    void feedOverrideChanged();
    void rapidOverrideChanged();
    void spindleOverrideChanged();
    void accessoryStateChanged();
    void toolWorkingChanged();
    void inputsChanged();
    void outputsChanged();
    void encoderChanged();
    void extBoardStatusChanged();
    void extBoardInputsChanged();
    void extBoardOutputsChanged();
    void adcValuesChanged();
    void currentToolNumberChanged();

private:
    template <class T> using Attr = BaseAttribute<T>;

    void connectPinsAndMaxima();
    void connectAttributeSignals();
    void connectLogLines();

    // Kinds of damage a report can carry; each is logged once.
    enum class Damage : quint8 { BrokenFrame, UnreadableState, TooFewValues, NotANumber, ListCut };
    void noteDamage(Damage kind, const char *field, const QStringRef &text);
    // ok, after logging the damage when it is not.
    bool parsed(bool ok, const char *field, const QStringRef &text);

    // Steps of handleResponseLine whose field has more than one value; each
    // takes the field's values, and, where several fields share a step, the
    // field's name for the log.
    void applyPosition(Attr<Vector6D> &attribute, const QStringRef &text, const char *field);
    void applyFeedAndSpeed(const QStringRef &text);
    void applyBuffer(const QStringRef &text);
    void applyHoming(const QStringRef &text);
    // False when the overrides are too damaged to say anything of the accessories.
    bool applyOverrides(const QStringRef &text);
    void applyAccessories(const QStringRef &text);
    void applyThc(const QStringRef &text);
    void applyAdc(const QStringRef &text);
    void applyList(Attr<QList<double>> &attribute, const QStringRef &text, const char *field);
    void applyTool(const QStringRef &text);

    // Members in reset order.
    Attr<DeviceStatus::Status> m_status { this, DeviceStatus::UNKNOWN };
    Attr<Vector6D> m_machinePos { this, Vector6D() };
    Attr<Vector6D> m_workOffset { this, Vector6D() };
    Attr<double> m_feedRate { this, 0.0 };
    Attr<double> m_spindleSpeed { this, 0.0 };
    Attr<std::optional<double>> m_realSpindleSpeed { this, std::nullopt };
    Attr<int> m_bufferSize { this, 0 };
    Attr<int> m_freePlannerBlocksCount { this, 0 };
    Attr<int> m_maxBufferSize { this, 0 };
    Attr<int> m_maxPlannerBlocksCount { this, 15 };
    Attr<MpgSource> m_mpg { this, DesktopApp };
    Attr<unsigned long> m_uptime { this, 0ul };
    Attr<Bitset<unsigned long>> m_sysFlags { this, Bitset<unsigned long>() };
    Attr<int> m_feedOverride { this, 0 };
    Attr<int> m_rapidOverride { this, 0 };
    Attr<int> m_spindleOverride { this, 0 };
    Attr<int> m_thcRate { this, 0 };
    Attr<int> m_thcMinFeedRate { this, 0 };
    Attr<int> m_thcMinHeight { this, 0 };
    Attr<int> m_thcMaxHeight { this, 0 };
    Attr<int> m_thcAbsRate { this, 0 };
    Attr<double> m_thcArcVoltage { this, 0.0 };
    Attr<QString> m_thcSignals { this, QString() };
    Attr<QString> m_accessoryState { this, QString() };
    Attr<bool> m_toolWorking { this, false };
    Attr<QList<double>> m_encoderPositions { this, QList<double>() };
    Attr<QList<double>> m_encoderErrors { this, QList<double>() };
    Attr<QList<double>> m_encoderVelocities { this, QList<double>() };
    Attr<int> m_encoderAlarm { this, 0 };
    Attr<bool> m_spindleCw { this, false };
    Attr<bool> m_spindleCcw { this, false };
    Attr<bool> m_flood { this, false };
    Attr<bool> m_mist { this, false };
    Attr<QList<double>> m_adcValues { this, QList<double>() };
    Attr<QPair<int, int>> m_currentTool { this, qMakePair(0, 0) };

    int m_movingAxis = 0;
    quint64 m_reportCount = 0;
    quint64 m_unreadableReportCount = 0;
    quint64 m_pollCount = 0;
    int m_silentMs = 0;
    int m_pollPeriodMs = 100;
    bool m_overridesReported = false;
    // An alarm line not yet shown by a report.
    bool m_alarmLine = false;
    // Reports of rest that come meanwhile were made before the cycle began.
    bool m_homingCycle = false;
    bool m_homingDone = false;
    int m_homedAxesMask = 0;
    // A bit per kind of damage already logged.
    quint8 m_damageLogged = 0;

    // Declared after the attributes so that they go first.
    std::unique_ptr<InputsState> m_inputs;
    std::unique_ptr<OutputsState> m_outputs;
    std::unique_ptr<ExtentionStatus> m_extBoard;
};

// "x,y,z[,a,b,c]" as a vector; fewer than three parts give all zeros, missing
// components are 0.
Vector6D parseVector6D(const QString &text);

} // namespace controller
