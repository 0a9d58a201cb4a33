#pragma once

#include "support/fakecontroller.h"

#include <QElapsedTimer>
#include <QObject>
#include <QString>

namespace support {

// A stop as the controller read it: when the byte that halts the motion (the
// feed hold '!', or the jog cancel 0x85 for a jog) and the stop byte (the
// board's 0x19, or plain GRBL's soft reset 0x18) came, and what came between
// and after. Made before the stop.
class StopOnTheWire : public QObject
{
public:
    static constexpr char feedHold = '!';
    static constexpr char jogCancel = char(0x85);
    static constexpr char boardStop = '\x19';
    static constexpr char softReset = '\x18';
    // Plain GRBL's stop when the station cannot see it: GRBL brakes on its
    // own settings and switches the tool off once the machine stands.
    static constexpr char safetyDoor = char(0x84);

    explicit StopOnTheWire(FakeController &peer, char halt = feedHold, char stop = boardStop);

    // Waits until the stop byte is in; false when it does not come.
    bool waitForStop();
    // Empty when only status polls followed the halt byte up to the stop
    // byte and after it, the other halt byte never came, and the board's stop
    // byte came no sooner than about the stop delay after the halt byte;
    // otherwise what went wrong. A jog cancel may come again, before the stop
    // byte or after it: each jog line answered after a cancel needs its own.
    QString problem(int stopDelayMs) const;

private:
    FakeController &m_peer;
    const char m_halt;
    const char m_stop;
    QElapsedTimer m_clock;
    qint64 m_heldAt = -1;
    qint64 m_stoppedAt = -1;
};

} // namespace support
