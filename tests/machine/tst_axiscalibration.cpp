/*
 * Runs an axis calibration against a fake board and checks the lines sent, the states passed
 * through and the computed setting. A dialog signal starts the calibration, which turns
 * calibration mode on, jogs forward, waits for the measured distance, jogs back, writes the new
 * value and turns the mode off. Progress depends on the status reports a test feeds in, so Jog and
 * Idle must be reported in that order after each jog. Other tests delete the dialog midway or let
 * the board report the mode unasked.
 */
#include "machine/axiscalibration.h"
#include "machine/jogcontroller.h"

#include "support/controllerlink.h"
#include "support/stubmainexecutor.h"
#include "support/waitbound.h"

#include <QElapsedTimer>
#include <QSignalSpy>
#include <QTest>

#include <memory>

using support::ControllerLink;
using Line = support::FakeController::Line;

// Stands for the calibration dialog: the object whose life the calibration
// follows.
class Dialog : public QObject
{
    Q_OBJECT
Q_SIGNALS:
    void start(const AxisCalibration::CalibrateData &data);
    void recalculate(const AxisCalibration::RecalculateData &data);
};

namespace {

// The calibration on a controller linked to the fake, jogging through a jog
// controller, started from a dialog.
struct CalibrationLink
{
    // Members are destroyed in reverse order, so the calibration goes before the dialog, the link
    // and the executor. Its connections are gone by the time the dialog is deleted at the end of a
    // test, which therefore triggers nothing more.
    support::StubMainExecutor executor;
    ControllerLink link;
    std::unique_ptr<Dialog> dialog = std::make_unique<Dialog>();
    AxisCalibration calibration;
    QList<int> states;

    // Must succeed before the other helpers are used, since it wires the dialog to the calibration
    // and begins recording states. Just the state entered is kept, as an int, so the lists compare
    // as plain numbers.
    bool open()
    {
        if (!link.open())
            return false;
        // "$$" is read again by the calibration.
        link.board.attach(link.peer);
        auto *jog = new JogController(&link.controller, &executor);
        calibration.setController(&link.controller);
        calibration.setJogController(jog);
        QObject::connect(dialog.get(), &Dialog::start, &calibration, &AxisCalibration::testStart);
        QObject::connect(
            dialog.get(), &Dialog::recalculate, &calibration, &AxisCalibration::startRecalculation);
        QObject::connect(&calibration, &AxisCalibration::stateChanged,
            [this](AxisCalibration::State, AxisCalibration::State current) { states << current; });
        return true;
    }

    QStringList lines() const
    {
        QStringList texts;
        for (const QByteArray &text : link.writtenLines())
            texts << QString::fromLatin1(text);
        return texts;
    }

    QByteArray bytesBesidePolls() const
    {
        QByteArray bytes = link.peer.realtimeBytes();
        // The number of status polls depends on timing, so they are removed; what stays are the
        // realtime bytes sent on purpose, such as a jog cancel.
        bytes.replace('?', QByteArray());
        return bytes;
    }

    // Sends a line after everything the station wrote so far and waits for
    // its answer, so every answer owed before it has been handled.
    bool flush()
    {
        // G4P0 is a dwell of zero length and moves nothing. It is still recorded as a written
        // line, so expected lists have to include one for each flush.
        const controller::command::TCommand marker = link.controller.send("G4P0");
        QSignalSpy answered(marker.data(), &controller::command::Command::receivedResponse);
        return answered.wait(support::waitBoundMs);
    }

    // The forward jog of 100 on X at 500 is out.
    bool started()
    {
        // The data gives axis, distance and feed, which reappear in the jog as X100 and F500; G21
        // and G91 make it millimetres and relative. Waiting for three lines and then comparing the
        // whole list also catches an extra or misplaced line.
        Q_EMIT dialog->start({ controller::AxisId::X, 100, 500 });
        return QTest::qWaitFor([this] { return lines().size() >= 3; }, support::waitBoundMs)
            && lines() == QStringList { "$$", "$M=1", "$J=G21G91X100Y0Z0F500" };
    }
};

} // namespace

class TestAxisCalibration : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void calibrationRun_data();
    void calibrationRun();
    void dialogGoesAway_data();
    void dialogGoesAway();
    void calibrationModeNobodyAskedFor_data();
    void calibrationModeNobodyAskedFor();
};

void TestAxisCalibration::calibrationRun_data()
{
    QTest::addColumn<double>("measured");
    QTest::addColumn<double>("oldValue");
    QTest::addColumn<QString>("valueLine");
    QTest::addColumn<double>("newValue");
    // How long the mode stays after the new value; 0 keeps the default second.
    QTest::addColumn<int>("finishDelay");

    // The new value is old value times distance over measured distance: 250 * 100 / 125 = 200.
    QTest::newRow("longer move") << 125.0 << 250.0 << "$100=200" << 200.0 << 0;
    // 80 * 100 / 99.2 = 80.64516..., kept in full by newValue() but written with six significant
    // digits.
    QTest::newRow("six digits") << 99.2 << 80.0 << "$100=80.6452" << 80.64516129032258 << 100;
    // The sign of the measurement is ignored, so the result equals that of the first row.
    QTest::newRow("negative measure") << -125.0 << 250.0 << "$100=200" << 200.0 << 100;
    // 0.5 * 100 / 1000000 = 0.00005, which must be written as a plain decimal and not as 5e-05.
    QTest::newRow("tiny value") << 1000000.0 << 0.5 << "$100=0.00005" << 0.00005 << 100;
    // Zero in either input gives no usable value: nothing is written to $100 and newValue() stays
    // 0.
    QTest::newRow("measured 0") << 0.0 << 250.0 << QString() << 0.0 << 100;
    QTest::newRow("no old value") << 125.0 << 0.0 << QString() << 0.0 << 100;
}

void TestAxisCalibration::calibrationRun()
{
    QFETCH(double, measured);
    QFETCH(double, oldValue);
    QFETCH(QString, valueLine);
    QFETCH(double, newValue);
    QFETCH(int, finishDelay);

    CalibrationLink c;
    QVERIFY(c.open());
    if (finishDelay > 0)
        c.calibration.setFinishDelay(finishDelay);
    const int expectedDelay = finishDelay > 0 ? finishDelay : 1000;
    // Started when the value line reaches the fake, so it measures how long the mode outlasts the
    // new value.
    QElapsedTimer sinceValue;
    QObject::connect(&c.link.peer, &support::FakeController::lineReceived, [&](const Line &line) {
        if (line.text.startsWith("$100="))
            sinceValue.start();
    });

    QVERIFY(c.started());
    // The end of a move is seen as Jog followed by Idle; the measurement is asked for only after
    // that.
    QVERIFY(c.link.report("Jog"));
    QVERIFY(c.link.report("Idle"));
    QTRY_COMPARE(c.calibration.state(), AxisCalibration::RECALCULATION_WAITING);
    // The old values are listed per axis with X first, and X is the axis that was started.
    Q_EMIT c.dialog->recalculate({ measured, { oldValue, 0, 0, 0, 0, 0 } });
    QTRY_COMPARE_WITH_TIMEOUT(c.lines().size(), 4, support::waitBoundMs);
    QCOMPARE(c.lines().last(), QStringLiteral("$J=G21G91X-100Y0Z0F500"));
    QVERIFY(c.link.report("Jog"));
    QVERIFY(c.link.report("Idle"));

    QStringList expected { "$$", "$M=1", "$J=G21G91X100Y0Z0F500", "$J=G21G91X-100Y0Z0F500" };
    // States 1 to 7 are common to both outcomes. State 8 comes in only when a value was written
    // and the mode is held for the delay; otherwise 7 goes straight to 0.
    QList<int> states { 1, 2, 3, 4, 5, 6, 7 };
    if (valueLine.isEmpty()) {
        expected << "$M=0";
        states << 0;
    } else {
        expected << valueLine << "$M=0";
        states << 8 << 0;
    }
    QTRY_COMPARE_WITH_TIMEOUT(c.lines(), expected, support::waitBoundMs);
    QCOMPARE(c.states, states);
    QCOMPARE(c.calibration.newValue(), newValue);
    // The 50 allows for timer inaccuracy and for the timer starting on arrival, slightly after the
    // line was sent. With a delay of 100 at least 50 must have passed.
    if (!valueLine.isEmpty())
        QVERIFY2(sinceValue.elapsed() >= expectedDelay - 50,
            qPrintable(QString::number(sinceValue.elapsed())));
    // An undisturbed run must not send a jog cancel or another realtime byte.
    QCOMPARE(c.bytesBesidePolls(), QByteArray());
}

void TestAxisCalibration::dialogGoesAway_data()
{
    QTest::addColumn<QByteArray>("jogReply");
    QTest::addColumn<QByteArray>("stateAtClose");
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QList<int>>("states");

    // The jog never began, so there is no motion to cancel and the states go from 3 directly to 0.
    QTest::newRow("forward jog refused") << QByteArray("error:15") << QByteArray("Idle")
                                         << QByteArray() << QList<int> { 1, 2, 3, 0 };
    // 0x85 is Grbl's jog cancel byte. State 9 covers the time until the machine reports Idle.
    QTest::newRow("while jogging") << QByteArray("ok") << QByteArray("Jog") << QByteArray("\x85")
                                   << QList<int> { 1, 2, 3, 9, 0 };
}

void TestAxisCalibration::dialogGoesAway()
{
    QFETCH(QByteArray, jogReply);
    QFETCH(QByteArray, stateAtClose);
    QFETCH(QByteArray, bytes);
    QFETCH(QList<int>, states);

    CalibrationLink c;
    QVERIFY(c.open());
    // Replaces the responder set by open(): scripted answers still come first, jogs get the reply
    // of the row and other lines get ok.
    c.link.peer.setResponder([&](const Line &line) {
        if (!c.link.board.answer(c.link.peer, line))
            c.link.peer.reply(line, line.text.startsWith("$J=") ? jogReply : QByteArray("ok"));
    });

    QVERIFY(c.started());
    QVERIFY(c.link.report(stateAtClose));
    // Makes sure the reply to the jog has been handled before the dialog goes; otherwise the
    // refused row could still look like a jog under way.
    QVERIFY(c.flush());
    const QStringList untilClose { "$$", "$M=1", "$J=G21G91X100Y0Z0F500", "G4P0" };
    QCOMPARE(c.lines(), untilClose);

    c.dialog.reset();
    QTRY_COMPARE(c.bytesBesidePolls(), bytes);
    if (stateAtClose != "Idle") {
        QCOMPARE(c.calibration.state(), AxisCalibration::CALIBRATION_CANCELLED_JOG_IN_PROGRESS);
        // With the machine still jogging, the flush shows that "$M=0" is held back: the marker is
        // the one new line. It may follow only after Idle is reported.
        QVERIFY(c.flush());
        QCOMPARE(c.lines(), untilClose + QStringList { "G4P0" });
        QVERIFY(c.link.report("Idle"));
    }
    QTRY_COMPARE(c.lines().last(), QStringLiteral("$M=0"));
    QCOMPARE(c.states, states);
}

void TestAxisCalibration::calibrationModeNobodyAskedFor_data()
{
    QTest::addColumn<bool>("justCancelled");
    QTest::addColumn<QStringList>("lines");

    // Both rows expect a single "$M=0". Here the reported flag causes it; in the other row
    // leaveCalibration() has sent it already and the late flag must not cause a second one.
    QTest::newRow("left") << false << QStringList { "$M=0", "G4P0" };
    QTest::newRow("echo of a cancel") << true << QStringList { "$M=0", "G4P0" };
}

void TestAxisCalibration::calibrationModeNobodyAskedFor()
{
    QFETCH(bool, justCancelled);
    QFETCH(QStringList, lines);

    CalibrationLink c;
    QVERIFY(c.open());
    c.dialog.reset();
    if (justCancelled) {
        c.calibration.leaveCalibration();
        QTRY_COMPARE(c.lines(), QStringList { "$M=0" });
    }

    // 32768 is bit 15 of the Sys field, and isCalibrationSysFlag() turns true once a status
    // carrying it has been parsed.
    c.link.extraFields = "|Sys:32768";
    QTRY_VERIFY(c.link.status()->isCalibrationSysFlag());
    if (!justCancelled)
        QTRY_COMPARE(c.lines(), QStringList { "$M=0" });
    QVERIFY(c.flush());

    QCOMPARE(c.lines(), lines);
    // Leaving a mode found on the board passes through state 10, whereas a cancel with no
    // calibration running changes no state.
    const QList<int> states = justCancelled ? QList<int>() : QList<int> { 10, 0 };
    QCOMPARE(c.states, states);
}

QTEST_MAIN(TestAxisCalibration)
#include "tst_axiscalibration.moc"
