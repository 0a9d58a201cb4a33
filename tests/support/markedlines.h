#pragma once

#include "support/fakecontroller.h"
#include "support/waitbound.h"

#include <QDeadlineTimer>
#include <QList>
#include <QSignalSpy>
#include <QString>
#include <QTest>

#include <functional>

namespace support {

// The lines a test board has the station send to learn that everything the
// station sent before them is out: "$MARK" and a number.
inline bool isMarker(const QByteArray &text) { return text.startsWith("$MARK"); }

// Whether lines hold every one of expected, each at least as often.
inline bool holdsEvery(const QList<QByteArray> &lines, const QList<QByteArray> &expected)
{
    for (const QByteArray &line : expected) {
        if (lines.count(line) < expected.count(line))
            return false;
    }
    return true;
}

// The lines the peer received since its last clear, up to a marker line that
// send puts out now, markers left out; "no marker" when none comes within
// waitBoundMs. A marker the station dropped (a reset empties its queue) is sent
// again, each with a number of its own, so that one arriving late never ends
// a later wait early. Other lines may keep coming meanwhile: the wait as a
// whole is bounded, not each gap.
// The marker goes out once the peer has the expected lines, or waitBoundMs
// passed: lines that the station sends only after an answer, such as lines of
// millimetre values waiting for the "$G" reply that names the controller's
// units, come after a marker sent at once.
inline QList<QByteArray> linesUntilMarker(FakeController &peer,
    const std::function<void(const QString &)> &send, const QList<QByteArray> &expected = {})
{
    // Missing lines show in what the caller compares.
    static_cast<void>(
        QTest::qWaitFor([&] { return holdsEvery(peer.lineTexts(), expected); }, waitBoundMs));
    static int serial = 0;
    QList<QByteArray> markers;
    const auto sendMarker = [&] {
        markers << "$MARK" + QByteArray::number(++serial);
        send(QString::fromLatin1(markers.constLast()));
    };
    QList<QByteArray> lines;
    const auto collect = [&] {
        lines.clear();
        for (const FakeController::Line &line : peer.lines()) {
            if (markers.contains(line.text))
                return true;
            if (!isMarker(line.text))
                lines << line.text;
        }
        return false;
    };
    constexpr int resendMs = 2000;
    const QDeadlineTimer deadline(waitBoundMs);
    QDeadlineTimer resend(resendMs);
    QSignalSpy received(&peer, &FakeController::lineReceived);
    sendMarker();
    while (!collect()) {
        if (deadline.hasExpired())
            return { "no marker" };
        if (resend.hasExpired()) {
            sendMarker();
            resend.setRemainingTime(resendMs);
        }
        received.wait(int(qMin(resend.remainingTime(), deadline.remainingTime())) + 1);
    }
    return lines;
}

} // namespace support
