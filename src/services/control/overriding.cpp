/*
 * Drives each override in a closed loop: a setter or a new session opens a synchronisation, which
 * writes one byte and then waits for the status object to signal a changed value before it writes
 * the next. OverrideValue holds that loop and its two flags, while the subclasses supply the
 * reading, the choice of byte and the conditions for sending. The target is read afresh at each
 * step, so a new wanted value redirects a run already under way. Overriding builds the values
 * once, binds them to their status fields and hands the torch-height ones their defaults from the
 * configuration.
 */
#include "services/control/overriding.h"

#include "controller/cncinfo.h"
#include "controller/config/config.h"
#include "controller/config/configkeys.h"
#include "controller/connection/connection.h"
#include "controller/controller.h"
#include "controller/controllersession.h"
#include "controller/status/cncstatus.h"
#include "settings/mainsettings.h"

#include <QDebug>
#include <QTextStream>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <exception>

using Keys = controller::config::ConfigKeys;

namespace {

// Differences below this are closed with the fine steps.
constexpr int coarseStep = 10;

// A height kept in the settings file, which may hold any number: brought
// into the value's range before it is cast, the default for no number.
int heightSetting(double value, int min, int max, int fallback)
{
    // Tested first because comparisons with NaN are false: the clamp would hand it through, and
    // casting it to int is undefined.
    if (std::isnan(value))
        return fallback;
    // Within -300 to 300, 412.7 and infinity become 300, and -10.9 becomes -10, as the cast cuts
    // toward zero.
    return int(std::clamp(value, double(min), double(max)));
}

} // namespace

// One override brought to its target by real-time bytes, a byte per change
// of the controller's value.
class OverrideValue : public AOverridingValue
{
public:
    // Sends nothing itself: the controller first hears of the value when a session begins or a
    // setter starts a synchronisation. The owner must already have its controller, since this is
    // the one place where the session signal is bound.
    OverrideValue(Overriding *owner, int value, bool enabled, int min, int max, int defaultValue)
        : m_owner(owner)
        , m_enabled(enabled)
        , m_min(min)
        , m_max(max)
        , m_value(value)
        , m_defaultValue(defaultValue)
    {
        if (controller::Controller *cnc = m_owner->controller()) {
            // A synchronisation whose byte went unanswered in the previous
            // session would otherwise keep every later one from starting.
            QObject::connect(cnc, &controller::Controller::newSession, owner, [this] {
                m_syncing = false;
                m_waitingForReport = false;
                startSync();
            });
        }
    }

    void setValue(int value) override
    {
        // A value out of range is ignored, not clamped: from a feed of 195 an increase asks for
        // 205, above 200, and the wanted value stays 195.
        if (value == m_value || value < m_min || value > m_max || !isAcceptable(value))
            return;
        m_value = value;
        Q_EMIT events()->valueChanged();
        startSync();
    }
    void increase() override
    {
        // Switched on before the step, so that the step counts from the default. With a wanted
        // 150, a default of 100 and the override off, the result is 110, not 160.
        enable();
        setValue(m_value + coarseStep);
    }
    void decrease() override
    {
        enable();
        setValue(m_value - coarseStep);
    }
    int value() const override { return m_value; }
    void setEnabled(bool enabled) override
    {
        if (enabled == m_enabled)
            return;
        // Stored before the signal and the synchronisation, because targetValue() depends on it
        // and both must see the new target.
        m_enabled = enabled;
        Q_EMIT events()->enabledChanged();
        if (enabled)
            startSync();
        else
            reset();
    }
    bool isEnabled() const override { return m_enabled; }
    void setDefaultValue(int value) override
    {
        m_defaultValue = value;
        // While the override is on, a new default is only remembered; the controller is brought to
        // it at once only when the override is off.
        if (!m_enabled)
            reset();
    }

    // The kind's status signal.
    void onCncValueChanged()
    {
        // The changed value answers the last byte, so the next step is due. When no
        // synchronisation runs, the step does nothing and the change is merely passed on to the
        // listeners.
        syncStep();
        Q_EMIT events()->cncValueChanged();
    }
    // Every report: a synchronisation that waited for the controller's value
    // takes its step once the value is known, and only then.
    void onReported()
    {
        // The flag admits only a step that was held back. Without it each report would send
        // another byte, even before the previous one had shown its effect, and the value would
        // overshoot.
        if (m_waitingForReport && isCncValueKnown()) {
            m_waitingForReport = false;
            syncStep();
        }
    }

protected:
    // Until a report says what the controller uses, a step would be taken
    // from the value of no report and overshoot.
    virtual bool isCncValueKnown() const { return status()->isValid(); }
    virtual int stepCommand() const = 0;
    // Zero means there is no restoring byte, and reset() then walks to the default step by step.
    virtual int resetCommand() const { return 0; }
    virtual bool canSend() const { return true; }
    virtual bool isAcceptable(int) const { return true; }

    const controller::CncInfo *cncInfo() const { return m_owner->cncInfo(); }
    const controller::config::Config *cncConfig() const { return m_owner->config(); }
    // Switching off just makes the default the target, so the same loop serves for the way back.
    int targetValue() const { return m_enabled ? m_value : m_defaultValue; }
    controller::CncStatus *status() const { return m_owner->cncStatus(); }

private:
    void enable()
    {
        if (m_enabled)
            return;
        // Set while still disabled, when the default is the target anyway. Enabling first would
        // send the controller toward the old wanted value before the default replaced it.
        setValue(m_defaultValue);
        setEnabled(true);
    }

    bool stopSyncIfDone()
    {
        // A value not yet known cannot be compared, so the run stays open until a report brings
        // it.
        if (!m_syncing || !isCncValueKnown())
            return false;
        const controller::CncInfo *info = cncInfo();
        // Reaching the target is the normal end. Without valid controller information the run ends
        // too, wherever the value stands.
        if (targetValue() != cncValue() && info && info->isValid())
            return false;
        m_syncing = false;
        qDebug().noquote() << "[overriding]"
                           << "sync stopped" << debugText();
        return true;
    }

    void startSync()
    {
        // While a run is open a further request sends no byte, as it would go out before the last
        // one was answered. The open run picks up the new target at its next step, or ends here if
        // the controller is already there.
        if (stopSyncIfDone() || m_syncing)
            return;
        m_syncing = true;
        qDebug().noquote() << "[overriding]"
                           << "sync started" << debugText();
        syncStep();
    }

    void syncStep()
    {
        // The step is put off, not dropped: m_syncing stays set and onReported() comes back here.
        if (m_syncing && !isCncValueKnown()) {
            m_waitingForReport = true;
            return;
        }
        m_waitingForReport = false;
        // Past this check the known value differs from the target, so stepCommand() need not deal
        // with equal values.
        if (stopSyncIfDone() || !m_syncing)
            return;
        const int command = stepCommand();
        qDebug() << "[overriding]"
                 << "syncStep sendCmd" << command;
        sendCommand(command);
    }

    void sendCommand(int command)
    {
        if (!canSend())
            return;
        controller::Controller *cnc = m_owner->controller();
        if (!cnc)
            return;
        qDebug().noquote() << "[overriding]"
                           << "cmd sent" << QString::number(command, 16) << debugText();
        // Goes straight to the connection as a single byte instead of through the send queue as a
        // line.
        cnc->connection->writeByte(char(command));
    }

    void reset()
    {
        const int command = resetCommand();
        // With a restoring byte that one byte does the work and no synchronisation is started;
        // without one the default is approached like any other target.
        if (command == 0)
            startSync();
        qDebug() << "[overriding]"
                 << "reset sendCmd" << command;
        if (command != 0)
            sendCommand(command);
    }

    QString debugText() const
    {
        QString text;
        QTextStream stream(&text);
        // The address tells the values apart in the log, where they share one tag.
        stream << static_cast<const void *>(this) << " m_value = " << m_value
               << " targetValue = " << targetValue() << " cncValue = " << cncValue();
        return text;
    }

    Overriding *m_owner;
    bool m_enabled;
    int m_min;
    int m_max;
    // The operator's value. Switching off leaves it alone, so switching on through setEnabled()
    // returns to it.
    int m_value;
    int m_defaultValue;
    // Set for as long as a run is open, including the time spent waiting for an answer.
    bool m_syncing = false;
    // The next step waits for a report with a usable value, not for a changed one.
    bool m_waitingForReport = false;
};

// The torch-height values may be changed only on a controller with plasma
// torch-height control that its configuration switches on.
class ThcValue : public OverrideValue
{
public:
    using OverrideValue::OverrideValue;

protected:
    bool canSend() const override
    {
        const controller::CncInfo *info = cncInfo();
        const controller::config::Config *config = cncConfig();
        if (!info || !config || !info->hasPlasmaThc())
            return false;
        try {
            return config->plasmaThcEnabled();
        } catch (const std::exception &) {
            // A switch that cannot be read counts as off, so no torch-height byte is sent.
            return false;
        }
    }
};

// Feed and spindle: steps of 10 while far from the target, of 1 near it.
template <int (controller::CncStatus::*read)() const, int coarseUp, int fineUp, int coarseDown,
    int fineDown>
class CoarseFineValue : public OverrideValue
{
public:
    using OverrideValue::OverrideValue;
    int cncValue() const override { return (status()->*read)(); }

protected:
    bool isCncValueKnown() const override { return status()->hasOverrides(); }
    int stepCommand() const override
    {
        // From 100 to 123 the differences are 23, 13 and 3: two coarse steps reach 120 and three
        // fine ones 123. A difference of exactly 10 is still a coarse step and lands on the
        // target.
        const bool small = std::abs(targetValue() - cncValue()) < coarseStep;
        if (cncValue() < targetValue())
            return small ? fineUp : coarseUp;
        return small ? fineDown : coarseDown;
    }
};

// The bytes stand in the template's order of coarse up, fine up, coarse down, fine down, hence not
// in numeric order.
class FeedOverrde
    : public CoarseFineValue<&controller::CncStatus::feedOverride, 0x91, 0x93, 0x92, 0x94>
{
public:
    using CoarseFineValue::CoarseFineValue;
};

class SpindleOverrde
    : public CoarseFineValue<&controller::CncStatus::spindleOverride, 0x9A, 0x9C, 0x9B, 0x9D>
{
public:
    using CoarseFineValue::CoarseFineValue;
};

// The controller knows three rapid levels, each set by its own byte.
class RapidOverrde : public OverrideValue
{
public:
    using OverrideValue::OverrideValue;
    int cncValue() const override { return status()->rapidOverride(); }

protected:
    bool isCncValueKnown() const override { return status()->hasOverrides(); }
    int stepCommand() const override
    {
        // A byte sets its level outright, so going from 100 to 25 takes one step, not a walk
        // through 50.
        switch (targetValue()) {
        case 25:
            return 0x97;
        case 50:
            return 0x96;
        default:
            return 0x95;
        }
    }
    bool isAcceptable(int value) const override
    {
        // Lets setValue() drop anything between the levels: 60 is ignored, not rounded to 50.
        return value == 25 || value == 50 || value == 100;
    }
};

// A torch-height value stepped by one unit, with a byte that restores the
// controller's own value.
template <int (controller::CncStatus::*read)() const, int up, int down, int restore>
class ThcStepValue : public ThcValue
{
public:
    using ThcValue::ThcValue;
    int cncValue() const override { return (status()->*read)(); }

protected:
    // Going from 50 to 53 takes the up byte three times, each after the report of the step before.
    int stepCommand() const override { return cncValue() < targetValue() ? up : down; }
    int resetCommand() const override { return restore; }
};

// The bytes are given as up, down, restore.
class ThcRate : public ThcStepValue<&controller::CncStatus::thcRate, 0xF1, 0xF2, 0xF0>
{
public:
    using ThcStepValue::ThcStepValue;
};

class ThcMinFeedRate : public ThcStepValue<&controller::CncStatus::thcMinFeedRate, 0xF4, 0xF5, 0xF3>
{
public:
    using ThcStepValue::ThcStepValue;
};

class ThcMinHeight : public ThcStepValue<&controller::CncStatus::thcMinHeight, 0xF7, 0xF8, 0xF6>
{
public:
    using ThcStepValue::ThcStepValue;
};

class ThcMaxHeight : public ThcStepValue<&controller::CncStatus::thcMaxHeight, 0xFA, 0xFB, 0xF9>
{
public:
    using ThcStepValue::ThcStepValue;
};

Overriding::Overriding(QObject *parent)
    : IOverriding(parent)
{ }

Overriding::~Overriding()
{
    // The values are no QObjects and have no parent to delete them. Before initialisation the
    // pointers are null, which delete accepts.
    delete m_feed;
    delete m_rapid;
    delete m_spindle;
    delete m_thcRate;
    delete m_thcMinFeedRate;
    delete m_thcMinHeight;
    delete m_thcMaxHeight;
}

AOverridingValue *Overriding::feed() const { return m_feed; }
AOverridingValue *Overriding::rapid() const { return m_rapid; }
AOverridingValue *Overriding::spindle() const { return m_spindle; }
AOverridingValue *Overriding::thcRate() const { return m_thcRate; }
AOverridingValue *Overriding::thcMinFeedRate() const { return m_thcMinFeedRate; }
AOverridingValue *Overriding::thcMinHeight() const { return m_thcMinHeight; }
AOverridingValue *Overriding::thcMaxHeight() const { return m_thcMaxHeight; }

void Overriding::onInitDone()
{
    const MainStates *states = mainSettings();
    controller::CncStatus *statusObject = controller() ? cncStatus() : nullptr;
    // A set m_feed marks a finished initialisation; a second pass would leak the first values and
    // leave them connected beside the new ones.
    if (!states || !statusObject || m_feed) {
        qWarning() << "[overriding]"
                   << "Not initialised: no settings or controller, or initialised before";
        return;
    }
    using Status = controller::CncStatus;
    // Each value follows its status field from the moment it exists.
    const auto create
        = [this, statusObject](auto *&member, auto *value, void (Status::*changed)()) {
              member = value;
              // The lambdas hold the bare pointer, which stays valid because the values are
              // deleted only with this object.
              connect(statusObject, changed, this, [value] { value->onCncValueChanged(); });
              connect(statusObject, &Status::reported, this, [value] { value->onReported(); });
          };
    // The last three numbers are the lowest and highest value accepted and the default used while
    // the override is off.
    create(m_feed,
        new FeedOverrde(
            this, states->feedOverrideValue.value(), states->feedOverride.value(), 10, 200, 100),
        &Status::feedOverrideChanged);
    create(m_spindle,
        new SpindleOverrde(this, states->spindleOverrideValue.value(),
            states->spindleOverride.value(), 50, 200, 100),
        &Status::spindleOverrideChanged);
    create(m_rapid,
        new RapidOverrde(
            this, states->rapidOverrideValue.value(), states->rapidOverride.value(), 25, 100, 100),
        &Status::rapidOverrideChanged);
    create(m_thcRate,
        new ThcRate(
            this, states->thcRateValue.value(), states->thcRateOverride.value(), 1, 200, 50),
        &Status::thcRateChanged);
    create(m_thcMinFeedRate,
        new ThcMinFeedRate(this, states->thcMinFeedRateValue.value(),
            states->thcMinFeedRateOverride.value(), 0, 200, 0),
        &Status::thcMinFeedRateChanged);
    create(m_thcMinHeight,
        new ThcMinHeight(this, heightSetting(states->thcMinHeightValue.value(), -300, 300, -10),
            states->thcMinHeightOverride.value(), -300, 300, -10),
        &Status::thcMinHeightChanged);
    create(m_thcMaxHeight,
        new ThcMaxHeight(this, heightSetting(states->thcMaxHeightValue.value(), -300, 300, 100),
            states->thcMaxHeightOverride.value(), -300, 300, 100),
        &Status::thcMaxHeightChanged);
    // Bound last, since updateThcDefaults() uses the torch-height values without a null check.
    // Until the configuration first changes, the defaults given above hold.
    connect(config(), &controller::config::Config::changed, this, [this] { updateThcDefaults(); });
}

void Overriding::updateThcDefaults()
{
    const controller::config::Config *cncConfig = config();
    const auto apply = [cncConfig](AOverridingValue *value, int key) {
        // A configuration without the key keeps the default it had.
        if (!cncConfig->contains(key))
            return;
        // Caught for each key by itself, so that one unreadable setting does not keep the others
        // from being applied.
        try {
            value->setDefaultValue(cncConfig->value<int>(key));
        } catch (const std::exception &e) {
            qWarning() << "[overriding]"
                       << "THC default of" << key << "not read:" << e.what();
        }
    };
    apply(m_thcRate, Keys::THC_RATE);
    apply(m_thcMinFeedRate, Keys::THC_OFF_MIN_RATE);
    apply(m_thcMinHeight, Keys::THC_OFF_MIN_HEIGHT);
    apply(m_thcMaxHeight, Keys::THC_OFF_MAX_HEIGHT);
}
