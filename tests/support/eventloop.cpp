/*
 * Drives Qt's event queue by hand, through posted events, deferred deletions or timers, so that a
 * test can step through queued work.
 */
#include "eventloop.h"
#include "support/waitbound.h"

#include <QCoreApplication>
#include <QEvent>
#include <QSignalSpy>
#include <QTimer>

namespace support {

void runOneTurn() { QCoreApplication::sendPostedEvents(nullptr, 0); }

void runTurns(int count)
{
    for (int i = 0; i < count; ++i)
        runOneTurn();
}

void runDeferredDeletes()
{
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    // The batched deletions, with the batched calls they wait behind.
    QCoreApplication::sendPostedEvents(QCoreApplication::instance(), QEvent::MetaCall);
}

bool passTimersDueWithin(int ms)
{
    QTimer past;
    past.setSingleShot(true);
    past.setTimerType(Qt::PreciseTimer);
    QSignalSpy passed(&past, &QTimer::timeout);
    // Half as much again: 100 gives 150 ms, past the 105 at which a coarse timer may fire.
    past.start(ms * 3 / 2);
    return passed.wait(waitBoundMs);
}

} // namespace support
