#pragma once

#include "support/fakecontroller.h"

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QSet>

namespace support {

// What a board answers to the queries that follow a reset: its banner, the
// identification ("$458", "$459", "$I") and its settings ("$$").
struct BoardScript
{
    using Reply = QList<QByteArray>;

    // A board that identifies itself with firmware 4.4.41 and three axes.
    BoardScript();

    // Replies for a firmware version other than the standard one.
    void setFirmware(const QByteArray &version);
    // The query goes unanswered.
    void silence(const QByteArray &query) { answers.insert(query, {}); }

    // Answers the line when the script knows it; false otherwise.
    bool answer(FakeController &peer, const FakeController::Line &line) const;
    // The peer answers the reset byte with the banner and the queries as
    // scripted; any other line with "ok".
    void attach(FakeController &peer) const;

    QByteArray banner = "Grbl 1.1h ['$' for help]";
    // Reply lines of each query, final answer included; empty for silence.
    QMap<QByteArray, Reply> answers;
    // Queries whose lines before the final answer go without the query's
    // sequence number, as a firmware that frames only "ok" sends them.
    QSet<QByteArray> unframed;
};

} // namespace support
