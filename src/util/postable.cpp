#include "postable.h"

#include <QMetaObject>
#include <QObject>
#include <QThread>
#include <QTimer>

namespace {

// The timer type only matters for precision; long delays need none.
Qt::TimerType timerTypeFor(int delayMs)
{
    return delayMs >= 2000 ? Qt::CoarseTimer : Qt::PreciseTimer;
}

} // namespace

void postToThread(QObject *target, PostedCall call)
{
    if (!target)
        return;
    QMetaObject::invokeMethod(
        target, [call = std::move(call)]() mutable { call(); }, Qt::QueuedConnection);
}

void postDelayedToThread(QObject *target, int delayMs, PostedCall call)
{
    if (!target)
        return;
    // A timer of our own rather than QTimer::singleShot, which turns a zero
    // delay into a posted event: a LastPostable would then discard it.
    auto startTimer = [target, delayMs](PostedCall &&call) {
        auto *timer = new QTimer(target);
        timer->setSingleShot(true);
        timer->setTimerType(timerTypeFor(delayMs));
        QObject::connect(timer, &QTimer::timeout, timer, [timer, call = std::move(call)]() mutable {
            timer->deleteLater();
            call();
        });
        timer->start(delayMs);
    };
    if (target->thread() == QThread::currentThread()) {
        startTimer(std::move(call));
        return;
    }
    // A timer belongs to the thread that starts it, and the posting thread may
    // have no event loop at all: start it in the target's thread instead.
    postToThread(
        target, [startTimer, call = std::move(call)]() mutable { startTimer(std::move(call)); });
}

Postable::Postable(QObject *target)
    : m_target(target)
{ }

Postable::~Postable() = default;

void Postable::post(PostedCall call) { postToThread(m_target, std::move(call)); }

void Postable::postDelayed(int delayMs, PostedCall call)
{
    postDelayedToThread(m_target, delayMs, std::move(call));
}
