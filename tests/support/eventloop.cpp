#include "eventloop.h"

#include <QCoreApplication>
#include <QEvent>

namespace support {

void runOneTurn() { QCoreApplication::sendPostedEvents(nullptr, 0); }

void runTurns(int count)
{
    for (int i = 0; i < count; ++i)
        runOneTurn();
}

void runDeferredDeletes() { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }

} // namespace support
