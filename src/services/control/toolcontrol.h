#pragma once

#include "controller/command/command.h"
#include "controller/command/commandcontext.h"
#include "services/control/itoolcontrol.h"
#include "services/mainproviderinheritable.h"

#include <QScopedPointer>

class ControlledTool;
class QRegularExpression;
class QTimer;

namespace controller {
class CncDataProvider;
}

namespace executivenode {
class ExecutiveNode;
}

// The tool of the active executive node: its wanted speed within the node's
// limits, sent as an "S" line once a second while the machine is quiet and
// the controller runs another speed, and taken over from the "S" words of
// every line sent. The tool-on flag follows the controller only. The ticks
// rest while no link to the controller is open.
class ToolControl : public IToolControl, public MainProviderInheritable
{
    Q_OBJECT

public:
    explicit ToolControl(QObject *parent = nullptr);
    ~ToolControl() override;

    bool canToggle() const override;
    void toolToggle() override;
    void increaseSpeed() override;
    void decreaseSpeed() override;
    void setSpeed(double speed) override;
    int speed() const override;
    int speedInControllerUnits() const override;
    int cncSpeed() const override;
    double cncSpeedFraction() const override;
    bool isWorking() const override;
    bool isSpeedSynced() const override;
    // The time between two synchronisation ticks unless set.
    static constexpr int defaultSyncTickIntervalMs = 500;
    void setSyncTickInterval(int ms);

public Q_SLOTS:
    // The spindle value of the controller's parser state, controller units.
    void onCncSpeedChanged(double speed);

protected:
    void onInitDone() override;

private:
    void updateTool();
    // From the first tick again.
    void restartSyncTicks();
    bool applySpeed(bool controllerUnits, double value);
    void onCommandSent(const controller::command::TCommand &command);
    void onSyncTick();
    bool canSyncSpeed(bool toolChange) const;
    void syncSpeed(bool toolChange);
    void setWorking(bool working);
    double speedValue() const;
    bool isExecuting() const;
    bool isJogging() const;
    bool isHoming() const;

    bool m_toolWorking = false;
    double m_lastCncSpeed = 0;
    // No speed line since an abort or a stop the controller did not take,
    // until the operator acts.
    bool m_syncHeld = false;
    QScopedPointer<ControlledTool> m_tool;
    QScopedPointer<QRegularExpression> m_speedPattern;
    QTimer *m_syncTimer;
    controller::command::CommandContext::Ptr m_context;
    int m_tickCount = 0;
};

// Whether the tool of the provider's controller works now; a plasma torch
// only once its arc is reported on.
bool toolWorkingFromStatus(controller::CncDataProvider *provider);
