#include "controller/cncinfo.h"
#include "controller/executors/controllerinfoexecutor.h"
#include "support/controllerlink.h"
#include "support/waitbound.h"

#include <QSignalSpy>
#include <QTest>
#include <QThread>
#include <QTimer>

#include <algorithm>

using namespace controller;
using support::ControllerLink;
using Line = support::FakeController::Line;
using Reply = QList<QByteArray>;

namespace {

// Lets one data-driven test compare different parts of the information by a name in its table.
// Values that belong together are folded into one string. An unknown name gives an invalid
// QVariant, so a misspelled row fails against its valid expected value.
QVariant field(const CncInfo &info, const QString &name)
{
    if (name == QLatin1String("serial"))
        return info.serialNumber();
    if (name == QLatin1String("model"))
        return int(info.modelId());
    if (name == QLatin1String("device"))
        return int(info.deviceType());
    if (name == QLatin1String("grbl"))
        return info.grblVersion();
    if (name == QLatin1String("buildTime"))
        return info.buildTime();
    if (name == QLatin1String("axes"))
        return info.axesCount();
    if (name == QLatin1String("autosquaring"))
        return info.autosquaringMask();
    if (name == QLatin1String("outputs"))
        return info.outputsCount();
    if (name == QLatin1String("outputFlags"))
        return info.outputFlags();
    // Names, count and E-stop mark in one text: names i1 and i2 with an E-stop give "i1,i2/2/E",
    // and five inputs without names give "/5".
    if (name == QLatin1String("inputs"))
        return QString(info.inputNames().join(QLatin1Char(',')) + QLatin1Char('/')
            + QString::number(info.inputsCount())
            + QLatin1String(info.hasEstopInput() ? "/E" : ""));
    if (name == QLatin1String("tools"))
        return info.toolCount();
    // The letters come in this fixed order whatever the order of the lines in the reply.
    if (name == QLatin1String("flags"))
        return QString(QLatin1String(info.hasAtc() ? "A" : "")
            + QLatin1String(info.hasEthernet() ? "N" : "")
            + QLatin1String(info.hasPlasmaThc() ? "P" : ""));
    if (name == QLatin1String("channels"))
        return QStringLiteral("%1/%2").arg(info.adcChannelsCount()).arg(info.encodersCount());
    return {};
}

// The board's "$I" reply with the line in place of the one of the same key.
Reply versionReplyWith(const QByteArray &line)
{
    // The reply is taken from a fresh script, so editing it leaves the board of the test's link
    // alone.
    Reply reply = support::BoardScript().answers.value("$I");
    const int keyEnd = line.indexOf(':');
    // The colon belongs to the key: "[N_AXIS:8]" takes out the lines that start with "[N_AXIS:". A
    // line without a colon, such as "[ATC]", has no key and is only added.
    if (keyEnd > 0) {
        const QByteArray key = line.left(keyEnd + 1);
        reply.erase(std::remove_if(reply.begin(), reply.end(),
                        [&key](const QByteArray &known) { return known.startsWith(key); }),
            reply.end());
    }
    // The new line goes before the last one, so the line that ends the reply stays at its end.
    // This needs a reply that is not empty.
    reply.insert(reply.size() - 1, line);
    return reply;
}

// One identification against the link's board, started by the test.
struct Identification
{
    // The spies are connected and the board is attached before start(), so no signal or query of
    // the run can slip past them.
    explicit Identification(ControllerLink &link)
        : executor(SharedPtrDelayedDelete::makeShared<CncInfoExecutor>())
        , done(executor->signals(), &ExecutableSignals::done)
        , errors(executor->signals(), &ExecutableSignals::errorOccurred)
    {
        executor->setRetryDelay(5);
        link.board.attach(link.peer);
        executor->start(link.context());
    }
    // Lets the executor go and waits for the end of its run.
    bool finish()
    {
        // The done signal may have come before this call. QSignalSpy::wait() only reports a new
        // emission, so the count is looked at first. The executor pointer is null from here on,
        // while the spies keep what they recorded.
        executor.reset();
        return !done.isEmpty() || done.wait(support::waitBoundMs);
    }

    // Has to stay declared before the spies: members are initialized in this order, and both spies
    // take their sender from the executor.
    QSharedPointer<CncInfoExecutor> executor;
    QSignalSpy done;
    QSignalSpy errors;
};

} // namespace

class TestCncInfoExecutor : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void repliesFillTheInformation_data();
    void repliesFillTheInformation();
    void failedAttemptStartsOver_data();
    void failedAttemptStartsOver();
    void errorReplyEndsTheRun();
    void answerWaitingAtTheTimeoutIsRead_data();
    void answerWaitingAtTheTimeoutIsRead();
};

void TestCncInfoExecutor::repliesFillTheInformation_data()
{
    QTest::addColumn<QByteArray>("query");
    QTest::addColumn<Reply>("reply");
    QTest::addColumn<QString>("field");
    QTest::addColumn<QVariant>("expected");

    QTest::newRow("serial number")
        << QByteArray("$458") << Reply { "$458=987654", "ok" } << "serial" << QVariant(987654u);
    // A value that is no number reads as 0 but still counts as an answer: the test also expects
    // valid information and no second query.
    QTest::newRow("serial number not a number")
        << QByteArray("$458") << Reply { "$458=abc", "ok" } << "serial" << QVariant(0u);
    QTest::newRow("extension board") << QByteArray("$459") << Reply { "$459=12", "ok" } << "device"
                                     << QVariant(int(CncInfo::DeviceType::EXTENSION_BOARD));
    QTest::newRow("no such model")
        << QByteArray("$459") << Reply { "$459=9", "ok" } << "model" << QVariant(0);
    // The part after the version is cut off: "2.0x.2024:" leaves "2.0x".
    QTest::newRow("grbl version") << QByteArray("$I") << versionReplyWith("[VER:2.0x.2024:]")
                                  << "grbl" << QVariant(QStringLiteral("2.0x"));
    // Only what follows the underscore is the time, with its zone: "2024-01-02_03:04:05CET" gives
    // "03:04:05CET".
    QTest::newRow("build time") << QByteArray("$I")
                                << versionReplyWith("[CNC_FW_BUILD_DATE:2024-01-02_03:04:05CET]")
                                << "buildTime" << QVariant(QStringLiteral("03:04:05CET"));
    QTest::newRow("axes clamped") << QByteArray("$I") << versionReplyWith("[N_AXIS:8]") << "axes"
                                  << QVariant(6);
    // One bit for each axis letter: X is 1 and Y is 2, so "XY" gives 3.
    QTest::newRow("autosquaring") << QByteArray("$I") << versionReplyWith("[AUTOSQUARING:XY]")
                                  << "autosquaring" << QVariant(3);
    QTest::newRow("outputs as a count")
        << QByteArray("$I") << versionReplyWith("[DOUT:12]") << "outputs" << QVariant(12);
    // The letters before the comma become flags, S and R together giving 3. The count of 8 is not
    // compared in this row.
    QTest::newRow("output letters and count")
        << QByteArray("$I") << versionReplyWith("[DOUT:SR,8]") << "outputFlags" << QVariant(3u);
    // The names come out in lower case, and the E sets the E-stop without being counted: two
    // names, count 2.
    QTest::newRow("input names and E-stop") << QByteArray("$I") << versionReplyWith("[DIN:I1I2E]")
                                            << "inputs" << QVariant(QStringLiteral("i1,i2/2/E"));
    QTest::newRow("inputs as a count") << QByteArray("$I") << versionReplyWith("[DIN:5]")
                                       << "inputs" << QVariant(QStringLiteral("/5"));
    QTest::newRow("tool count before the bracket")
        << QByteArray("$I") << versionReplyWith("[OPT:VNMHL,35,254,9]") << "tools" << QVariant(9);
    // The flag lines stand in the reply as PLASMA, ETHERNET, ATC, since both inserts go to index
    // 1. The expected "ANP" follows the order in field() instead.
    Reply flags = versionReplyWith("[ATC]");
    flags.insert(1, "[ETHERNET]");
    flags.insert(1, "[PLASMA, THC]");
    QTest::newRow("option flags") << QByteArray("$I") << flags << "flags"
                                  << QVariant(QStringLiteral("ANP"));
    QTest::newRow("channels") << QByteArray("$I") << versionReplyWith("[ENCODERS:2]") << "channels"
                              << QVariant(QStringLiteral("0/2"));
}

void TestCncInfoExecutor::repliesFillTheInformation()
{
    QFETCH(QByteArray, query);
    QFETCH(Reply, reply);
    QFETCH(QString, field);
    QFETCH(QVariant, expected);
    ControllerLink link;
    QVERIFY(link.open());
    // Replaces the answer to one query; the other two keep the script's answers, so the run can
    // complete.
    link.board.answers.insert(query, reply);
    Identification identification(link);
    QVERIFY(identification.finish());
    QVERIFY(identification.errors.isEmpty());
    const CncInfo &info = *link.controller.info.object();
    QVERIFY(info.isValid());
    // The fetched column hides the function of the same name, hence the leading colons.
    QCOMPARE(::field(info, field), expected);
    // Each query went out exactly once, so no row was accepted only after a second attempt.
    QCOMPARE(link.writtenLines(), Reply({ "$458", "$459", "$I" }));
}

void TestCncInfoExecutor::failedAttemptStartsOver_data()
{
    QTest::addColumn<QByteArray>("query");
    QTest::addColumn<Reply>("reply");
    // Three ways for an attempt to fail: silence, an "ok" with no value before it, and a version
    // reply that lacks one needed line.
    QTest::newRow("no reply") << QByteArray("$459") << Reply {};
    QTest::newRow("no value") << QByteArray("$458") << Reply { "ok" };
    Reply incomplete = support::BoardScript().answers.value("$I");
    // The text must equal the script's line exactly. If it matched nothing, the reply would stay
    // complete and the test would see $458 only once.
    incomplete.removeAll("[CNC_FW_BUILD_DATE:2023-05-17_14:03:22UTC]");
    QTest::newRow("no build date") << QByteArray("$I") << incomplete;
}

void TestCncInfoExecutor::failedAttemptStartsOver()
{
    QFETCH(QByteArray, query);
    QFETCH(Reply, reply);
    ControllerLink link;
    QVERIFY(link.open());
    // The first answer fails, the second attempt is answered in full.
    const Reply good = link.board.answers.value(query);
    link.board.answers.insert(query, reply);
    Identification identification(link);
    // Counts how often the failing query arrives. The good answer goes in on its second arrival,
    // before the board looks the answer up; if it came later, a third attempt would follow and
    // $458 would be counted three times.
    int asked = 0;
    QObject::connect(
        &link.peer, &support::FakeController::lineReceived, &link.peer, [&](const Line &line) {
            if (line.text == query && ++asked == 2)
                link.board.answers.insert(query, good);
        });
    QVERIFY(identification.finish());
    QVERIFY(link.controller.info->isValid());
    const Reply written = link.writtenLines();
    QCOMPARE(written.count("$458"), 2);
    QCOMPARE(written.mid(written.lastIndexOf("$458")), Reply({ "$458", "$459", "$I" }));
}

void TestCncInfoExecutor::errorReplyEndsTheRun()
{
    ControllerLink link;
    QVERIFY(link.open());
    link.board.answers.insert("$459", { "error:3" });
    Identification identification(link);
    QVERIFY(identification.finish());
    QCOMPARE(identification.errors.count(), 1);
    QCOMPARE(link.writtenLines(), Reply({ "$458", "$459" }));
    QVERIFY(!link.controller.info->isValid());
}

void TestCncInfoExecutor::answerWaitingAtTheTimeoutIsRead_data()
{
    QTest::addColumn<bool>("timersEveryTurn");
    // The turn after the hold takes the answer in and fires the timer
    // before the answer is handed on.
    QTest::newRow("answer taken in with the timeout") << false;
    // Timers run on the turn of the hold itself: the timer fires while the
    // answer still waits in the system.
    QTest::newRow("answer still in the system") << true;
}

// On a busy start the loop is held up past the query's timeout right after
// the board answered it: the answer waits unread when the timeout is due.
// It is read first, so the query neither times out nor goes again.
void TestCncInfoExecutor::answerWaitingAtTheTimeoutIsRead()
{
    QFETCH(bool, timersEveryTurn);
    // Declared before the link, so it outlives the connections that write to it through a
    // reference.
    int timeouts = 0;
    ControllerLink link;
    QVERIFY(link.open());
    // A timeout is signalled by the single command, so each command is hooked up as it is sent.
    // This is connected before the run starts, so that $458 is included.
    QObject::connect(link.queue()->events(), &QueueEvents::commandSent, &link.peer,
        [&link, &timeouts](const command::TCommand &sent) {
            QObject::connect(sent.data(), &command::Command::responseTimeout, &link.peer,
                [&timeouts] { ++timeouts; });
        });
    // No report on the way either: the answer is the first input after the
    // hold.
    link.reportsHeld = true;
    QVERIFY(link.peer.waitPolls(2));
    // Nothing is connected to this timer. With an interval of 0 it is due on each turn of the
    // event loop, which makes the loop handle timers on that turn as well.
    QTimer everyTurn;
    if (timersEveryTurn)
        everyTurn.start(0);
    Identification identification(link);
    bool held = false;
    // Set after Identification has attached the board. Each line still goes to the board first,
    // and one it has no answer for gets a plain "ok".
    link.peer.setResponder([&link, &held](const Line &line) {
        if (!link.board.answer(link.peer, line))
            link.peer.reply(line, "ok");
        // Only the first $458 holds the loop. The text is compared first, so other lines do not
        // set the flag, and a repeated $458 would pass without a second hold.
        if (line.text != "$458" || std::exchange(held, true))
            return;
        // The answer has to leave the peer before the thread sleeps, or it would not be waiting
        // when the timeout is due.
        link.peer.flush();
        // One and a half times the timeout: 1000 ms would give 1500. The sleep blocks the event
        // loop of this thread, so neither input nor timers are handled meanwhile.
        QThread::msleep(CncInfoExecutor::defaultResponseTimeoutMs * 3 / 2);
    });
    QVERIFY(identification.finish());
    // Without this check the test could pass although the loop was never held up.
    QVERIFY(held);
    QCOMPARE(link.writtenLines(), Reply({ "$458", "$459", "$I" }));
    QCOMPARE(timeouts, 0);
    QVERIFY(link.controller.info->isValid());
}

QTEST_MAIN(TestCncInfoExecutor)
#include "tst_controllerinfoexecutor.moc"
