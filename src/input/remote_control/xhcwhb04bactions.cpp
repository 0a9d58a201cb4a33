/*
 * Turns the pendant's key, switch and wheel signals into actions. Key signals feed the sequence
 * detector, whose sequences either trigger an action or switch the wheel between step and
 * continuous mode. The positions of the feed and axis switches are only stored; wheel ticks are
 * passed with the stored axis to the wheel object, and requestJog turns its step, start, continue
 * and stop signals into a JogInfo scaled by the stored feed. The constructor sets owner, device
 * and wheel before it calls the two init methods, which use them.
 */
#include "xhcwhb04bactions.h"

#include "akeysequencedetector.h"
#include "handwheeljog.h"
#include "ixhcwhb04b.h"
#include "joginfo.h"
#include "keysequence.h"

#include <QVariant>

#include <algorithm>
#include <cmath>
#include <initializer_list>

namespace remote_control {

namespace {

using PendantKey = IXhcWhb04b::Key;

// Step per tick and slowest continuous feed (percent) of the feed switch
// positions P2 to P60; later positions step 10 and jog at 100 %.
constexpr double pendantStepPerTick[] = { 0.001, 0.01, 0.1, 1.0, 5.0 };
// Each entry is the feed at speed 0. The next entry, or 100 after the last, is the feed at full
// speed, so neighbouring positions meet without a gap.
constexpr double pendantSlowestFeed[] = { 2, 5, 10, 30, 60 };
// Has to equal the length of both tables, since it bounds the index into them.
constexpr int pendantGraduatedPositions = 5;
// Ticks per report at which a continuous jog reaches its fastest feed.
constexpr int pendantFastestTicks = 50;

} // namespace

class XhcWhb04bActions::Impl
{
public:
    Action *jogStep = nullptr;
    Action *jogStart = nullptr;
    Action *jogContinue = nullptr;
    Action *jogStop = nullptr;
    XhcWhb04bActions *owner = nullptr;
    IXhcWhb04b *device = nullptr;
    IXhcWhb04b::Feed feed = IXhcWhb04b::LEAD;
    // Stays OFF until the first axisChanged, so wheel ticks before that are dropped.
    IXhcWhb04b::Axis axis = IXhcWhb04b::OFF;
    HandWheelJog *wheel = nullptr;

    KeySequence *addSequence(std::initializer_list<PendantKey> keys)
    {
        auto *sequence = new KeySequence();
        for (PendantKey key : keys)
            sequence->addKey(key);
        return owner->detector()->addSequence(sequence);
    }

    void addKeyAction(std::initializer_list<PendantKey> keys, Action::Value value)
    {
        Action *action = owner->addAction(value);
        KeySequence *sequence = addSequence(keys);
        // The action is the connection's context object, so the connection ends with it and the
        // lambda cannot run on a deleted action.
        QObject::connect(sequence, &KeySequence::triggered, action,
            [action] { Q_EMIT action->triggered(QVariant()); });
    }

    void requestJog(Action *action, Axis a, int ticks) const
    {
        JogInfo info;
        info.axis = a;
        // The enumerator's value is the index into the tables, so the order of Feed has to match
        // theirs.
        const int position = feed;
        if (wheel->isContinuous()) {
            double percent = 100;
            if (position >= 0 && position < pendantGraduatedPositions) {
                const double low = pendantSlowestFeed[position];
                const double high = position + 1 < pendantGraduatedPositions
                    ? pendantSlowestFeed[position + 1]
                    : 100;
                // Scales the ticks to 0 to 100 and then into the range of the position. At
                // position 1 (5 to 10 %) 25 ticks give speed 50 and 50 * 5 / 100 + 5 = 7.5 %; from
                // 50 ticks on it stays at 10 %.
                const double speed = std::min(100.0, std::abs(ticks) * 100.0 / pendantFastestTicks);
                percent = speed * (high - low) / 100 + low;
            }
            // In continuous mode the direction is the sign of the feed. In step mode the feed is a
            // plain 100 and the step has the sign: -3 ticks at position 2 give -0.3.
            info.feed = ticks < 0 ? -percent : percent;
        } else {
            info.feed = 100;
            const double step = position >= 0 && position < pendantGraduatedPositions
                ? pendantStepPerTick[position]
                : 10;
            info.step = ticks * step;
        }
        registerJogInfo();
        Q_EMIT action->triggered(QVariant::fromValue(info));
    }
};

XhcWhb04bActions::XhcWhb04bActions(IXhcWhb04b *device)
    : DeviceActions(device)
    , d(std::make_unique<Impl>())
{
    d->owner = this;
    d->device = device;
    d->wheel = new HandWheelJog(this);
    initKeyTable();
    initJog();
}

XhcWhb04bActions::~XhcWhb04bActions() = default;

void XhcWhb04bActions::initKeyTable()
{
    AKeySequenceDetector *keys = detector();
    connect(d->device, &IXhcWhb04b::keyPressed, this,
        [keys](PendantKey key) { keys->keyPressed(key); });
    connect(d->device, &IXhcWhb04b::keyReleased, this,
        [keys](PendantKey key) { keys->keyReleased(key); });

    d->addKeyAction({ IXhcWhb04b::RESET }, Action::RESET);
    d->addKeyAction({ IXhcWhb04b::STOP }, Action::STOP);
    d->addKeyAction({ IXhcWhb04b::START }, Action::START_PAUSE);
    // Needs MACRO1 to MACRO10 to be consecutive in both enums; i = 9 pairs the two MACRO10 values.
    for (int i = 0; i < 10; ++i)
        d->addKeyAction({ PendantKey(IXhcWhb04b::MACRO1 + i) }, Action::Value(Action::MACRO1 + i));
    // FN with MACRO1 to MACRO9: the feed and spindle overrides, then the moves.
    for (int i = 0; i < 9; ++i) {
        // Needs nine consecutive actions from FEED_PLUS on; i = 4 pairs FN and MACRO5 with
        // FEED_PLUS + 4.
        d->addKeyAction({ IXhcWhb04b::FN, PendantKey(IXhcWhb04b::MACRO1 + i) },
            Action::Value(Action::FEED_PLUS + i));
    }
}

void XhcWhb04bActions::initJog()
{
    connect(d->device, &IXhcWhb04b::feedChanged, this,
        [this](IXhcWhb04b::Feed feed) { d->feed = feed; });
    connect(d->device, &IXhcWhb04b::axisChanged, this,
        [this](IXhcWhb04b::Axis axis) { d->axis = axis; });

    HandWheelJog *wheel = d->wheel;
    // These two sequences trigger no action; they only set the mode that requestJog asks the wheel
    // for.
    connect(d->addSequence({ IXhcWhb04b::CONTINUOUS }), &KeySequence::triggered, wheel,
        [wheel] { wheel->setContinuous(true); });
    connect(d->addSequence({ IXhcWhb04b::STEP }), &KeySequence::triggered, wheel,
        [wheel] { wheel->setContinuous(false); });

    // These actions get no key sequence. requestJog emits their signal, with a JogInfo where the
    // key actions send an empty QVariant.
    d->jogStep = addAction(Action::JOG_STEP);
    d->jogStart = addAction(Action::JOG_CONTINUOUS_START);
    d->jogContinue = addAction(Action::JOG_CONTINUOUS_CONTINUE);
    d->jogStop = addAction(Action::JOG_CONTINUOUS_STOP);

    wheel->setStopInterval(250);

    connect(d->device, &IXhcWhb04b::jog, this, [this](int ticks) {
        if (d->axis == IXhcWhb04b::OFF)
            return;
        // Subtracting X maps the switch position to an Axis that starts at 0. OFF has no
        // counterpart there and has to be dropped first.
        d->wheel->jog(Axis(d->axis - IXhcWhb04b::X), ticks);
    });

    connect(wheel, &HandWheelJog::stepJog, this,
        [this](Axis a, int ticks) { d->requestJog(d->jogStep, a, ticks); });
    connect(wheel, &HandWheelJog::continuousJogStarted, this,
        [this](Axis a, int ticks) { d->requestJog(d->jogStart, a, ticks); });
    connect(wheel, &HandWheelJog::continuousJogContinue, this,
        [this](Axis a, int ticks) { d->requestJog(d->jogContinue, a, ticks); });
    connect(wheel, &HandWheelJog::continuousJogStopped, this,
        [this](Axis a, int ticks) { d->requestJog(d->jogStop, a, ticks); });
}

} // namespace remote_control
