#include "controller/realtimebytes.h"
#include "machine/jogcontroller.h"
#include "machine/jogdelegate.h"
#include "machine/jogvector.h"

#include "support/controllerlink.h"
#include "support/grblplanner.h"
#include "support/messagelog.h"
#include "support/stubmainexecutor.h"
#include "support/waitbound.h"
#include "util/ikeypress.h"

#include <QRegularExpression>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

#include <algorithm>
#include <functional>
#include <numeric>

using controller::AxisId;
using support::ControllerLink;
using Line = support::FakeController::Line;
using JogCall = std::function<void(JogController &)>;

Q_DECLARE_METATYPE(JogCall)

namespace {

const QRegularExpression &jogLinePattern()
{
    static const QRegularExpression pattern(QStringLiteral("^\\$J="));
    return pattern;
}

struct FixedDelegate : JogDelegate
{
    explicit FixedDelegate(JogType type)
        : type(type)
    { }
    JogType jogType() const override { return type; }
    JogType type;
};

// A jog controller on a controller linked to the fake, whose X, Y and Z run
// at 5000 at most.
struct JogLink
{
    support::StubMainExecutor executor;
    ControllerLink link;
    JogController *jog = nullptr;
    // Jog lines the station sent, in order, and the answers they got.
    QStringList jogLinesSent;
    QStringList jogAnswers;
    // When used, the fake plans jog lines as a GRBL board does.
    std::unique_ptr<support::GrblPlanner> planner;

    explicit JogLink(const QByteArray &xMaxRate = "5000.000")
    {
        link.board.answers.insert(
            "$$", { "$110=" + xMaxRate, "$111=5000.000", "$112=5000.000", "$113=3600.000", "ok" });
    }

    bool open()
    {
        if (!link.open())
            return false;
        // As the station does at each session start: lines of millimetre
        // values need the controller's units.
        const controller::command::TCommand read = link.controller.readParserState();
        if (!QTest::qWaitFor([&read] { return read->isOk(); }, support::waitBoundMs))
            return false;
        link.peer.clearReceived();
        jog = new JogController(&link.controller, &executor);
        QObject::connect(link.queue()->events(), &controller::QueueEvents::commandSent,
            [this](const controller::command::TCommand &command) {
                if (command->context() != jog->jogContext())
                    return;
                jogLinesSent << command->text();
                QObject::connect(command.data(), &controller::command::Command::receivedResponse,
                    jog, [this](const controller::command::TCommand &answered) {
                        jogAnswers << answered->responseText();
                    });
            });
        return true;
    }

    // The machine is reported idle all the same, unless the planner's
    // reports are asked for.
    void usePlanner(const QVector<double> &accelerations = {})
    {
        planner = std::make_unique<support::GrblPlanner>(
            &link.peer, QVector<double> { 5000, 5000, 5000, 3600, 0, 0 },
            [this](const Line &line) { link.peer.reply(line, "ok"); }, accelerations);
    }
    void reportPlanner()
    {
        link.statusReport = [this] { return planner->statusReport(); };
    }

    ~JogLink()
    {
        link.statusReport = nullptr;
        link.peer.setResponder(nullptr);
    }

    // Sends a line after whatever the station wrote so far and waits for its
    // answer, which follows every answer the fake owed before it.
    bool flush()
    {
        const controller::command::TCommand marker = link.controller.send("G4P0");
        QSignalSpy answered(marker.data(), &controller::command::Command::receivedResponse);
        return answered.wait(support::waitBoundMs);
    }

    // Writes a cycle start, which the fake ignores, and waits for it: every
    // byte written before it has arrived then.
    bool writtenSoFarArrived()
    {
        const int markers = link.peer.realtimeBytes().count(marker);
        link.controller.connection->writeRealtime(marker);
        return QTest::qWaitFor([&] { return link.peer.realtimeBytes().count(marker) > markers; },
            support::waitBoundMs);
    }

    static QByteArray withoutPollsAndMarkers(QByteArray bytes)
    {
        bytes.replace('?', QByteArray());
        bytes.replace(marker, QByteArray());
        return bytes;
    }

    static constexpr char marker = '~';

    QStringList linesReceived() const
    {
        QStringList texts;
        for (const QByteArray &text : link.writtenLines())
            texts << QString::fromLatin1(text);
        return texts;
    }

    QStringList jogLinesReceived() const { return linesReceived().filter(jogLinePattern()); }

    // What reached the fake outside of lines and polls.
    QByteArray bytesBesidePolls() const
    {
        return withoutPollsAndMarkers(link.peer.realtimeBytes());
    }
};

QString stepLine(const char *axis, double step, int feed)
{
    return QStringLiteral("$J=G21G91%1%2F%3").arg(axis).arg(step, 0, 'f', 4).arg(feed);
}

} // namespace

class TestJogController : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void linesOfOneCall_data();
    void linesOfOneCall();
    void continuousJogStreamsOneLineAtATime();
    void executionStartEndsTheJog();
    void errorReplyEndsTheChain();
    void lineAnsweredAfterTheCancelIsCancelledAgain();
    void releaseCancelsAfterTheLastAnswer();
    void piecesFollowTheFeedNotTheRampingRate();
    void replyTimeSizesTheStep_data();
    void replyTimeSizesTheStep();
    void jogThatMovesNothingSendsNothing_data();
    void jogThatMovesNothingSendsNothing();
    void moveOnHold_data();
    void moveOnHold();
    void stop_data();
    void stop();
};

void TestJogController::linesOfOneCall_data()
{
    QTest::addColumn<JogCall>("call");
    QTest::addColumn<QStringList>("lines");

    // Going to a zero is a fast move: at the axis' maximum rate, or at its jog
    // feed while the rate is not known.
    QTest::newRow("work zero") << JogCall([](JogController &j) { j.goToWorkZero(AxisId::X); })
                               << QStringList { "$J=G21G90X0F5000" };
    QTest::newRow("machine zero") << JogCall([](JogController &j) { j.goToMachineZero(AxisId::A); })
                                  << QStringList { "$J=G21G90G53A0F3600" };
    QTest::newRow("machine zero, rate not known") << JogCall([](JogController &j) {
        j.setFeeds({ 0, 0, 0, 0, 0, 700 });
        j.goToMachineZero(AxisId::C);
    }) << QStringList { "$J=G21G90G53C0F700" };
    QTest::newRow("work zero, no feed known")
        << JogCall([](JogController &j) { j.goToWorkZero(AxisId::B); }) << QStringList {};
    QTest::newRow("calibration rotary backward")
        << JogCall([](JogController &j) { j.calibrationJog(false, 720, AxisId::A, 90); })
        << QStringList { "$J=G21G91A-90F720" };
    QTest::newRow("calibration linear forward")
        << JogCall([](JogController &j) { j.calibrationJog(true, 500, AxisId::X, 100); })
        << QStringList { "$J=G21G91X100Y0Z0F500" };
    QTest::newRow("calibration tiny distance")
        << JogCall([](JogController &j) { j.calibrationJog(true, 500, AxisId::Y, 0.00005); })
        << QStringList { "$J=G21G91X0Y0.00005Z0F500" };
    const QStringList around { "$J=G21G90X0Y0F3000", "$J=G21G90X0Y100F3000",
        "$J=G21G90X200Y100F3000", "$J=G21G90X200Y0F3000", "$J=G21G90X0Y0F3000" };
    QTest::newRow("around") << JogCall([](JogController &j) {
        j.jogAround({ 0, 0, 0 }, { 200, 100, 0 }, 3000, false);
    }) << around;
    QTest::newRow("around from a safe position") << JogCall([](JogController &j) {
        j.setSafePositionCommands({ "G21G90", "G53G0Z0" });
        j.jogAround({ 0, 0, 0 }, { 200, 100, 0 }, 3000, true);
    }) << QStringList { "G21G90", "G53G0Z0" } + around;
    QTest::newRow("around, six digits and no exponent")
        << JogCall([](JogController &j) {
               j.jogAround({ 123.4567, 0.00005, 0 }, { 200, 100, 0 }, 3000, false);
           })
        << QStringList { "$J=G21G90X123.457Y0.00005F3000", "$J=G21G90X123.457Y100F3000",
               "$J=G21G90X200Y100F3000", "$J=G21G90X200Y0.00005F3000",
               "$J=G21G90X123.457Y0.00005F3000" };
    QTest::newRow("step alone") << JogCall([](JogController &j) {
        j.stepJog(AxisId::Z, -0.1, 500);
    }) << QStringList { "$J=G21G91Z-0.1000F500" };
}

void TestJogController::linesOfOneCall()
{
    QFETCH(JogCall, call);
    QFETCH(QStringList, lines);

    JogLink j;
    QVERIFY(j.open());
    // It refuses a jog without a feed, as a GRBL board does.
    j.usePlanner();
    call(*j.jog);
    QVERIFY(j.flush());

    QCOMPARE(j.linesReceived(), lines + QStringList { "G4P0" });
    QCOMPARE(j.jogLinesSent, lines.filter(jogLinePattern()));
    QStringList accepted;
    for (int i = 0; i < j.jogLinesSent.size(); ++i)
        accepted << QStringLiteral("ok");
    QCOMPARE(j.jogAnswers, accepted);
    QCOMPARE(j.bytesBesidePolls(), QByteArray());
}

void TestJogController::continuousJogStreamsOneLineAtATime()
{
    JogLink j;
    QVERIFY(j.open());
    int unanswered = 0;
    int mostUnanswered = 0;
    j.link.peer.setResponder([&](const Line &line) {
        if (!line.text.startsWith("$J=")) {
            QTimer::singleShot(100, &j.link.peer, [&j, line] { j.link.peer.reply(line, "ok"); });
            return;
        }
        mostUnanswered = std::max(mostUnanswered, ++unanswered);
        QTimer::singleShot(100, &j.link.peer, [&, line] {
            --unanswered;
            j.link.peer.reply(line, "ok");
        });
    });
    j.jog->setSteps({});
    j.jog->setFeeds({ 600, 600, 600, 600, 600, 600 });

    j.jog->startJog(true, jogdirection::xPlus);
    QTRY_VERIFY_WITH_TIMEOUT(j.jogLinesReceived().size() >= 3, support::waitBoundMs);
    // The second direction comes from a hot key.
    IKeyPress yKey;
    j.jog->bindYPlus(&yKey);
    Q_EMIT yKey.pressed();
    const QRegularExpression bothAxes(
        QStringLiteral("^\\$J=G21G91X(\\d+\\.\\d{4})Y(\\d+\\.\\d{4})F600$"));
    QTRY_VERIFY_WITH_TIMEOUT(j.jogLinesReceived().last().contains(bothAxes), support::waitBoundMs);
    const QRegularExpressionMatch match = bothAxes.match(j.jogLinesReceived().last());
    QCOMPARE(match.captured(1), match.captured(2));
    j.jog->endJog(true, jogdirection::xPlus);
    QTRY_VERIFY_WITH_TIMEOUT(
        j.jogLinesReceived().last().startsWith("$J=G21G91Y"), support::waitBoundMs);
    QVERIFY(j.writtenSoFarArrived());
    QCOMPARE(j.bytesBesidePolls(), QByteArray());
    Q_EMIT yKey.released();
    const int sent = j.jogLinesSent.size();
    QVERIFY(j.flush());
    // The cancel goes with the last jog line's answer; the fake may answer
    // the flush before it reads the byte.
    QVERIFY(j.writtenSoFarArrived());

    QCOMPARE(j.jogLinesReceived().first(), QStringLiteral("$J=G21G91X0.5000F600"));
    QCOMPARE(j.jogLinesReceived().size(), sent);
    QCOMPARE(j.jogLinesSent.size(), sent);
    QCOMPARE(mostUnanswered, 1);
    QCOMPARE(j.bytesBesidePolls(), QByteArray("\x85"));
    QVERIFY(!j.jog->isJogging());

    // The reply time is forgotten with the cancel: the next jog starts short.
    j.jog->startJog(true, jogdirection::xPlus);
    QTRY_COMPARE_WITH_TIMEOUT(j.jogLinesReceived().size(), sent + 1, support::waitBoundMs);
    QCOMPARE(j.jogLinesReceived().last(), QStringLiteral("$J=G21G91X0.5000F600"));
    j.jog->endJog(true, jogdirection::xPlus);
}

void TestJogController::executionStartEndsTheJog()
{
    JogLink j;
    QVERIFY(j.open());
    j.link.peer.setReplyDelay(20);

    j.jog->continuousJogStart(AxisId::X, 600);
    QTRY_VERIFY_WITH_TIMEOUT(j.jogLinesReceived().size() >= 2, support::waitBoundMs);
    j.executor.executing = true;
    Q_EMIT j.executor.events()->executionStarted(nullptr);
    const int sent = j.jogLinesSent.size();
    QVERIFY(j.flush());
    // The key's release comes after the run started.
    j.jog->continuousJogStop(AxisId::X, 600);
    QVERIFY(j.writtenSoFarArrived());

    QCOMPARE(j.jogLinesReceived().size(), sent);
    QCOMPARE(j.bytesBesidePolls(), QByteArray());
}

void TestJogController::errorReplyEndsTheChain()
{
    JogLink j;
    QVERIFY(j.open());
    int jogLines = 0;
    j.link.peer.setResponder([&](const Line &line) {
        const bool refused = line.text.startsWith("$J=") && ++jogLines == 2;
        j.link.peer.reply(line, refused ? "error:15" : "ok");
    });
    j.link.peer.setReplyDelay(20);

    j.jog->continuousJogStart(AxisId::X, 600);
    QTRY_COMPARE_WITH_TIMEOUT(jogLines, 2, support::waitBoundMs);
    QVERIFY(j.flush());
    QCOMPARE(j.jogLinesReceived().size(), 2);
    QCOMPARE(j.bytesBesidePolls(), QByteArray());

    j.jog->continuousJogStop(AxisId::X, 600);
    QVERIFY(j.writtenSoFarArrived());
    QCOMPARE(j.bytesBesidePolls(), QByteArray("\x85"));
    QCOMPARE(j.jogLinesReceived().size(), 2);
}

// A line the controller answers after the cancel was planned after it: it
// runs unless a second cancel follows its answer.
void TestJogController::lineAnsweredAfterTheCancelIsCancelledAgain()
{
    JogLink j;
    QVERIFY(j.open());
    QList<Line> held;
    j.link.peer.setResponder([&](const Line &line) {
        if (line.text.startsWith("$J="))
            held << line;
        else
            j.link.peer.reply(line, "ok");
    });
    // The jog lines the fake had answered when each cancel came.
    int answered = 0;
    QList<int> answeredAtCancel;
    QObject::connect(
        &j.link.peer, &support::FakeController::realtimeReceived, &j.link.peer, [&](char byte) {
            if (byte == controller::realtime::jogCancel)
                answeredAtCancel << answered;
        });

    j.jog->continuousJogStart(AxisId::X, 600);
    QTRY_COMPARE_WITH_TIMEOUT(held.size(), 1, support::waitBoundMs);
    j.jog->cancelJogs();
    QTRY_COMPARE_WITH_TIMEOUT(answeredAtCancel, QList<int> { 0 }, support::waitBoundMs);
    j.link.peer.reply(held.takeFirst(), "ok");
    ++answered;
    QTRY_COMPARE_WITH_TIMEOUT(answeredAtCancel, (QList<int> { 0, 1 }), support::waitBoundMs);
    QVERIFY(j.flush());
    QCOMPARE(j.bytesBesidePolls(), QByteArray("\x85\x85"));
    QCOMPARE(j.jogLinesReceived().size(), 1);
}

// The release's cancel waits for the answer of the line on its way: a line
// the controller reads after the cancel would run as a jog of its own.
void TestJogController::releaseCancelsAfterTheLastAnswer()
{
    JogLink j;
    QVERIFY(j.open());
    j.usePlanner();
    // A machine ten times slower than the clock: the pieces, each as long as
    // an answer takes, pile up in its planner until a line waits for room,
    // however long the answers take on a busy machine.
    j.planner->setTimeScale(0.1);
    j.link.peer.setReplyDelay(30);
    // Jog lines received, and planned, when each cancel came.
    QList<QPair<int, int>> atCancel;
    QObject::connect(
        &j.link.peer, &support::FakeController::realtimeReceived, &j.link.peer, [&](char byte) {
            if (byte == controller::realtime::jogCancel)
                atCancel << qMakePair(j.jogLinesReceived().size(), j.planner->plannedCount());
        });

    j.jog->continuousJogStart(AxisId::X, 600);
    QTRY_VERIFY_WITH_TIMEOUT(j.jogLinesReceived().size() >= 2, support::waitBoundMs);
    // Released while a line is unanswered.
    QTRY_VERIFY_WITH_TIMEOUT(
        j.planner->plannedCount() < j.jogLinesReceived().size(), support::waitBoundMs);
    j.jog->continuousJogStop(AxisId::X, 600);
    QTRY_COMPARE_WITH_TIMEOUT(atCancel.size(), 1, support::waitBoundMs);
    QVERIFY(j.flush());

    QCOMPARE(atCancel.size(), 1);
    QCOMPARE(atCancel.first().first, j.jogLinesReceived().size());
    QCOMPARE(atCancel.first().second, j.jogLinesReceived().size());
    QCOMPARE(j.planner->plannedAfterLastCancel(), 0);
    QCOMPARE(j.planner->jogLinesAfterLastCancel(), 0);
}

// While the machine ramps up it reports a low rate; the pieces are those of
// the rate asked all the same, or it never gets the path to speed up on.
void TestJogController::piecesFollowTheFeedNotTheRampingRate()
{
    JogLink j;
    QVERIFY(j.open());
    // A machine that has run every piece answered, at 60 mm/min for now.
    const QRegularExpression piece(QStringLiteral("^\\$J=G21G91X(\\d+\\.\\d+)F600$"));
    QList<double> pieces;
    j.link.peer.setResponder([&](const Line &line) {
        const QRegularExpressionMatch match = piece.match(QString::fromLatin1(line.text));
        if (match.hasMatch())
            pieces << match.captured(1).toDouble();
        j.link.peer.reply(line, "ok");
    });
    j.link.statusReport = [&pieces]() -> QByteArray {
        const double x = std::accumulate(pieces.begin(), pieces.end(), 0.0);
        return "<Jog|MPos:" + QByteArray::number(x, 'f', 3) + ",0.000,0.000|FS:60,0>";
    };

    j.jog->continuousJogStart(AxisId::X, 600);
    QTRY_VERIFY_WITH_TIMEOUT(pieces.size() >= 4, support::waitBoundMs);
    j.jog->continuousJogStop(AxisId::X, 600);
    QVERIFY(j.flush());

    QCOMPARE(pieces.size(), j.jogLinesReceived().size());
    const double shortest = 600.0 / 60 * JogVector::pieceSeconds;
    for (const double length : pieces)
        QVERIFY2(length >= shortest - 1e-4, qPrintable(QString::number(length)));
}

void TestJogController::replyTimeSizesTheStep_data()
{
    QTest::addColumn<int>("replyDelay");
    QTest::addColumn<QString>("nominalLine");

    // A piece lasts 50 ms at the jog's rate, or the reply time when that
    // is longer.
    QTest::newRow("50 ms") << 10 << stepLine("X", 0.5, 600);
    QTest::newRow("the reply time") << 100 << stepLine("X", 1, 600);
    QTest::newRow("a long reply time") << 1000 << stepLine("X", 10, 600);
}

void TestJogController::replyTimeSizesTheStep()
{
    QFETCH(int, replyDelay);
    QFETCH(QString, nominalLine);

    JogLink j;
    QVERIFY(j.open());
    j.link.peer.setReplyDelay(replyDelay);
    // The reply time the second line was sized with.
    qint64 measured = -1;
    QObject::connect(j.link.queue()->events(), &controller::QueueEvents::commandSent,
        [&](const controller::command::TCommand &) {
            if (j.jogLinesSent.size() == 2 && measured < 0)
                measured = j.jog->linearVector()->rtt();
        });

    j.jog->continuousJogStart(AxisId::X, 600);
    QTRY_VERIFY_WITH_TIMEOUT(j.jogLinesReceived().size() >= 2, support::waitBoundMs);
    j.jog->continuousJogStop(AxisId::X, 600);

    QVERIFY2(measured >= replyDelay, qPrintable(QString::number(measured)));
    const double seconds = std::max(double(measured) / 1000, 0.05);
    QCOMPARE(j.jogLinesReceived().at(1), stepLine("X", 600.0 / 60 * seconds, 600));
    // A slow machine may measure a little more than the delay.
    if (stepLine("X", 600.0 / 60 * seconds, 600) != nominalLine)
        QVERIFY2(measured > replyDelay, "only a longer reply time may change the step");
    else
        QCOMPARE(j.jogLinesReceived().at(1), nominalLine);
}

void TestJogController::jogThatMovesNothingSendsNothing_data()
{
    QTest::addColumn<QByteArray>("xMaxRate");
    QTest::addColumn<int>("jogType");
    QTest::addColumn<double>("feed");

    QTest::newRow("feed 0") << QByteArray("5000.000") << int(JogDelegate::NORMAL) << 0.0;
    QTest::newRow("feed that rounds to 0")
        << QByteArray("5000.000") << int(JogDelegate::NORMAL) << 0.4;
    QTest::newRow("max rate 0") << QByteArray("0.000") << int(JogDelegate::FAST) << 600.0;
    QTest::newRow("max rate 0, normal") << QByteArray("0.000") << int(JogDelegate::NORMAL) << 600.0;
}

void TestJogController::jogThatMovesNothingSendsNothing()
{
    QFETCH(QByteArray, xMaxRate);
    QFETCH(int, jogType);
    QFETCH(double, feed);

    JogLink j(xMaxRate);
    QVERIFY(j.open());
    j.jog->setDelegate(new FixedDelegate(JogDelegate::JogType(jogType)));
    j.jog->setSteps({});
    j.jog->setFeeds({ feed, feed, feed, feed, feed, feed });
    support::MessageLog log;

    j.jog->startJog(true, jogdirection::xPlus);
    QVERIFY(!j.jog->isJogging());
    j.jog->endJog(true, jogdirection::xPlus);
    j.jog->continuousJogStart(AxisId::X, 0);
    j.jog->continuousJogStop(AxisId::X, 0);
    QVERIFY(j.flush());

    QCOMPARE(j.linesReceived(), QStringList { "G4P0" });
    QCOMPARE(j.bytesBesidePolls(), QByteArray());
    QCOMPARE(log.messages().filter("[jog]").filter("not sent").size(), 2);
}

void TestJogController::moveOnHold_data()
{
    QTest::addColumn<bool>("linear");
    QTest::addColumn<Vector3D>("direction");
    QTest::addColumn<double>("step");
    QTest::addColumn<QByteArray>("bytes");

    QTest::newRow("-Y by 0.1") << true << jogdirection::yMinus << 0.1 << QByteArray("\xDB");
    QTest::newRow("+Z by 1") << true << jogdirection::zPlus << 1.0 << QByteArray("\xA5");
    QTest::newRow("-X by 0.01") << true << jogdirection::xMinus << 0.01 << QByteArray("\xD6");
    QTest::newRow("step not in the table") << true << jogdirection::yMinus << 0.5 << QByteArray();
    QTest::newRow("diagonal") << true << Vector3D(1, 1, 0) << 0.1 << QByteArray();
    QTest::newRow("rotary") << false << jogdirection::xPlus << 0.1 << QByteArray();
}

void TestJogController::moveOnHold()
{
    QFETCH(bool, linear);
    QFETCH(Vector3D, direction);
    QFETCH(double, step);
    QFETCH(QByteArray, bytes);

    JogLink j;
    QVERIFY(j.open());
    j.executor.executing = true;
    j.executor.paused = true;
    j.jog->setMoveOnHoldStep(step);
    const int before = j.link.peer.received().size();

    j.jog->startJog(linear, direction);
    QVERIFY(j.writtenSoFarArrived());

    QCOMPARE(JogLink::withoutPollsAndMarkers(j.link.peer.received().mid(before)), bytes);
    QCOMPARE(j.link.queue()->queuedCount(nullptr) + j.link.queue()->sentCount(), 0);
}

void TestJogController::stop_data()
{
    QTest::addColumn<QByteArray>("state");
    // What the station sent before the key: "moves and jogs" (six moves and
    // two jog lines, none answered), "a move answered" (its answer came, and
    // no report since), or "nothing".
    QTest::addColumn<QString>("sent");
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<int>("commandsLeft");

    // A running machine is held first; the stop byte follows the stop delay.
    QTest::newRow("running") << QByteArray("Run") << "moves and jogs" << QByteArray("!\x19") << 0;
    QTest::newRow("jogging") << QByteArray("Jog") << "moves and jogs" << QByteArray("\x85") << 6;
    // Lines that may move the machine and that no report has shown: it may
    // be moving whatever the last report says.
    QTest::newRow("alarm, moves unanswered")
        << QByteArray("Alarm") << "moves and jogs" << QByteArray("!\x19") << 0;
    QTest::newRow("idle, a move answered and no report since")
        << QByteArray("Idle") << "a move answered" << QByteArray("!\x19") << 0;
    QTest::newRow("alarm, nothing sent") << QByteArray("Alarm") << "nothing" << QByteArray() << 0;
    // A completed hold keeps its motion: the stop byte goes at once.
    QTest::newRow("held") << QByteArray("Hold:0") << "nothing" << QByteArray("\x19") << 0;
}

// The stop key stops whatever may be moving: a jog with its cancel, anything
// else with the one stop.
void TestJogController::stop()
{
    QFETCH(QByteArray, state);
    QFETCH(QString, sent);
    QFETCH(QByteArray, bytes);
    QFETCH(int, commandsLeft);

    JogLink j;
    QVERIFY(j.open());
    if (sent == QLatin1String("moves and jogs")) {
        // Nothing is answered: lines stay sent, and those past the
        // controller's buffer wait.
        j.link.peer.setResponder([](const Line &) {});
        for (int i = 0; i < 6; ++i)
            j.link.controller.send(QStringLiteral("G1X100.000Y100.000F100%1").arg(i));
        j.jog->sendJogLines({ "G91X1F100", "G91X2F100" });
        QTRY_VERIFY_WITH_TIMEOUT(j.jog->isJogging(), support::waitBoundMs);
        QTRY_VERIFY_WITH_TIMEOUT(!j.link.writtenLines().isEmpty(), support::waitBoundMs);
        QVERIFY(j.link.queue()->queuedCount(nullptr) > 0);
    }
    QVERIFY(j.link.report(state));
    if (sent == QLatin1String("a move answered")) {
        // The reports stop short of the silence: the last one is from
        // before the move.
        j.link.reportsHeld = true;
        const controller::command::TCommand move = j.link.controller.send(QStringLiteral("G0X10"));
        QTRY_VERIFY_WITH_TIMEOUT(move->isOk(), support::waitBoundMs);
        QVERIFY(!j.link.status()->isSilent());
    }

    j.jog->stop();
    j.link.reportsHeld = false;
    QVERIFY(j.writtenSoFarArrived());

    QTRY_COMPARE_WITH_TIMEOUT(j.bytesBesidePolls(), bytes, support::waitBoundMs);
    const controller::ISendQueue *queue = j.link.queue();
    QCOMPARE(queue->queuedCount(nullptr) + queue->sentCount(), commandsLeft);
    QCOMPARE(queue->queuedCount(j.jog->jogContext().data()), 0);
}

QTEST_MAIN(TestJogController)
#include "tst_jogcontroller.moc"
