#pragma once

#include "support/fakecontroller.h"

#include <QDeadlineTimer>
#include <QList>
#include <QSignalSpy>
#include <QString>

#include <functional>

namespace support {

// The lines a test board has the station send to learn that everything the
// station sent before them is out: "$MARK" and a number.
inline bool isMarker(const QByteArray &text) { return text.startsWith("$MARK"); }

// The lines the peer received since its last clear, up to a marker line that
// send puts out now, markers left out; "no marker" when none comes within ten
// seconds. A marker the station dropped (a reset empties its queue) is sent
// again, each with a number of its own, so that one arriving late never ends
// a later wait early. Other lines may keep coming meanwhile: the wait as a
// whole is bounded, not each gap.
inline QList<QByteArray> linesUntilMarker(
    FakeController &peer, const std::function<void(const QString &)> &send)
{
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
    const QDeadlineTimer deadline(10000);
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
