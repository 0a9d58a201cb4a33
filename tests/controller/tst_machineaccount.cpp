/*
 * Replays short histories of reports, polls, sent lines and answers into a CncStatus and a
 * SendQueue, then reads a MachineAccount built over the two. Its yes-or-no answers are folded into
 * one string of words, so that a table row gives the whole expected outcome and a wrong answer
 * shows by name. The history is complete before the account is built. A second table needs neither
 * object: it checks how single lines are classed, as able to move the machine and as acting on it.
 */
#include "controller/actinglines.h"
#include "controller/machineaccount.h"
#include "controller/sendqueue.h"
#include "controller/sendqueuecategory.h"
#include "controller/status/cncstatus.h"
#include "support/eventloop.h"

#include <QTest>

using namespace controller;
using command::Command;
using command::TCommand;

namespace {

// Both countPoll and silenceMs get this value; with two different ones the "silence" event would
// count the wrong number of polls.
constexpr int pollMs = 100;

// The answer text with the line's number behind it, padded to three digits between two U+FFFD
// characters: "ok" and 7 give "ok", U+FFFD, "007", U+FFFD.
QString framed(const QString &text, int number)
{
    return text + QChar(QChar::ReplacementCharacter)
        + QStringLiteral("%1").arg(number, 3, 10, QLatin1Char('0'))
        + QChar(QChar::ReplacementCharacter);
}

// What the account answers, as the words of the answers that hold, in a
// fixed order: "silent", "moving" (mayBeMoving), "stop" (needsStop),
// "rest" (isKnownAtRest), "done" (hasDoneAll), "off" (isAtRestAndOff).
QString answers(const MachineAccount &account)
{
    QStringList words;
    // The order of the calls below is the order of the words, and the expected strings in the
    // table must keep it.
    const auto add = [&words](bool holds, const char *word) {
        if (holds)
            words << QLatin1String(word);
    };
    add(account.isSilent(), "silent");
    add(account.mayBeMoving(), "moving");
    add(account.needsStop(), "stop");
    add(account.isKnownAtRest(), "rest");
    add(account.hasDoneAll(), "done");
    add(account.isAtRestAndOff(), "off");
    // An account for which nothing holds gives the empty string.
    return words.join(QLatin1Char(' '));
}

} // namespace

// The one account every stop and gate reads, over what the station has:
// the reports it could read and their age, what it sent since, and the
// silence.
class TestMachineAccount : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Qt Test finds the rows by the _data suffix, so the two names must change together.
    void answersFromReportsAgeAndLinesSince_data();
    void answersFromReportsAgeAndLinesSince();
    void linesThatMayMove_data();
    void linesThatMayMove();
};

void TestMachineAccount::answersFromReportsAgeAndLinesSince_data()
{
    // Events in order: a report ("<...>"), "poll" (a tick of the station's
    // poll), "silence" (polls without a report for the silence time),
    // "G0 X1" or "$$" (a line sent), "ok" (the last line answered),
    // "cycle start" (the station wrote '~').
    QTest::addColumn<QStringList>("events");
    QTest::addColumn<QString>("state");
    QTest::addColumn<QString>("expected");

    const QString idle = QStringLiteral("<Idle|MPos:0.000,0.000,0.000|FS:0,0>");
    const QString stand = QStringLiteral("rest done off");
    // Without a report nothing holds: the machine counts neither as moving nor as at rest.
    QTest::newRow("no report since the reset") << QStringList {} << "Unknown"
                                               << "";
    QTest::newRow("Idle") << QStringList { idle } << "Idle" << stand;
    // Nineteen polls of 100 ms are 1900 ms without a report, and the Idle still stands.
    QTest::newRow("Idle, just short of the silence") << QStringList { idle, "poll", "poll", "poll",
        "poll", "poll", "poll", "poll", "poll", "poll", "poll", "poll", "poll", "poll", "poll",
        "poll", "poll", "poll", "poll", "poll" } << "Idle"
                                                     << stand;
    // Silence turns rest and done into moving and stop, while off still holds from the last
    // report.
    QTest::newRow("Idle, then silent") << QStringList { idle, "silence" } << "Idle"
                                       << "silent moving stop off";
    for (const char *state : { "Alarm", "Check", "Sleep" })
        QTest::addRow("%s", state)
            << QStringList { QStringLiteral("<%1|FS:0,0>").arg(state) } << state << stand;
    for (const char *state : { "Run", "Jog", "Home", "Hold:1", "Door:2", "Door:3" })
        QTest::addRow("%s", state)
            << QStringList { QStringLiteral("<%1|FS:500,0>").arg(state) } << state << "moving stop";
    // A completed hold is rest whatever rate it prints; it keeps its motion.
    for (const char *state : { "Hold:0", "Door:0", "Door:1" })
        QTest::addRow("%s", state) << QStringList { QStringLiteral("<%1|FS:240,0>").arg(state) }
                                   << state << "stop rest off";
    // The cycle start takes the rest away though the last report still reads Hold:0.
    QTest::newRow("Hold:0, a cycle start since")
        << QStringList { "<Hold:0|FS:0,0>", "cycle start" } << "Hold:0"
        << "moving stop off";
    // At rest with the spindle on, the machine still needs a stop, so off is missing while done
    // stays.
    QTest::newRow("Idle with the spindle on")
        << QStringList { "<Idle|FS:0,1000|Ov:100,100,100|A:S>" } << "Idle"
        << "stop rest done";

    QTest::newRow("a move sent, unanswered") << QStringList { idle, "G0 X1" } << "Idle"
                                             << "moving stop off";
    QTest::newRow("a move answered, no report since")
        << QStringList { idle, "G0 X1", "ok" } << "Idle"
        << "moving stop off";
    // GRBL may print a pending report after the answer, from before the
    // line's cycle began.
    QTest::newRow("a move answered, one Idle since")
        << QStringList { idle, "G0 X1", "ok", "poll", idle } << "Idle"
        << "moving stop off";
    // The second Idle, with a poll between it and the first, is what brings rest and done back.
    QTest::newRow("a move answered, Idle a poll apart since")
        << QStringList { idle, "G0 X1", "ok", "poll", idle, "poll", idle } << "Idle" << stand;
    QTest::newRow("a move answered, Run since")
        << QStringList { idle, "G0 X1", "ok", "poll", "<Run|FS:500,0>" } << "Run"
        << "moving stop";
    QTest::newRow("a query sent") << QStringList { idle, "$$" } << "Idle" << stand;
    // A speed line moves nothing; a stop still has it to end.
    QTest::newRow("a speed line answered, no report since")
        << QStringList { idle, "S1000", "ok" } << "Idle"
        << "stop off";

    // Noise is no state: the last readable report stands, and ages.
    QTest::newRow("Idle, then an unreadable report")
        << QStringList { idle, "poll", "<R]n|MPos:5.000,0.000,0.000|FS:500,0>" } << "Idle" << stand;
    // Unreadable reports do not restart the silence: the one that comes after it leaves the
    // account silent.
    QTest::newRow("Run, then unreadable reports until the silence")
        << QStringList { "<Run|FS:500,0>", "<R]n|FS:500,0>", "silence", "<R]n|FS:500,0>" } << "Run"
        << "silent moving stop";
    QTest::newRow("only an unreadable report since the reset")
        << QStringList { "<R]n|FS:0,0>" } << "Unknown"
        << "";
}

void TestMachineAccount::answersFromReportsAgeAndLinesSince()
{
    QFETCH(QStringList, events);
    QFETCH(QString, state);
    QFETCH(QString, expected);

    // The queue is given a pointer to the status, so the status is declared first and destroyed
    // last.
    CncStatus status;
    SendQueue queue(&status);
    // Framing shown, so that every line goes.
    const TCommand query = Command::create(QStringLiteral("$I"));
    queue.push(query);
    // The answer has to carry the number the queue gave the query.
    queue.handleResponseLine(framed(QStringLiteral("ok"), queue.numberOf(query.data())));
    support::runTurns(1);

    // An "ok" answers this line, so a row must send a line before its first "ok".
    TCommand last;
    for (const QString &event : qAsConst(events)) {
        if (event == QLatin1String("poll")) {
            status.countPoll(pollMs);
        } else if (event == QLatin1String("silence")) {
            // Counts from zero in steps of 100 ms up to the silence time, rounding up: 1950 ms
            // would take 20 polls.
            for (int polled = 0; polled < CncStatus::silenceMs(pollMs); polled += pollMs)
                status.countPoll(pollMs);
        } else if (event == QLatin1String("ok")) {
            queue.handleResponseLine(framed(event, queue.numberOf(last.data())));
        } else if (event == QLatin1String("cycle start")) {
            queue.noteCycleStart();
        } else if (event.startsWith(QLatin1Char('<'))) {
            status.handleResponseLine(event);
        } else {
            // Whatever matched no event name is sent as a line, so a misspelt event in a row ends
            // up in the queue.
            last = Command::create(event);
            QVERIFY(queue.push(last));
        }
    }

    const MachineAccount account(&status, &queue);
    // Compared as text, so that the number behind the colon counts too: Hold:0 is not Hold:1.
    QCOMPARE(DeviceStatus::reportText(account.state()), state);
    QCOMPARE(answers(account), expected);
    // No report at all and reports gone silent have different reasons: a Run that fell silent
    // keeps its state but must give ReportsSilent. With reports still fresh no error is set.
    const error::Error unknown = account.unknownStateReason();
    if (state == QLatin1String("Unknown"))
        QCOMPARE(unknown.code(), int(error::SendQueueCategory::NoReportSinceReset));
    else if (account.isSilent())
        QCOMPARE(unknown.code(), int(error::SendQueueCategory::ReportsSilent));
    else
        QVERIFY(!unknown.isSet());
}

void TestMachineAccount::linesThatMayMove_data()
{
    QTest::addColumn<QString>("line");
    QTest::addColumn<bool>("moves");
    // In these rows a line that may move also acts, but not the reverse: "M3 S1000" acts without
    // moving.
    QTest::addColumn<bool>("acts");
    QTest::newRow("a rapid") << "G0 X300" << true << true;
    QTest::newRow("an axis word alone, in the modal motion") << "Y-2.5" << true << true;
    QTest::newRow("words without blanks") << "G1X.5F100" << true << true;
    // There is no X, Y or Z word here: the centre offset is enough to make it a move.
    QTest::newRow("a full circle by its centre") << "G2 I5" << true << true;
    QTest::newRow("to the stored position") << "G28" << true << true;
    QTest::newRow("a probe") << "G38.2 Z-5 F50" << true << true;
    QTest::newRow("a jog") << "$J=G91X1F100" << true << true;
    QTest::newRow("homing") << "$H" << true << true;
    QTest::newRow("the spindle") << "M3 S1000" << false << true;
    QTest::newRow("a speed") << "S250" << false << true;
    QTest::newRow("modes") << "G21 G90" << false << true;
    // Begins with the digits of G38 but is another code, so matching by prefix would fail here.
    QTest::newRow("a G code past 38") << "G380" << false << true;
    QTest::newRow("a dwell") << "G4 P1" << false << true;
    QTest::newRow("a program end") << "M30" << false << true;
    // The leading $ alone decides nothing: "$J=" and "$H" move, while this line neither moves nor
    // acts.
    QTest::newRow("a setting") << "$110=3000" << false << false;
    QTest::newRow("the reset") << "[CTRL+X]" << false << false;
}

void TestMachineAccount::linesThatMayMove()
{
    QFETCH(QString, line);
    QFETCH(bool, moves);
    QFETCH(bool, acts);
    QCOMPARE(mayMove(line), moves);
    QCOMPARE(mayAct(line), acts);
}

QTEST_GUILESS_MAIN(TestMachineAccount)
#include "tst_machineaccount.moc"
