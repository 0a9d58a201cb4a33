#pragma once

#include "services/icontrolfunctions.h"
#include "services/mainproviderinheritable.h"

#include <QObject>
#include <QSharedPointer>
#include <QUuid>

class JogController;

namespace controller::command {
class CommandContext;
}

// The buttons of the alarm message, as flags with the values of the message
// box's standard buttons: OK, "Home" (the Apply value), "Reset" (the Reset
// value).
enum AlarmAction : int {
    AlarmActionOk = 0x00000400,
    AlarmActionHome = 0x02000000,
    AlarmActionReset = 0x04000000,
};

// The buttons offered for a controller alarm of this code; "Home" only where
// the machine homes.
int alarmActions(int alarmCode, bool homingEnabled);

// The one object through which the operator's machine commands reach the
// controller. It owns the overrides and the tool control and hands out the
// jog controller and the main executor, so everything that drives the
// machine is reachable from one pointer. Homing commands go in a context of
// its own, which tells while one is pending.
class ControlFunctions : public QObject, public IControlFunctions, public MainProviderInheritable
{
    Q_OBJECT

public:
    // jog is borrowed and must outlive this object.
    ControlFunctions(JogController *jog, QObject *parent);
    ~ControlFunctions() override;

    bool canUnlock() const override;
    bool canMoveToSafePosition() const override;
    bool canProbeZ() const override;
    bool isMachineReady() const override;
    bool canHome() const override;
    bool canHomeAxis() const override;
    // The operator homes this machine: the setting is on and so is $22.
    bool isHomingEnabled() const;
    void moveToSafePosition(const std::function<void()> &then = {}) override;
    void probeZ() override;
    void moveToWorkXY0() override;
    void reset() override;
    void unlock() override;
    void zeroXY() override;
    void zeroAxis(controller::AxisId axis) override;
    void moveAxisToWorkZero(controller::AxisId axis) override;
    void moveAxisToMachineZero(controller::AxisId axis) override;
    void moveTo(const QString &command) override;
    void goToWorkZero() override;
    void goToMachineZero() override;
    void home() override;
    void homeAxis(controller::AxisId axis) override;
    bool isHoming() const override;
    void stop() override;
    IJogController *jogController() const override;
    IMainExecutor *mainExecutor() const override;
    ToolControl *toolControl() const override { return m_toolControl; }
    Overriding *overriding() const override { return m_overriding; }

Q_SIGNALS:
    // The operator asked for a controller reset.
    void doReset();

protected:
    // Hands the services to the tool control, then to the overrides.
    void onInitDone() override;

private:
    bool isHomingAllowed() const;
    // The bit of $22; false when the configuration lacks $22.
    bool isHomingBitSet(int bit) const;
    void sendIfReady(const QString &command);
    void sendLines(const QStringList &lines);
    // Lines of millimetre values, in any units the controller is in.
    void sendInMillimetres(const QStringList &lines);
    void sendHoming(const QString &command);
    void runProbeMacro();
    // Runs the script by the main executor, as a macro: each line after the
    // answer to the one before, and nothing after the first alarm.
    void runProbeScript(const QString &script);
    void sendProbing();
    // "A0B0C0" for the visible rotary axes, or empty.
    QString rotaryZeroes() const;

    JogController *m_jog;
    Overriding *m_overriding;
    QSharedPointer<controller::command::CommandContext> m_context;
    ToolControl *m_toolControl;
    // Every probe runs under this one id: each replaces the one before, which
    // has ended, so the macros do not pile up.
    const QUuid m_probeMacroId = QUuid::createUuid();
};
