#pragma once

#include "app/managers.h"
#include "controller/controller.h"
#include "services/control/toolcontrol.h"
#include "support/fakecontroller.h"
#include "support/markedlines.h"

#include <QByteArray>
#include <QList>
#include <QRegularExpression>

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
// marker line that the station sends now, without the speed sync's: the
// suites that compare lines leave the sync to the tool control's suite.
inline QList<QByteArray> stationLinesUntilMarker(FakeController &peer)
{
    return withoutSpeedSync(
        linesUntilMarker(peer, [](const QString &text) { Managers::controller()->send(text); }));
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
