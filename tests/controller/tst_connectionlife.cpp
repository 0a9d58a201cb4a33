#include "controller/cncinfo.h"
#include "controller/config/config.h"
#include "controller/config/configkeys.h"
#include "controller/controllersession.h"
#include "controller/coordinatesystem.h"
#include "controller/executors/executoraborter.h"
#include "controller/executors/stringexecutor.h"
#include "support/boardscript.h"
#include "support/controllerlink.h"
#include "support/eventloop.h"
#include "support/fakemachine.h"
#include "support/messagelog.h"
#include "support/signalrecorder.h"
#include "support/waitbound.h"

#include <QSignalSpy>
#include <QTest>
#include <QTimer>

#include <functional>
#include <optional>

using namespace controller;
using support::ControllerLink;
using Line = support::FakeController::Line;

namespace {

// A controller that talks to the board script over TCP or a pseudo-terminal,
// with the board answering each query a little later so that a query sent
// before the previous one is answered shows.
struct Station
{
    support::FakeController peer;
    support::BoardScript board;
    Controller controller;
    QByteArray state = "Idle";
    QByteArray extraFields;
    // Runs as a line arrives, before the board answers it.
    std::function<void(const Line &)> onLine;
    bool overlapped = false;
    bool waiting = false;

    explicit Station(bool serial, const ReadTimings &timings = {})
    {
        controller.setStatusPollInterval(10);
        controller.setReadTimings(timings);
        peer.setResetBanner(board.banner);
        // No state: no report, a controller that answers no poll.
        QObject::connect(&peer, &support::FakeController::realtimeReceived, &peer, [this](char b) {
            if (b == '?' && !state.isEmpty())
                peer.sendLine(report());
        });
        peer.setResponder([this](const Line &line) {
            overlapped = overlapped || waiting;
            waiting = true;
            QTimer::singleShot(5, &peer, [this, line] {
                waiting = false;
                if (onLine)
                    onLine(line);
                if (!board.answer(peer, line))
                    peer.reply(line, "ok");
            });
        });
        if (serial)
            controller.setSerialConnection(peer.openPty(), 115200);
        else
            controller.setTcpConnection(QStringLiteral("127.0.0.1"), peer.listenTcp());
    }

    QByteArray report() const
    {
        return "<" + state + "|MPos:0.000,0.000,0.000" + extraFields + ">";
    }
    QList<QByteArray> writtenLines() const { return peer.lineTexts(); }
};

QList<QByteArray> startOfLife() { return { "$458", "$459", "$I", "$$" }; }

QString framingName(SendQueue::Framing framing)
{
    switch (framing) {
    case SendQueue::Framing::NotShown:
        break;
    case SendQueue::Framing::Taken:
        return QStringLiteral("taken");
    case SendQueue::Framing::NotTaken:
        return QStringLiteral("not taken");
    }
    return QStringLiteral("not shown");
}

// The far end of a link: a board, or plain GRBL on its own wire.
struct FarEnd
{
    support::FakeController peer;
    std::optional<support::FakeMachine> machine;

    void become(bool board)
    {
        machine.reset();
        peer.setPlainGrblWire(!board);
        machine.emplace(peer,
            board ? support::FakeMachine::Kind::Board : support::FakeMachine::Kind::PlainGrbl);
    }
};

} // namespace

class TestConnectionLife : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void connectResetsIdentifiesAndOpensASession_data();
    void connectResetsIdentifiesAndOpensASession();
    void anOpeningLooksBeforeItResets_data();
    void anOpeningLooksBeforeItResets();
    void aMachineStillMovingPastTheLimitIsNotReset();
    void silentBoardGetsSixteenAttempts();
    void oldFirmwareStopsIdentification();
    void unansweredSettingsReadStillOpensASession();
    void refusedIdentificationIsWarnedOnce();
    void mobileAppHandBackResumesTheStart_data();
    void mobileAppHandBackResumesTheStart();
    void failedIdentificationNamesWhatHappened_data();
    void failedIdentificationNamesWhatHappened();
    void plainGrblWireIsAskedOnceAndToldOnce();
    void eachLinkShowsItsFramingAnew_data();
    void eachLinkShowsItsFramingAnew();
    void settingsWithoutSequenceNumbersAreAFailedRead();
    void spontaneousBannerIsHandledOnce();
    void abortStandsDownWhenTheLinkEnds_data();
    void abortStandsDownWhenTheLinkEnds();
    void replacedSettingsEndTheSession();
    void localChangesAreWrittenBack();
    void refusedChangeIsReadAgain();
    void fetchWhileReadingGetsAReadOfItsOwn();
};

void TestConnectionLife::connectResetsIdentifiesAndOpensASession_data()
{
    QTest::addColumn<bool>("serial");
    QTest::newRow("tcp") << false;
    QTest::newRow("pseudo-terminal") << true;
}

void TestConnectionLife::connectResetsIdentifiesAndOpensASession()
{
    QFETCH(bool, serial);
    Station station(serial);
    station.board.answers.insert("$$", { "$0=10", "$110=1234.000", "ok" });
    support::SignalRecorder signalNames(&station.controller);
    QSignalSpy sessions(&station.controller, &Controller::newSession);
    QSignalSpy configChanges(station.controller.config.object(), &config::Config::changed);
    QSignalSpy resets(&station.controller, &Controller::reseting);
    QByteArray beforeBanner;
    QObject::connect(
        &station.controller, &Controller::reseted, [&] { beforeBanner = station.peer.received(); });
    // The settings read is merged before the session opens.
    QStringList order;
    QObject::connect(station.controller.config.object(), &config::Config::changed,
        &station.controller, [&] { order << QStringLiteral("settings merged"); });
    QObject::connect(&station.controller, &Controller::newSession, &station.controller,
        [&] { order << QStringLiteral("session"); });

    QVERIFY(sessions.wait(support::waitBoundMs));
    QTRY_VERIFY(!station.controller.isReadingConfig());
    // Polls until a report shows the machine at rest, then the reset byte
    // alone until the banner: no query.
    QVERIFY2(beforeBanner.startsWith('?') && beforeBanner.endsWith('\x18')
            && QByteArray(beforeBanner).replace('?', QByteArray()) == "\x18",
        beforeBanner.toHex(' ').constData());
    QCOMPARE(station.writtenLines(), startOfLife());
    QVERIFY(!station.overlapped);
    QCOMPARE(signalNames.names(),
        QStringList({ "reseting", "reseted", "framingChanged", "readingConfigChanged", "newSession",
            "readingConfigChanged" }));
    QCOMPARE(resets.count(), 1);
    QCOMPARE(resets.at(0).at(0).toBool(), false);
    QCOMPARE(order, QStringList({ "settings merged", "session" }));

    const CncInfo *info = station.controller.info.object();
    QVERIFY(info->isValid());
    QCOMPARE(info->serialNumber(), 123456u);
    QCOMPARE(info->modelId(), CncInfo::DeviceId::RDX_B2);
    QCOMPARE(info->uniqueId(), QStringLiteral("RDX-B2_0042"));
    QCOMPARE(station.controller.config->text(110), QStringLiteral("1234.000"));
    QCOMPARE(configChanges.count(), 1);
    QVERIFY(configChanges.at(0).at(0).value<config::Config::SPtr>()->isFromController());
    QCOMPARE(sessions.at(0).at(0).value<ControllerSession *>(), station.controller.session());
    // Taken from the controller, so nothing was written back.
    QCOMPARE(station.writtenLines(), startOfLife());
}

void TestConnectionLife::anOpeningLooksBeforeItResets_data()
{
    QTest::addColumn<QList<QByteArray>>("reports");
    QTest::addColumn<QList<QByteArray>>("afterHold");
    QTest::addColumn<QString>("told");
    QTest::addColumn<int>("pollsPerState");
    using States = QList<QByteArray>;
    for (const char *rest : { "Idle", "Alarm", "Check", "Sleep", "Hold:0", "Door:0", "Door:1" })
        QTest::addRow("%s", rest) << States { rest } << States() << QString() << 3;
    // Another sender's rapid starts right after the first report: rest
    // counts only once the report a poll later still shows it.
    QTest::newRow("Idle, then Run a poll later")
        << States { "Idle", "Run" } << States { "Hold:1", "Hold:0" }
        << QStringLiteral("the machine was moving (the controller reported Run)") << 1;
    QTest::newRow("Run") << States { "Run" } << States { "Hold:1", "Hold:0" }
                         << QStringLiteral("the machine was moving (the controller reported Run)")
                         << 3;
    QTest::newRow("Jog") << States { "Jog" } << States { "Idle" }
                         << QStringLiteral("the machine was moving (the controller reported Jog)")
                         << 3;
    QTest::newRow("Hold:1") << States { "Hold:1" } << States { "Hold:1", "Hold:0" }
                            << QStringLiteral("the controller reported Hold:1") << 3;
    QTest::newRow("Door:2") << States { "Door:2" } << States { "Door:2", "Door:0" }
                            << QStringLiteral("the controller reported Door:2") << 3;
    QTest::newRow("Door:3") << States { "Door:3" } << States { "Door:0" }
                            << QStringLiteral("the controller reported Door:3") << 3;
    QTest::newRow("homing, then Idle") << States { "Home", "Home", "Idle" } << States()
                                       << QStringLiteral("the controller was homing") << 3;
    QTest::newRow("no answer") << States { "" } << States()
                               << QStringLiteral("answered no status poll within 1 s") << 3;
    // Line noise in the state word: no state, neither rest nor motion.
    QTest::newRow("unreadable reports, then Idle")
        << States { "R]n", "Idle" } << States() << QString() << 3;
    QTest::newRow("Idle with noise between its reports")
        << States { "Idle", "ILle", "Idle" } << States() << QString() << 1;
}

// The link's reset goes once a report shows the machine at rest: a reset
// into a motion loses the position. Rest (a completed hold too, whatever
// rate it prints) is reset once the report after the next poll still shows
// it; a motion gets the stop's feed hold first, and the reset only once
// reports show the machine at rest; a homing cycle is waited out; a
// controller that answers no poll is reset after the limit, and the log
// says it was not seen. Each state the peer reports for pollsPerState
// polls, the last one for good; the feed hold starts afterHold in its
// place.
void TestConnectionLife::anOpeningLooksBeforeItResets()
{
    QFETCH(QList<QByteArray>, reports);
    QFETCH(QList<QByteArray>, afterHold);
    QFETCH(QString, told);
    QFETCH(int, pollsPerState);
    support::MessageLog log;
    ReadTimings timings;
    // Long enough for the homing's reports on busy cores.
    if (reports.first().isEmpty())
        timings.unseenResetMs = 1000;
    Station station(false, timings);
    QList<QByteArray> states = reports;
    station.state = states.first();
    station.extraFields = "|FS:500,0";
    int polls = 0;
    QByteArray atReset = "no reset";
    QObject::connect(
        &station.peer, &support::FakeController::realtimeReceived, &station.peer, [&](char byte) {
            // After the report, which the station's own handler has sent.
            if (byte == '?' && ++polls % pollsPerState == 0 && states.size() > 1) {
                states.removeFirst();
                station.state = states.first();
            } else if (byte == '!' && !afterHold.isEmpty() && states != afterHold) {
                states = afterHold;
                station.state = states.first();
                polls = 0;
            } else if (byte == '\x18' && atReset == "no reset") {
                atReset = station.peer.realtimeBytes().count('?') ? station.state : "no poll";
                // GRBL after a reset at rest.
                states = { "Idle" };
                station.state = "Idle";
            }
        });
    int reportsBeforeReset = 0;
    bool reset = false;
    QObject::connect(station.controller.status.object(), &CncStatus::reported, &station.controller,
        [&] { reportsBeforeReset += reset ? 0 : 1; });
    QObject::connect(
        &station.controller, &Controller::reseting, &station.controller, [&] { reset = true; });
    QSignalSpy found(&station.controller, &Controller::openingFound);
    QSignalSpy sessions(&station.controller, &Controller::newSession);

    QVERIFY(sessions.wait(support::waitBoundMs));
    const QByteArray bytes = station.peer.realtimeBytes();
    QVERIFY2(bytes.startsWith('?'), bytes.toHex(' ').constData());
    // Only the stop's feed hold before the reset, and only for a motion.
    QCOMPARE(QByteArray(bytes.left(bytes.indexOf('\x18'))).replace('?', QByteArray()),
        QByteArray(afterHold.isEmpty() ? "" : "!"));
    if (reports.first().isEmpty()) {
        QCOMPARE(reportsBeforeReset, 0);
        QCOMPARE(log.warnings().filter(QStringLiteral("it was not seen")).size(), 1);
    } else {
        QVERIFY2(
            QList<QByteArray>({ "Idle", "Alarm", "Check", "Sleep", "Hold:0", "Door:0", "Door:1" })
                .contains(atReset),
            atReset.constData());
    }
    // Within a poll on a machine at rest: the report taken in after the
    // next poll confirms the first.
    if (told.isEmpty()) {
        QVERIFY2(reportsBeforeReset >= 2 && reportsBeforeReset <= 3,
            qPrintable(QString::number(reportsBeforeReset)));
        QCOMPARE(found.count(), 0);
    } else {
        QCOMPARE(found.count(), 1);
        const QString account = found.at(0).at(0).toString();
        QVERIFY2(account.contains(told), qPrintable(account));
    }
    QCOMPARE(bytes.count('\x18'), 1);
}

// A machine that still reports motion once the opening's limit has passed
// and its stop has ended without a report of rest is not reset into that
// motion: the reset waits for reports of rest, and the log says why. Here
// it reports Run with no rate and no change of position, which the stop
// does not take for braking, so that it ends after its wait for rest.
void TestConnectionLife::aMachineStillMovingPastTheLimitIsNotReset()
{
    support::MessageLog log;
    ReadTimings timings;
    timings.unseenResetMs = 1000;
    Station station(false, timings);
    station.state = "Run";
    QSignalSpy stillMoving(&station.controller, &Controller::stillMovingAfterStop);
    QSignalSpy found(&station.controller, &Controller::openingFound);
    QSignalSpy sessions(&station.controller, &Controller::newSession);
    QVERIFY(stillMoving.wait(support::waitBoundMs));
    QVERIFY(station.peer.waitPolls(3));
    const auto sentSoFar = [&station] {
        return QString::fromLatin1(
            QByteArray(station.peer.realtimeBytes()).replace('?', QByteArray()).toHex(' '));
    };
    QCOMPARE(sentSoFar(), QStringLiteral("21"));
    QCOMPARE(log.warnings().filter(QStringLiteral("still reports Run")).size(), 1);
    // The operator is told too, once: the link stays open and waits.
    QCOMPARE(found.count(), 1);
    const QString waiting = found.at(0).at(0).toString();
    QVERIFY2(waiting.contains(QLatin1String("still reports Run")), qPrintable(waiting));
    QVERIFY2(waiting.contains(QLatin1String("the link stays open")), qPrintable(waiting));

    station.state = "Idle";
    QVERIFY(sessions.wait(support::waitBoundMs));
    QCOMPARE(sentSoFar(), QStringLiteral("21 18"));
    QCOMPARE(found.count(), 2);
    const QString account = found.at(1).at(0).toString();
    QVERIFY2(
        account.contains(QLatin1String("the machine was moving (the controller reported Run)")),
        qPrintable(account));
}

void TestConnectionLife::silentBoardGetsSixteenAttempts()
{
    support::MessageLog log;
    Station station(false, { 40, 2000, 5 });
    station.board.silence("$458");
    QTRY_VERIFY_WITH_TIMEOUT(
        log.messages().join(QLatin1Char('\n')).contains(QLatin1String("\"RETRY_EXCEED\"")), 20000);
    QCOMPARE(station.writtenLines(), QVector<QByteArray>(16, "$458").toList());
    QVERIFY(!station.controller.info->isValid());
    QVERIFY(!station.controller.session());
    QVERIFY(!station.controller.isReadingConfig());
}

void TestConnectionLife::oldFirmwareStopsIdentification()
{
    support::MessageLog log;
    Station station(false);
    station.board.setFirmware("4.4.39");
    QSignalSpy badFirmware(&station.controller, &Controller::badFwVersion);
    QVERIFY(badFirmware.wait(support::waitBoundMs));
    QCOMPARE(badFirmware.at(0), QList<QVariant>({ 4, 4, 39 }));
    QTRY_VERIFY(
        log.messages().join(QLatin1Char('\n')).contains(QLatin1String("\"BAD_FW_VERSION\"")));
    // Whatever identification leads to happens within a few turns.
    support::runTurns(20);
    QCOMPARE(station.writtenLines(), QList<QByteArray>({ "$458", "$459", "$I" }));
    // The board name comes after the firmware line and is never read.
    QCOMPARE(station.controller.info->boardName(), QStringLiteral("Not set"));
    QVERIFY(!station.controller.info->isValid());
    QVERIFY(!station.controller.session());
}

void TestConnectionLife::unansweredSettingsReadStillOpensASession()
{
    Station station(false, { 1000, 40, 5 });
    station.board.silence("$$");
    QSignalSpy sessions(&station.controller, &Controller::newSession);
    QVERIFY(sessions.wait(support::waitBoundMs));
    QCOMPARE(station.writtenLines(),
        QList<QByteArray>({ "$458", "$459", "$I", "$$", "$$", "$$", "$$" }));
    QTRY_VERIFY(!station.controller.isReadingConfig());
}

void TestConnectionLife::refusedIdentificationIsWarnedOnce()
{
    support::MessageLog log;
    Station station(false, { 1000, 2000, 5 });
    // A plain firmware knows no serial-number query.
    station.board.answers.insert("$458", { "error:3" });
    const QString warning = QStringLiteral(
        "[info_prog] The controller did not identify itself: \"$458\" was answered with "
        "\"error:3\"");
    QTRY_VERIFY_WITH_TIMEOUT(log.warnings().contains(warning), support::waitBoundMs);
    // Later polls and turns add nothing.
    const int polls = station.peer.realtimeBytes().count('?');
    QTRY_VERIFY(station.peer.realtimeBytes().count('?') > polls + 3);
    QCOMPARE(log.warnings(), QStringList({ warning }));
    QCOMPARE(station.writtenLines(), QList<QByteArray>({ "$458" }));
    QVERIFY(station.controller.connection->isOpen());
    QVERIFY(!station.controller.info->isValid());
    QVERIFY(!station.controller.session());
}

void TestConnectionLife::mobileAppHandBackResumesTheStart_data()
{
    QTest::addColumn<QByteArray>("heldQuery");
    QTest::addColumn<QString>("offered");
    QTest::newRow("app holds the board at connect")
        << QByteArray("$458") << QStringLiteral("[info_prog] State: \"SERIAL_NUM_READING\"");
    QTest::newRow("app takes it before the settings read")
        << QByteArray("$$") << QStringLiteral("Start reading configuration from controller by");
}

// The queue refuses the query while the app has control; the hand-back alone
// must send it, with no attempt lost and no retry waited for.
void TestConnectionLife::mobileAppHandBackResumesTheStart()
{
    QFETCH(QByteArray, heldQuery);
    QFETCH(QString, offered);
    support::MessageLog log;
    // A start that waited for a retry would miss every wait below.
    Station station(false, { 1000, 2000, 60000 });
    station.board.answers.insert("$$", { "$0=10", "$110=1234.000", "ok" });
    QSignalSpy sessions(&station.controller, &Controller::newSession);
    if (heldQuery == "$458") {
        station.extraFields = "|MPG:1";
    } else {
        station.onLine = [&station](const Line &line) {
            // A poll answered just before the identification's last reply.
            if (line.text == "$I") {
                station.extraFields = "|MPG:1";
                station.peer.sendLine(station.report());
            }
        };
    }
    QTRY_VERIFY_WITH_TIMEOUT(
        log.messages().join(QLatin1Char('\n')).contains(offered), support::waitBoundMs);
    QVERIFY(station.controller.status->isMobileAppMode());
    // Held, not lost: later polls bring nothing onto the wire.
    const int polls = station.peer.realtimeBytes().count('?');
    QTRY_VERIFY(station.peer.realtimeBytes().count('?') > polls + 3);
    const QList<QByteArray> lines = startOfLife();
    QCOMPARE(station.writtenLines(), lines.mid(0, lines.indexOf(heldQuery)));
    QVERIFY(!station.controller.session());

    station.extraFields = "|MPG:0";
    QVERIFY2(
        sessions.wait(support::waitBoundMs), "no session after the mobile app gave control back");
    QTRY_VERIFY(!station.controller.isReadingConfig());
    QCOMPARE(station.writtenLines(), startOfLife());
    QVERIFY(station.controller.info->isValid());
    QCOMPARE(station.controller.config->text(110), QStringLiteral("1234.000"));
}

void TestConnectionLife::failedIdentificationNamesWhatHappened_data()
{
    QTest::addColumn<QByteArray>("query");
    QTest::addColumn<QList<QByteArray>>("reply");
    QTest::addColumn<QString>("reason");
    QTest::newRow("no answer") << QByteArray("$458") << QList<QByteArray>()
                               << "no answer to \"$458\", 16 attempts";
    QTest::newRow("no value") << QByteArray("$459") << QList<QByteArray> { "ok" }
                              << "\"$459\" was answered without a value, 16 attempts";
    QList<QByteArray> incomplete = support::BoardScript().answers.value("$I");
    incomplete.removeAll("[CNC_FW_BUILD_DATE:2023-05-17_14:03:22UTC]");
    QTest::newRow("incomplete information")
        << QByteArray("$I") << incomplete
        << "the answer to \"$I\" lacked part of the board's information, 16 attempts";
}

// A controller that answered is never said to have given no answer.
void TestConnectionLife::failedIdentificationNamesWhatHappened()
{
    QFETCH(QByteArray, query);
    QFETCH(QList<QByteArray>, reply);
    support::MessageLog log;
    Station station(false, { 40, 2000, 5 });
    station.board.answers.insert(query, reply);
    QSignalSpy failed(&station.controller, &Controller::identificationFailed);
    QVERIFY(failed.wait(support::waitBoundMs));
    QTEST(failed.at(0).at(0).toString(), "reason");
    QCOMPARE(station.writtenLines().count("$458"), 16);
    QVERIFY(!station.controller.session());
}

// Plain GRBL on its own wire: the frame's digits join "$458", which it
// refuses without a frame. Asked once on the link, not again after a
// reset; the controller says so once and takes nothing but real-time bytes.
void TestConnectionLife::plainGrblWireIsAskedOnceAndToldOnce()
{
    support::MessageLog log;
    support::FakeController peer;
    peer.setPlainGrblWire(true);
    support::FakeMachine machine(peer, support::FakeMachine::Kind::PlainGrbl);
    Controller controller;
    controller.setStatusPollInterval(10);
    controller.setReadTimings({ 40, 2000, 5 });
    QSignalSpy refused(&controller, &Controller::framingRefused);
    QSignalSpy failed(&controller, &Controller::identificationFailed);
    QSignalSpy resets(&controller, &Controller::reseted);
    controller.setTcpConnection(QStringLiteral("127.0.0.1"), peer.listenTcp());
    QVERIFY(refused.wait(support::waitBoundMs));
    const QString reason = refused.at(0).at(0).toString();
    QVERIFY2(reason.contains(QLatin1String("without the station's sequence numbers, as plain "
                                           "GRBL firmware does")),
        qPrintable(reason));
    QCOMPARE(controller.linesRefusedReason(), reason);
    QVERIFY(!controller.takesLines());
    QVERIFY(controller.isOnlineWithoutMpg());

    QCOMPARE(resets.count(), 1);
    QSignalSpy refusedLines(controller.sendQueue->events(), &QueueEvents::commandRefused);
    controller.reset();
    QVERIFY(resets.wait(support::waitBoundMs));
    const QList<QByteArray> asked { "$458001" };
    // Polls go on; they give the identification its chance to come again.
    QVERIFY(peer.waitPolls(20));
    QCOMPARE(peer.lineTexts(), asked);
    // Not tried either: the gate would refuse it.
    QCOMPARE(refusedLines.count(), 0);

    const command::TCommand line = controller.send(QStringLiteral("G0 X10"));
    QVERIFY(!line->isSent());
    QVERIFY(peer.waitPolls(5));
    QCOMPARE(peer.lineTexts(), asked);
    QCOMPARE(peer.realtimeBytes().count('\x18'), 2);
    QCOMPARE(refused.count(), 1);
    QCOMPARE(failed.count(), 0);
    QVERIFY(!controller.session());
    QCOMPARE(controller.linesRefusedReason(), reason);
}

void TestConnectionLife::eachLinkShowsItsFramingAnew_data()
{
    QTest::addColumn<bool>("boardFirst");
    QTest::addColumn<bool>("newSettings");
    QTest::newRow("board, then plain GRBL by new settings") << true << true;
    QTest::newRow("plain GRBL, then a board by new settings") << false << true;
    QTest::newRow("board, then plain GRBL on the link made anew") << true << false;
}

// The next link may lead to another controller. Framed lines would reach
// plain GRBL as "G0X10017", and a board met after plain GRBL would never be
// identified.
void TestConnectionLife::eachLinkShowsItsFramingAnew()
{
    QFETCH(bool, boardFirst);
    QFETCH(bool, newSettings);
    Controller controller;
    controller.setStatusPollInterval(10);
    const auto *queue = dynamic_cast<SendQueue *>(controller.sendQueue.object());
    QSignalSpy sessions(&controller, &Controller::newSession);
    QSignalSpy refused(&controller, &Controller::framingRefused);
    const auto shown = [&](bool board) {
        return board ? sessions.wait(support::waitBoundMs) : refused.wait(support::waitBoundMs);
    };
    FarEnd first;
    first.become(boardFirst);
    const quint16 firstPort = first.peer.listenTcp();
    controller.setTcpConnection(QStringLiteral("127.0.0.1"), firstPort);
    QVERIFY2(shown(boardFirst), boardFirst ? "no session" : "no refusal of the framing");

    // Nobody listens at first, so that the last link's framing is seen gone
    // before another link opens.
    FarEnd other;
    FarEnd &next = newSettings ? other : first;
    quint16 nextPort = firstPort;
    QSignalSpy notOpened(controller.connection.object(), &connection::Connection::openError);
    if (newSettings) {
        nextPort = other.peer.listenTcp();
        other.peer.stopListening();
        controller.setTcpConnection(QStringLiteral("127.0.0.1"), nextPort);
    } else {
        first.peer.stopListening();
        first.peer.dropConnection();
    }
    QVERIFY(notOpened.wait(support::waitBoundMs));
    QCOMPARE(framingName(queue->framing()), QStringLiteral("not shown"));

    next.become(!boardFirst);
    next.peer.clearReceived();
    QCOMPARE(next.peer.listenTcp(nextPort, nextPort), nextPort);
    QVERIFY2(shown(!boardFirst),
        boardFirst ? "plain GRBL after the board: no refusal of the framing"
                   : "the board after plain GRBL: no session");
    if (!boardFirst) {
        QCOMPARE(next.peer.lineTexts(), startOfLife());
        QVERIFY(controller.takesLines());
        return;
    }
    const command::TCommand line = controller.send(QStringLiteral("G0 X10"));
    QVERIFY(!line->isSent());
    QVERIFY(next.peer.waitPolls(5));
    // The serial-number query alone, and its frame the one frame.
    const QList<QByteArray> lines = next.peer.lineTexts();
    QCOMPARE(lines.size(), 1);
    QVERIFY2(lines.first().startsWith("$458"), lines.first().constData());
    QCOMPARE(next.peer.received().count('\xC0'), 2);
}

void TestConnectionLife::settingsWithoutSequenceNumbersAreAFailedRead()
{
    support::MessageLog log;
    Station station(false, { 1000, 2000, 5 });
    station.board.unframed.insert("$$");
    QSignalSpy sessions(&station.controller, &Controller::newSession);
    QSignalSpy configChanges(station.controller.config.object(), &config::Config::changed);
    QVERIFY(sessions.wait(support::waitBoundMs));
    QTRY_VERIFY(!station.controller.isReadingConfig());
    // Each "ok" alone is a failed attempt: four reads, then no configuration.
    QCOMPARE(station.writtenLines(),
        QList<QByteArray>({ "$458", "$459", "$I", "$$", "$$", "$$", "$$" }));
    // The lines themselves are reported by the reply chain as unhandled.
    QCOMPARE(log.warnings().filter(QStringLiteral("[config_prog]")),
        QStringList({ QStringLiteral(
            "[config_prog] \"$$\" was answered without a setting; reading again") }));
    QVERIFY(!log.messages().join(QLatin1Char('\n')).contains(QLatin1String("successfully")));
    // Nothing was read, so nothing was merged.
    QCOMPARE(configChanges.count(), 0);
}

void TestConnectionLife::spontaneousBannerIsHandledOnce()
{
    ControllerLink link;
    QVERIFY(link.open());
    link.board.attach(link.peer);
    QSignalSpy reseting(&link.controller, &Controller::reseting);
    // A moving machine holds the identification back, so nothing is sent
    // between the banners.
    link.state = "Run";
    link.peer.sendRaw(link.board.banner + "\r\n" + link.board.banner + "\r\n");
    QVERIFY(reseting.wait(support::waitBoundMs));
    link.peer.sendLine(link.board.banner);
    link.state = "Idle";
    QVERIFY(link.sessions.wait(support::waitBoundMs));
    QCOMPARE(reseting.count(), 1);
    QCOMPARE(reseting.at(0).at(0).toBool(), true);
    QCOMPARE(link.peer.realtimeBytes().count('\x18'), 0);
    QCOMPARE(link.writtenLines(), startOfLife());
}

void TestConnectionLife::abortStandsDownWhenTheLinkEnds_data()
{
    QTest::addColumn<QString>("end");
    QTest::newRow("peer drops the socket") << "drop";
    QTest::newRow("station resets") << "reset";
    QTest::newRow("controller resets by itself") << "banner";
}

// An ordinary abort waits the stop delay before its stop byte and restore
// lines; a link that ends meanwhile must leave the next one alone.
void TestConnectionLife::abortStandsDownWhenTheLinkEnds()
{
    QFETCH(QString, end);
    ControllerLink link;
    link.state = "Run";
    QVERIFY(link.open());
    link.peer.setAutoOk(false);
    link.controller.coordinateSystem->setCurrentName(QStringLiteral("G55"));

    QStringList program;
    for (int i = 0; i < 100; ++i)
        program.append(QStringLiteral("G1X%1").arg(i));
    auto executor = SharedPtrDelayedDelete::makeShared<StringExecutor>();
    executor->feedFromList(program);
    executor->setAborter(new ExecutorAborter({ QStringLiteral("G0 Z10") }));
    QSignalSpy done(executor->signals(), &ExecutableSignals::done);
    QSignalSpy destroyed(executor.data(), &QObject::destroyed);
    executor->start(link.context());
    QTRY_VERIFY(link.peer.lines().size() > 3);
    executor->abort(false);
    executor.reset();
    QTRY_VERIFY(link.peer.realtimeBytes().contains('!'));

    link.board.attach(link.peer);
    link.peer.clearReceived();
    link.state = "Idle";
    QSignalSpy sessionGone(link.controller.session(), &QObject::destroyed);
    if (end == QLatin1String("drop")) {
        QSignalSpy closed(link.controller.connection.object(), &connection::Connection::closed);
        link.peer.dropConnection();
        QVERIFY(closed.wait(support::waitBoundMs));
        QVERIFY(link.queue()->isBlocked());
        QVERIFY(!link.controller.session());
    } else if (end == QLatin1String("reset")) {
        link.controller.reset();
    } else {
        link.peer.sendLine(link.board.banner);
    }

    QVERIFY(sessionGone.count() == 1 || sessionGone.wait(support::waitBoundMs));
    QVERIFY(link.sessions.wait(support::waitBoundMs));
    QVERIFY(done.count() == 1 || done.wait(support::waitBoundMs));
    QVERIFY(destroyed.count() == 1 || destroyed.wait(support::waitBoundMs));
    QVERIFY(!link.peer.realtimeBytes().contains('\x19'));
    QCOMPARE(link.writtenLines(), startOfLife());
    QVERIFY(!link.queue()->isBlocked());
}

void TestConnectionLife::replacedSettingsEndTheSession()
{
    ControllerLink link;
    QVERIFY(link.open());
    QVERIFY(link.controller.isOnlineWithValidStatus());
    support::FakeController other;
    link.board.attach(other);
    QObject::connect(&other, &support::FakeController::realtimeReceived, &other, [&](char b) {
        if (b == '?')
            other.sendLine("<Idle|MPos:0.000,0.000,0.000>");
    });
    QSignalSpy reseting(&link.controller, &Controller::reseting);
    QSignalSpy sessionGone(link.controller.session(), &QObject::destroyed);

    link.controller.setTcpConnection(QStringLiteral("127.0.0.1"), other.listenTcp());
    // Down before the new link opens.
    QVERIFY(sessionGone.wait(support::waitBoundMs));
    QCOMPARE(reseting.count(), 0);
    QVERIFY(link.queue()->isBlocked());
    QVERIFY(!link.controller.status->isValid());
    QVERIFY(!link.controller.info->isValid());

    QVERIFY(link.sessions.wait(support::waitBoundMs));
    QCOMPARE(reseting.count(), 1);
}

void TestConnectionLife::localChangesAreWrittenBack()
{
    ControllerLink link;
    QVERIFY(link.open());
    // A "$G" that the board leaves unanswered for now.
    link.peer.setResponder([&link](const Line &line) {
        if (line.text != "$G" && !link.board.answer(link.peer, line))
            link.peer.reply(line, "ok");
    });
    const command::TCommand parserRead = link.controller.readParserState();
    QTRY_VERIFY(parserRead->isSent());

    link.controller.config->setToolMode(Tool::Laser);
    QTRY_COMPARE(link.writtenLines(), QList<QByteArray>({ "$G", "$32=1" }));
    // Key 32 changes what "$G" reports: the pending read is dropped.
    QVERIFY(!link.queue()->sentCommands().contains(parserRead));

    // The board's own value arrives by a read and goes nowhere.
    link.board.answers.insert("$$", { "$32=2", "ok" });
    QSignalSpy fetched(&link.controller, &Controller::readingConfigChanged);
    link.controller.fetchConfig({}, nullptr);
    QTRY_COMPARE(fetched.count(), 2);
    QCOMPARE(link.controller.config->toolMode(), Tool::Lathe);
    QCOMPARE(link.writtenLines(), QList<QByteArray>({ "$G", "$32=1", "$$" }));
}

void TestConnectionLife::refusedChangeIsReadAgain()
{
    ControllerLink link;
    QVERIFY(link.open());
    link.board.answers.insert("$$", { "$32=0", "ok" });
    link.peer.setResponder([&link](const Line &line) {
        if (line.text.startsWith("$32="))
            link.peer.reply(line, "error:3");
        else if (!link.board.answer(link.peer, line))
            link.peer.reply(line, "ok");
    });
    QSignalSpy reading(&link.controller, &Controller::readingConfigChanged);

    link.controller.config->setToolMode(Tool::Laser);
    QVERIFY(reading.wait(support::waitBoundMs));
    QTRY_COMPARE(reading.count(), 2);
    QCOMPARE(link.writtenLines(), QList<QByteArray>({ "$32=1", "$$" }));
    QCOMPARE(link.controller.config->toolMode(), Tool::Milling);
}

void TestConnectionLife::fetchWhileReadingGetsAReadOfItsOwn()
{
    ControllerLink link;
    QVERIFY(link.open());
    // Each read finds another value.
    int reads = 0;
    link.peer.setResponder([&](const Line &line) {
        if (line.text == "$$")
            link.peer.reply(line, "$1=" + QByteArray::number(++reads * 11));
        link.peer.reply(line, "ok");
    });
    int firstResult = -1;
    int secondResult = -1;
    QObject receiver;
    link.controller.fetchConfig(
        [&](config::Config *config) { firstResult = config ? config->value<int>(1) : 0; },
        &receiver);
    QVERIFY(link.controller.isReadingConfig());
    link.controller.fetchConfig(
        [&](config::Config *config) { secondResult = config ? config->value<int>(1) : 0; },
        &receiver);
    QTRY_VERIFY(secondResult >= 0);
    QCOMPARE(firstResult, 11);
    QCOMPARE(secondResult, 22);
    QCOMPARE(link.writtenLines(), QList<QByteArray>({ "$$", "$$" }));
    QTRY_VERIFY(!link.controller.isReadingConfig());

    // Until identified, a fetch is answered at once with nothing.
    link.peer.setResetBanner({});
    link.controller.reset();
    bool answered = false;
    link.controller.fetchConfig(
        [&](config::Config *config) { answered = config == nullptr; }, &receiver);
    QVERIFY(answered);
}

QTEST_MAIN(TestConnectionLife)
#include "tst_connectionlife.moc"
