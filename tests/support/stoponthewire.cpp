/*
 * Times the first halt byte and the first stop byte as the fake controller reports them, then
 * checks the peer's whole record for order and strays. The times stay -1 until their bytes arrive,
 * so problem() is meaningful only once waitForStop() has returned true.
 */
#include "stoponthewire.h"
#include "support/waitbound.h"

#include <QTest>

namespace support {

StopOnTheWire::StopOnTheWire(FakeController &peer, char halt, char stop)
    : m_peer(peer)
    , m_halt(halt)
    , m_stop(stop)
{
    m_clock.start();
    connect(&peer, &FakeController::realtimeReceived, this, [this](char byte) {
        // Only the first halt byte is timed, so a repeated jog cancel does not shorten the
        // measured delay.
        if (byte == m_halt && m_heldAt < 0)
            m_heldAt = m_clock.elapsed();
        if (byte == m_stop && m_stoppedAt < 0)
            m_stoppedAt = m_clock.elapsed();
    });
}

bool StopOnTheWire::waitForStop()
{
    return QTest::qWaitFor([this] { return m_stoppedAt >= 0; }, waitBoundMs);
}

QString StopOnTheWire::problem(int stopDelayMs) const
{
    const QByteArray received = m_peer.received();
    const auto name = [](char byte) {
        return byte == feedHold ? QStringLiteral("feed hold") : QStringLiteral("jog cancel");
    };
    const QString haltName = name(m_halt);
    const char other = m_halt == feedHold ? jogCancel : feedHold;
    if (received.contains(other))
        return QStringLiteral("a %1 came as well").arg(name(other));
    const int hold = received.indexOf(m_halt);
    if (hold < 0)
        return QStringLiteral("no ") + haltName;
    QByteArray after = received.mid(hold + 1);
    after.replace('?', QByteArray());
    if (m_halt == jogCancel)
        after.replace(QByteArray(1, jogCancel), QByteArray());
    // The match is exact: for a halt '!' and stop 0x19, the bytes 21 3f 19 3f leave 19 and pass,
    // while a second '!' or a second stop byte stays in and fails.
    if (after != QByteArray(1, m_stop))
        return QStringLiteral("after the %1 came: ").arg(haltName)
            + QString::fromLatin1(after.toHex(' '));
    // Read by the board a little after it was written, at either end: a
    // quarter of the delay is left for that. Plain GRBL's reset waits for
    // the hold to settle instead.
    if (m_stop == boardStop && m_stoppedAt - m_heldAt < stopDelayMs * 3 / 4)
        return QStringLiteral("the stop byte came %1 ms after the %2, the delay is %3 ms")
            .arg(m_stoppedAt - m_heldAt)
            .arg(haltName)
            .arg(stopDelayMs);
    return QString();
}

} // namespace support
