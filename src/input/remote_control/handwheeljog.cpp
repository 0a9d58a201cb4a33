/*
 * Decides for a wheel event whether it is a single step or belongs to a continuous jog, and tracks
 * the running jog until it ends. In continuous mode an event restarts a single-shot timer; the jog
 * ends when that timer expires, when the axis or direction changes, or when step mode is set. The
 * running flag is cleared before the stop signal goes out, so a receiver that calls back in finds
 * the jog already over.
 */
#include "handwheeljog.h"

#include <QTimer>

namespace remote_control {

class HandWheelJog::Impl
{
public:
    bool continuous = false;
    bool running = false;
    std::unique_ptr<QTimer> endTimer = std::make_unique<QTimer>();
    Axis lastAxis = X;
    int lastValue = 0;
};

HandWheelJog::HandWheelJog(QObject *parent)
    : QObject(parent)
    , d(std::make_unique<Impl>())
{
    d->endTimer->setSingleShot(true);
    d->endTimer->setInterval(250);
    connect(d->endTimer.get(), &QTimer::timeout, this, [this] {
        if (d->continuous)
            stop();
    });
}

HandWheelJog::~HandWheelJog() = default;

void HandWheelJog::jog(Axis axis, int value)
{
    if (!d->continuous) {
        d->lastAxis = axis;
        d->lastValue = value;
        Q_EMIT stepJog(axis, value);
        return;
    }
    d->endTimer->start();
    // Zero counts as positive: after 5, a 0 continues the jog, while -3 stops it and starts a new
    // one.
    const bool sameDirection = (value >= 0) == (d->lastValue >= 0);
    if (d->running && sameDirection && axis == d->lastAxis) {
        d->lastAxis = axis;
        d->lastValue = value;
        Q_EMIT continuousJogContinue(axis, value);
        return;
    }
    // The stop reports the old axis and value, so it goes out before they are overwritten.
    if (d->running) {
        d->running = false;
        Q_EMIT continuousJogStopped(d->lastAxis, d->lastValue);
    }
    d->lastAxis = axis;
    d->lastValue = value;
    // A receiver of the stop may have started a jog of its own meanwhile.
    if (!d->running) {
        d->running = true;
        Q_EMIT continuousJogStarted(axis, value);
    }
}

void HandWheelJog::setContinuous(bool continuous)
{
    // A jog left running here would never get its stop: the end timer only
    // acts in continuous mode.
    if (!continuous)
        stop();
    d->continuous = continuous;
}

bool HandWheelJog::isContinuous() const { return d->continuous; }

void HandWheelJog::setStopInterval(int ms) { d->endTimer->setInterval(ms); }

void HandWheelJog::stop()
{
    if (!d->running)
        return;
    d->running = false;
    d->endTimer->stop();
    Q_EMIT continuousJogStopped(d->lastAxis, d->lastValue);
}

} // namespace remote_control
