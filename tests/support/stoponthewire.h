#pragma once

#include "support/fakecontroller.h"

#include <QElapsedTimer>
#include <QObject>
#include <QString>

namespace support {

// A stop as the board read it: when the feed hold ('!') and the stop byte
// (0x19) came, and what came between and after. Made before the stop.
class StopOnTheWire : public QObject
{
public:
    explicit StopOnTheWire(FakeController &peer);

    // Waits until the stop byte is in; false when it does not come.
    bool waitForStop();
    // Empty when only status polls followed the feed hold up to the stop
    // byte and nothing came after it, and the stop byte came no sooner than
    // about the stop delay after the feed hold; otherwise what went wrong.
    QString problem(int stopDelayMs) const;

private:
    FakeController &m_peer;
    QElapsedTimer m_clock;
    qint64 m_heldAt = -1;
    qint64 m_stoppedAt = -1;
};

} // namespace support
