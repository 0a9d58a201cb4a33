#include "stoponthewire.h"

#include <QTest>

namespace support {

StopOnTheWire::StopOnTheWire(FakeController &peer)
    : m_peer(peer)
{
    m_clock.start();
    connect(&peer, &FakeController::realtimeReceived, this, [this](char byte) {
        if (byte == '!' && m_heldAt < 0)
            m_heldAt = m_clock.elapsed();
        if (byte == '\x19' && m_stoppedAt < 0)
            m_stoppedAt = m_clock.elapsed();
    });
}

bool StopOnTheWire::waitForStop()
{
    return QTest::qWaitFor([this] { return m_stoppedAt >= 0; }, 15000);
}

QString StopOnTheWire::problem(int stopDelayMs) const
{
    const QByteArray received = m_peer.received();
    const int hold = received.indexOf('!');
    if (hold < 0)
        return QStringLiteral("no feed hold");
    QByteArray after = received.mid(hold + 1);
    after.replace('?', QByteArray());
    if (after != QByteArray("\x19"))
        return QStringLiteral("after the feed hold came: ") + QString::fromLatin1(after.toHex(' '));
    // Read by the board a little after it was written, at either end: a
    // quarter of the delay is left for that.
    if (m_stoppedAt - m_heldAt < stopDelayMs * 3 / 4)
        return QStringLiteral("the stop byte came %1 ms after the feed hold, the delay is %2 ms")
            .arg(m_stoppedAt - m_heldAt)
            .arg(stopDelayMs);
    return QString();
}

} // namespace support
