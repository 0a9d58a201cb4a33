/*
 * Drives commands by hand through their whole life and checks what each stage leaves behind: the
 * text shown, the bytes for the line, the replies, the signals and the notices to contexts. The
 * path is creation, markSent(), addResponse() or addFinalResponse(), and then release of the last
 * shared pointer, which brings on done. Replies are plain strings put in by the tests, so no
 * controller takes part. Release and deletion are two steps: the object stays until
 * support::runDeferredDeletes() has run, and tests that watch for deletion call it first.
 */
#include "controller/bluetoothinfo.h"
#include "controller/command/bluetoothcommand.h"
#include "controller/command/command.h"
#include "controller/command/configcommand.h"
#include "controller/commandcategory.h"
#include "controller/config/config.h"
#include "controller/realtimebytes.h"
#include "support/eventloop.h"
#include "support/waitbound.h"

#include <QElapsedTimer>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

using namespace controller::command;

namespace {

// Gives a command that holds the replies but was not marked sent and has no context. Even a
// closing "ok" goes in through addResponse(), so isOk() and isError() have to judge by the text of
// the replies.
TCommand answered(const QStringList &replies)
{
    TCommand command = Command::create(QStringLiteral("g0"));
    for (const QString &reply : replies)
        command->addResponse(reply);
    return command;
}

// Writes down what its commands, and its child contexts' commands, tell it.
class ListeningContext : public CommandContext
{
public:
    // The log is borrowed and must outlive the context, since the release of a command still
    // writes to it. The parent goes to the base class, which is how the parent comes to hear the
    // child's commands.
    ListeningContext(const QString &name, QStringList *log, const Ptr &parent = {})
        : CommandContext(parent)
        , m_name(name)
        , m_log(log)
    { }

protected:
    void onCommandSent(const TCommand &command) override { note("sent", command.data()); }
    void onCommandAnswered(const TCommand &command) override { note("answered", command.data()); }
    // The done hook gets a plain pointer: it runs while the last shared pointer is being released,
    // so the command must not be kept beyond the call.
    void onCommandDone(Command *command) override { note("done", command); }

private:
    // Writes entries such as "child sent G1". The lookup goes through the command's own context
    // and not through this one, so a parent adds the same suffix as the child. The const_cast is
    // there only because the list holds non-const pointers; nothing is changed through it.
    void note(const char *what, const Command *command)
    {
        // The command's own context no longer lists it once it is done.
        const bool listed = command->context()
            && command->context()->commands().contains(const_cast<Command *>(command));
        *m_log << QStringLiteral("%1 %2 %3%4")
                      .arg(m_name, QLatin1String(what), command->text(),
                          listed ? QString() : QStringLiteral(" (unlisted)"));
    }

    QString m_name;
    // Not owned. Parent and child write to the same list, which makes the order between the two
    // visible.
    QStringList *m_log;
};

} // namespace

// Qt Test runs the private slots one after another. A slot ending in _data fills a table, and the
// slot of the same name without the ending runs once for each row. The tests share no members, so
// they do not depend on one another's order.
class TestCommand : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void textAndBytes_data();
    void textAndBytes();
    void aLineCarriesNoRealtimeByte_data();
    void aLineCarriesNoRealtimeByte();
    void replies_data();
    void replies();
    void signalOrderAndDoneOnce();
    void doneWithoutSending();
    void responseTimeout();
    void timeoutChangedAfterSending();
    void contextEmptiness();
    void contextsHearTheirCommands();
    void commandErrors();
    void dumpText();
    void configCommandReadsItsAnswer();
    void bluetoothCommandReadsItsAnswer();
};

void TestCommand::textAndBytes_data()
{
    QTest::addColumn<QString>("given");
    QTest::addColumn<QString>("text");
    // The text in single bytes, closed by a carriage return. Text and data are kept apart because
    // a character may be replaced in the bytes and still be shown as it was typed.
    QTest::addColumn<QByteArray>("data");
    QTest::newRow("upper-cased line") << "g0 x10"
                                      << "G0 X10" << QByteArray("G0 X10\r");
    // The euro sign has no Latin-1 byte. It stays in the text and becomes one space in the data,
    // so the line keeps its length.
    QTest::newRow("outside latin-1")
        << QStringLiteral("(\u20AC)") << QStringLiteral("(\u20AC)") << QByteArray("( )\r");
    // À is the frame byte on the wire; it must not reach the line as such.
    QTest::newRow("frame byte replaced")
        << QStringLiteral("(voil\u00E0)") << QStringLiteral("(VOIL\u00C0)")
        << QByteArray("(VOILA)\r");
}

void TestCommand::textAndBytes()
{
    QFETCH(QString, given);
    QFETCH(QString, text);
    QFETCH(QByteArray, data);
    const TCommand command = Command::create(given);
    QCOMPARE(command->text(), text);
    QCOMPARE(command->data(), data);

    // A command made from a single byte and a label. The byte goes out bare, without the carriage
    // return that closes a line, and the label is only what is shown.
    const TCommand reset = SharedPtrDelayedDelete::makeShared<Command>(
        '\x18', QStringLiteral("[CTRL+X]"), CommandContext::Ptr());
    QCOMPARE(reset->data(), QByteArray("\x18"));
    QCOMPARE(reset->text(), QStringLiteral("[CTRL+X]"));
}

// Every byte the controller would take out of a line goes as a space; any
// other goes as it stands (GRBL skips a control character in a line).
void TestCommand::aLineCarriesNoRealtimeByte_data()
{
    // The rows sit on both sides of each border: 0x17 and 0x1A enclose the taken 0x18 and 0x19,
    // and 0x7F is the last code before the taken range from 0x80. 0x2192 is no single byte at all,
    // yet it counts as taken because it cannot go as it stands.
    QTest::addColumn<uint>("code");
    QTest::addColumn<bool>("taken");
    QTest::newRow("status query") << uint('?') << true;
    QTest::newRow("feed hold") << uint('!') << true;
    QTest::newRow("cycle start") << uint('~') << true;
    QTest::newRow("soft reset") << 0x18u << true;
    QTest::newRow("the board's stop") << 0x19u << true;
    QTest::newRow("first of the extended set") << 0x80u << true;
    QTest::newRow("safety door") << 0x84u << true;
    QTest::newRow("jog cancel") << 0x85u << true;
    QTest::newRow("no-break space") << 0xA0u << true;
    QTest::newRow("last of latin-1") << 0xFFu << true;
    QTest::newRow("above latin-1") << 0x2192u << true;
    QTest::newRow("the control character before the reset") << 0x17u << false;
    QTest::newRow("the control character after the board's stop") << 0x1Au << false;
    QTest::newRow("tab") << uint('\t') << false;
    QTest::newRow("delete") << 0x7Fu << false;
    QTest::newRow("number sign") << uint('#') << false;
    QTest::newRow("digit") << uint('5') << false;
}

// Checks the predicate and the command's bytes against the same flag, so the two cannot drift
// apart unnoticed.
void TestCommand::aLineCarriesNoRealtimeByte()
{
    QFETCH(uint, code);
    QFETCH(bool, taken);
    QCOMPARE(controller::realtime::isTakenFromLines(code), taken);
    const QChar character = QChar(ushort(code));
    const TCommand command = Command::create(QStringLiteral("G4 P0 (%1)").arg(character));
    // One character gives one byte either way. For '#' the line is "G4 P0 (#)" and for '?' it is
    // "G4 P0 ( )", each with its carriage return. The cast to char is used only for codes that are
    // not taken, which in this table are all below 0x80.
    const QByteArray kept = taken ? QByteArray(" ") : QByteArray(1, char(code));
    QCOMPARE(command->data(), "G4 P0 (" + kept + ")\r");
}

void TestCommand::replies_data()
{
    QTest::addColumn<QStringList>("replies");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<bool>("error");
    QTest::addColumn<QString>("first");
    QTest::addColumn<QString>("joined");
    // Without a reply a command is neither ok nor in error, so !isOk() must not be read as a
    // failure.
    QTest::newRow("none") << QStringList {} << false << false << QString() << QString();
    QTest::newRow("ok") << QStringList { "ok" } << true << false << "ok"
                        << "ok";
    QTest::newRow("OK upper") << QStringList { "OK" } << true << false << "OK"
                              << "OK";
    // A later error overrules an earlier ok. The first response is still the ok, and the joined
    // text puts "; " between replies.
    QTest::newRow("ok then error") << QStringList { "ok", "error:9" } << false << true << "ok"
                                   << "ok; error:9";
    // Upper and lower case are treated alike when the reply is judged, but the reply is kept as it
    // came.
    QTest::newRow("ERROR upper") << QStringList { "[MSG:x]", "ERROR:1" } << false << true
                                 << "[MSG:x]"
                                 << "[MSG:x]; ERROR:1";
}

void TestCommand::replies()
{
    QFETCH(QStringList, replies);
    const TCommand command = answered(replies);
    // QTEST compares with the column of that name in the current row, so only the replies have to
    // be fetched.
    QTEST(command->isOk(), "ok");
    QTEST(command->isError(), "error");
    QTEST(command->firstResponse(), "first");
    QTEST(command->responseText(), "joined");
}

void TestCommand::signalOrderAndDoneOnce()
{
    TCommand command = Command::create(QStringLiteral("g0"));
    QStringList order;
    connect(command.data(), &Command::sent, this, [&] { order << "sent"; });
    connect(command.data(), &Command::receivedResponse, this, [&] { order << "received"; });
    connect(command.data(), &Command::done, this, [&] { order << "done"; });
    command->markSent();
    // A second call changes nothing: "sent" shows up once in the order below.
    command->markSent();
    QVERIFY(command->isSent());
    // An intermediate reply is stored without a signal. Only the final one emits receivedResponse,
    // so a listener finds the answer complete.
    command->addResponse(QStringLiteral("[GC:G0]"));
    command->addFinalResponse(QStringLiteral("ok"));
    // With a second holder the first reset is not the last release, and done has to wait for the
    // other one.
    TCommand second = command;
    command.reset();
    QCOMPARE(order, (QStringList { "sent", "received" }));
    // The last release emits done at once, inside reset(), without a turn of the event loop.
    second.reset();
    QCOMPARE(order, (QStringList { "sent", "received", "done" }));
    // Deletes the command while the list its lambdas refer to still exists.
    support::runDeferredDeletes();
}

// Done follows from the release and not from sending, so a command that is dropped unsent still
// reports it, and code waiting for done is not left hanging.
void TestCommand::doneWithoutSending()
{
    TCommand command = Command::create(QStringLiteral("g0"));
    QSignalSpy sent(command.data(), &Command::sent);
    QSignalSpy done(command.data(), &Command::done);
    // A QPointer turns null when the object is destroyed. It does not keep the command alive, so
    // it can tell release from deletion.
    QPointer<Command> watch = command.data();
    command.reset();
    QCOMPARE(sent.count(), 0);
    QCOMPARE(done.count(), 1);
    QVERIFY(watch); // deleted on a later turn, not inside the release
    support::runDeferredDeletes();
    QVERIFY(!watch);
}

void TestCommand::responseTimeout()
{
    const TCommand command = Command::create(QStringLiteral("g0"));
    QSignalSpy timeouts(command.data(), &Command::responseTimeout);
    command->setResponseTimeout(100);
    QTest::qWait(150); // the clock starts when the command is sent, not before
    QCOMPARE(timeouts.count(), 0);

    // Nor later than twice its setting: judged by the order of the two,
    // which holds however late the loop turns.
    QStringList order;
    QTimer twiceTheSetting;
    twiceTheSetting.setSingleShot(true);
    connect(&twiceTheSetting, &QTimer::timeout, this, [&order] { order << "twice the setting"; });
    // The timer is the receiver here so that the connection ends with it. It is declared after the
    // list and destroyed before it, while the command lives longer than both.
    connect(command.data(), &Command::responseTimeout, &twiceTheSetting,
        [&order] { order << "timeout"; });
    QElapsedTimer clock;
    // Started before markSent(), so the elapsed time can only be longer than the command's own
    // wait and the lower bound below stays valid.
    clock.start();
    command->markSent();
    twiceTheSetting.start(200);
    QVERIFY(timeouts.wait(support::waitBoundMs));
    // A coarse timer may fire up to 5 % early, and the clock counts whole
    // milliseconds.
    QVERIFY2(clock.elapsed() >= 90, QByteArray::number(clock.elapsed()).constData());
    // The signal hands over the command itself as a shared pointer, so one slot can serve many
    // commands.
    QCOMPARE(timeouts.at(0).at(0).value<TCommand>(), command);
    QTRY_COMPARE(order, (QStringList { "timeout", "twice the setting" }));

    // An answer stops a running timer.
    const TCommand answeredInTime = Command::create(QStringLiteral("g1"));
    QSignalSpy none(answeredInTime.data(), &Command::responseTimeout);
    answeredInTime->setResponseTimeout(50);
    answeredInTime->markSent();
    answeredInTime->addFinalResponse(QStringLiteral("ok"));
    // More than twice the 50 ms set above, so a timer left running would have fired by now.
    QTest::qWait(120);
    QCOMPARE(none.count(), 0);
}

void TestCommand::timeoutChangedAfterSending()
{
    const TCommand command = Command::create(QStringLiteral("g0"));
    QSignalSpy timeouts(command.data(), &Command::responseTimeout);
    QElapsedTimer sinceSending;
    sinceSending.start();
    command->markSent();
    QTest::qWait(100);

    // The time already waited counts: the timeout comes before a timer of the
    // full length started now, and not before the full length after sending.
    // Ordering and a lower bound hold however late the loop turns.
    QStringList order;
    connect(command.data(), &Command::responseTimeout, this, [&] { order << "timeout"; });
    QTimer fullLength;
    fullLength.setSingleShot(true);
    connect(&fullLength, &QTimer::timeout, this, [&] { order << "full length"; });
    // Both timers get 250 ms, but about 100 ms of the command's have already passed. Its timeout
    // is due some 150 ms from here and this one after the full 250. It is started first, so a
    // command that began its count afresh would not come in ahead of it.
    fullLength.start(250);
    command->setResponseTimeout(250);
    QVERIFY(timeouts.wait(support::waitBoundMs));
    // Coarse timers may fire up to 5% early.
    QVERIFY2(sinceSending.elapsed() >= 237, qPrintable(QString::number(sinceSending.elapsed())));
    QTRY_COMPARE(order, (QStringList { "timeout", "full length" }));

    // More than 100 ms have passed since sending, so this limit is overdue the moment it is set.
    // The zero on the next line takes it back before the event loop turns, and the count stays at
    // the one timeout from before.
    command->setResponseTimeout(100);
    command->setResponseTimeout(0); // no timer any more
    QTest::qWait(50);
    QCOMPARE(timeouts.count(), 1);
}

void TestCommand::contextEmptiness()
{
    auto context = SharedPtrDelayedDelete::makeShared<CommandContext>();
    QSignalSpy changes(context.data(), &CommandContext::emptyChanged);
    QVERIFY(context->isEmpty());

    // Creating the command with a context is enough to enter it there; sending is not needed.
    TCommand command = Command::create(QStringLiteral("g0"), context);
    QVERIFY(!context->isEmpty());
    QCOMPARE(context->commands().size(), 1);
    command->markSent();
    command->addFinalResponse(QStringLiteral("ok"));
    QVERIFY(!context->isEmpty()); // answered but still held
    command.reset();
    QVERIFY(context->isEmpty());
    // One change on the way to non-empty and one on the way back. Sending and answering do not
    // touch the state, so they emit nothing.
    QCOMPARE(changes.count(), 2);

    {
        // A child context counts as content of its parent just as a command does, even when the
        // child itself is empty.
        auto child = SharedPtrDelayedDelete::makeShared<CommandContext>(context);
        QCOMPARE(child->parentContext(), context);
        QVERIFY(!context->isEmpty());
    }
    QVERIFY(!context->isEmpty()); // the child is deleted on a later turn
    support::runDeferredDeletes();
    QVERIFY(context->isEmpty());

    // A command keeps its context alive until it is done.
    QPointer<CommandContext> watch = context.data();
    TCommand last = Command::create(QStringLiteral("g1"), context);
    context.reset();
    // Run here to show that the context is really held by the command and not merely waiting for
    // its deletion.
    support::runDeferredDeletes();
    QVERIFY(watch);
    last.reset();
    // One run is enough for both the command and the context that it was the last to hold.
    support::runDeferredDeletes();
    QVERIFY(!watch);
}

// Fixes the order of notices at each stage: the command's own context first, then that context's
// parent, then the command's signal. Whoever handles the signal can rely on both contexts having
// dealt with the event.
void TestCommand::contextsHearTheirCommands()
{
    QStringList log;
    auto parent
        = SharedPtrDelayedDelete::makeShared<ListeningContext>(QStringLiteral("parent"), &log);
    auto child = SharedPtrDelayedDelete::makeShared<ListeningContext>(
        QStringLiteral("child"), &log, parent);
    TCommand command = Command::create(QStringLiteral("g1"), child);
    connect(command.data(), &Command::sent, this, [&] { log << "signal sent"; });
    connect(command.data(), &Command::receivedResponse, this, [&] { log << "signal answered"; });
    connect(command.data(), &Command::done, this, [&] { log << "signal done"; });
    command->markSent();
    command->addFinalResponse(QStringLiteral("ok"));
    command.reset();
    QCOMPARE(log,
        QStringList({ "child sent G1", "parent sent G1", "signal sent", "child answered G1",
            "parent answered G1", "signal answered", "child done G1 (unlisted)",
            "parent done G1 (unlisted)", "signal done" }));
    // The command has left the list although it is not yet deleted, which is also why both done
    // entries above carry the suffix.
    QVERIFY(child->isEmpty());
    // A command of another context is not heard.
    log.clear();
    // The temporary is released at the end of the statement, so its done passes unheard as well as
    // its sending.
    Command::create(QStringLiteral("g2"))->markSent();
    QVERIFY(log.isEmpty());
    support::runDeferredDeletes();
}

void TestCommand::commandErrors()
{
    TCommand command = answered({ QStringLiteral("[MSG:x]"), QStringLiteral("error:22") });
    const error::Error error = makeCommandError(command);
    // The code is the number behind "error:" in the reply, here 22; the message line before it
    // does not get in the way.
    QCOMPARE(error.code(), 22);
    QCOMPARE(error.categoryId(), typeId<error::CommandCategory>());
    QCOMPARE(commandFromError(error), command);

    // An ok answer gives an unset error, so the result can be tested without asking the command
    // first.
    QVERIFY(!makeCommandError(answered({ QStringLiteral("ok") })).isSet());
    QVERIFY(commandFromError(error::Error()).isNull());

    QPointer<Command> watch = command.data();
    command.reset();
    // The error only refers to the command and does not keep it alive. The link is gone as soon as
    // the last pointer is released, even though the object still waits for its deletion. Code that
    // needs the command from an error must hold it elsewhere.
    QVERIFY(commandFromError(error).isNull());
    support::runDeferredDeletes();
    QVERIFY(!watch);
}

void TestCommand::dumpText()
{
    const TCommand fresh = Command::create(QStringLiteral("$h"));
    // Sixteen hexadecimal digits padded with zeros, the same form in which the missing context is
    // printed below.
    const QString address
        = QStringLiteral("0x%1").arg(quintptr(fresh.data()), 16, 16, QLatin1Char('0'));
    // Before sending there is no elapsed part, and an empty response leaves the text ending in
    // "response = ".
    QCOMPARE(fresh->dumpText(),
        QStringLiteral("this = %1, context = 0x0000000000000000, command = $H, "
                       "sent = 0, response = ")
            .arg(address));

    const TCommand sent = answered({ QStringLiteral("a"), QStringLiteral("ok") });
    sent->markSent();
    // The elapsed time differs from run to run, so only its presence is checked. The replies are
    // joined as in responseText().
    QVERIFY(QRegularExpression(QStringLiteral("sent = 1, elapsed = .+, response = a; ok$"))
                .match(sent->dumpText())
                .hasMatch());
}

void TestCommand::configCommandReadsItsAnswer()
{
    const auto command = SharedPtrDelayedDelete::makeShared<ConfigCommand>(CommandContext::Ptr());
    QCOMPARE(command->text(), QStringLiteral("$$"));
    QVERIFY(!command->config());
    command->addResponse(QStringLiteral("$0=10.0"));
    command->addResponse(QStringLiteral("$110=500.000"));
    command->addFinalResponse(QStringLiteral("ok"));
    QVERIFY(command->config());
    // The config is a QObject child of the command and goes when the command is deleted. Whoever
    // needs it longer has to hold the command or take a copy.
    QCOMPARE(command->config()->parent(), command.data());
    // Keys come in ascending order, and the closing "ok" leaves no entry. The value keeps the text
    // it was reported with, "500.000" and not 500.
    QCOMPARE(command->config()->keys(), (QList<int> { 0, 110 }));
    QCOMPARE(command->config()->text(110), QStringLiteral("500.000"));
}

void TestCommand::bluetoothCommandReadsItsAnswer()
{
    const auto command
        = SharedPtrDelayedDelete::makeShared<BluetoothCommand>(CommandContext::Ptr());
    QCOMPARE(command->text(), QStringLiteral("$BT"));
    QVERIFY(!command->bluetoothInfo());
    const QStringList lines { QStringLiteral("[NAME:Mill]"), QStringLiteral("ok") };
    command->addResponse(lines.at(0));
    command->addFinalResponse(lines.at(1));
    QVERIFY(command->bluetoothInfo());
    QCOMPARE(command->bluetoothInfo()->parent(), command.data());
    // The info must equal one built straight from the same lines, the "ok" included, so the
    // command adds no reading of its own. Like the config above, it belongs to the command.
    QVERIFY(*command->bluetoothInfo() == controller::BluetoothInfo(lines));
}

// Starts a QCoreApplication without a GUI, which provides the event loop that the timers and
// deferred deletes need.
QTEST_GUILESS_MAIN(TestCommand)
#include "tst_command.moc"
