#pragma once

#include "app/managers.h"
#include "controller/command/command.h"
#include "controller/controller.h"
#include "services/control/toolcontrol.h"
#include "support/fakecontroller.h"
#include "support/markedlines.h"
#include "support/waitbound.h"

#include <QByteArray>
#include <QDeadlineTimer>
#include <QList>
#include <QRegularExpression>
#include <QTest>

#include <algorithm>

namespace support {

// The lines without the bare "S" lines of the spindle-speed sync that the
// tool control sends on its own while the board reports no speed: they come
// whenever the status says so, not where a test's lines are.
inline QList<QByteArray> withoutSpeedSync(QList<QByteArray> lines)
{
    static const QRegularExpression speedSync(QStringLiteral("^S\\d+$"));
    lines.erase(std::remove_if(lines.begin(), lines.end(),
                    [](const QByteArray &line) {
                        return speedSync.match(QString::fromLatin1(line)).hasMatch();
                    }),
        lines.end());
    return lines;
}

// The lines the running station sent the peer since its last clear, up to a
// marker line that the station sends once the peer has the expected lines,
// without the speed sync's: the suites that compare lines leave the sync to
// the tool control's suite.
inline QList<QByteArray> stationLinesUntilMarker(
    FakeController &peer, const QList<QByteArray> &expected = {})
{
    return withoutSpeedSync(linesUntilMarker(
        peer, [](const QString &text) { Managers::controller()->send(text); }, expected));
}

// Waits until the station has taken in the replies to every line it sent
// before: they come in order, so before the answer to one more line. A marker
// the peer received says only that the lines went out; the parser state's
// reply to the session start's "$G", taken in after a case acted, would have
// its lines of millimetre values read it again, behind that case's marker.
// A reset that comes meanwhile drops the line unanswered: another goes
// while none is answered, every two seconds.
inline bool repliesTakenIn()
{
    QList<controller::command::TCommand> sent;
    QDeadlineTimer next(0);
    return QTest::qWaitFor(
        [&] {
            for (const controller::command::TCommand &line : qAsConst(sent)) {
                if (line->isOk())
                    return true;
            }
            if (next.hasExpired()) {
                sent << Managers::controller()->send(QStringLiteral("$MARK0"));
                next.setRemainingTime(2000);
            }
            return false;
        },
        waitBoundMs);
}

// Once a reset has made the parser state stale, which every connection
// does, the main window reads it ("$G") on every other tick of the
// spindle-speed sync. Stops those reads for good, so that they do not land
// among the lines a suite compares; only the window listens to the tick.
inline void stopParserStateReads()
{
    QObject::disconnect(Managers::toolControl(), &IToolControl::speedSyncTick, nullptr, nullptr);
}

} // namespace support
