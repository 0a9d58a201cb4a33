#include "support/simulatorstall.h"
#include "support/wiretrace.h"

#include <QTemporaryDir>
#include <QtTest>

namespace {

// The trace as the bridge writes it, read back.
support::WireTrace traceOf(const QByteArray &text)
{
    QTemporaryDir folder;
    QFile file(folder.filePath(QStringLiteral("wire.trace")));
    if (!file.open(QIODevice::WriteOnly) || file.write(text) != text.size())
        return {};
    file.close();
    return support::WireTrace::read(file.fileName());
}

// Reports a second apart from the connection on, each "state@x", or
// "state@x@rate".
QByteArray reportsEverySecond(const QList<QByteArray> &reports)
{
    QByteArray text = "0.000 - CONNECT from 127.0.0.1:5000\n";
    for (int i = 0; i < reports.size(); ++i) {
        const QList<QByteArray> parts = reports[i].split('@');
        const QByteArray rate = parts.size() > 2 ? parts[2] : QByteArray("0");
        text += QByteArray::number(i + 1) + ".000 < LINE <" + parts[0] + "|MPos:" + parts[1]
            + ",0.000,0.000|FS:" + rate + ",0> #-\n";
    }
    return text;
}

QList<QByteArray> repeated(const QByteArray &report, int times)
{
    QList<QByteArray> reports;
    for (int i = 0; i < times; ++i)
        reports << report;
    return reports;
}

} // namespace

// The equipment of the firmware suites that reads the bridge's trace: the
// events as the station and the controller saw them, and a stall of the
// simulator told from the firmware's own reports.
class tst_SimulatorStall : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Lines, real-time bytes, replies, held and final reports in order, from
    // the connection on; escaped bytes and frames taken off.
    void theTraceReadsAsTheWire()
    {
        const support::WireTrace trace
            = traceOf("0.500 = SIM Grbl 1.1h ['$' for help]\n"
                      "0.000 - CONNECT from 127.0.0.1:5000\n"
                      "0.010 > RT 0x18\n"
                      "0.040 < LINE Grbl 1.1h ['$' for help] #-\n"
                      "0.100 > RT 0x3f\n"
                      "0.101 < LINE <Idle|MPos:1.000,0.000,0.000|FS:0,0> #-\n"
                      "0.200 > LINE G0 X1\\x5c #012\n"
                      "0.201 < LINE ok #012\n"
                      "0.300 > RT 0x21\n"
                      "0.350 = HELD <Hold:1|MPos:1.500,0.000,0.000|FS:30,0|A:S>\n"
                      "0.400 > RT 0x84\n"
                      "0.500 - EOF station\n"
                      "0.600 = FINAL ALARM:3\n"
                      "0.700 = FINAL <Alarm|MPos:1.600,0.000,0.000|FS:0,0>\n");
        QCOMPARE(trace.stationLines(), QList<QByteArray> { "G0 X1\\" });
        // The opening reset comes before the first report.
        QCOMPARE(trace.stopBytes(), QByteArray("!\x84"));
        QCOMPARE(trace.alarms(), QList<QByteArray> { "ALARM:3" });
        QCOMPARE(trace.reports().size(), 3);
        QCOMPARE(trace.finalStatus, QByteArray("<Alarm|MPos:1.600,0.000,0.000|FS:0,0>"));
        const support::StatusReport held = support::StatusReport::parse(trace.reports()[1].text);
        QCOMPARE(held.state, QByteArray("Hold:1"));
        QCOMPARE(held.rate, 30.0);
        QVERIFY(!held.isAtRestIn({ "Hold:1" }));
    }

    // The station polls before its opening reset and resets once a report
    // showed the machine at rest: the stop's bytes begin after the report
    // that follows that reset.
    void theStopBytesFollowTheOpeningReset()
    {
        const support::WireTrace trace
            = traceOf("0.000 - CONNECT from 127.0.0.1:5000\n"
                      "0.001 > RT 0x3f\n"
                      "0.002 < LINE <Idle|MPos:1.000,0.000,0.000|FS:0,0> #-\n"
                      "0.003 > RT 0x18\n"
                      "0.040 < LINE Grbl 1.1h ['$' for help] #-\n"
                      "0.100 > RT 0x3f\n"
                      "0.101 < LINE <Idle|MPos:1.000,0.000,0.000|FS:0,0> #-\n"
                      "0.300 > RT 0x21\n"
                      "0.400 > RT 0x18\n"
                      "0.500 - EOF station\n");
        QCOMPARE(trace.stopBytes(), QByteArray("!\x18"));
    }

    void aStallIsToldFromTheReports_data()
    {
        QTest::addColumn<QList<QByteArray>>("reports");
        QTest::addColumn<bool>("stalled");
        QTest::newRow("hold braking on") << QList<QByteArray> { "Hold:1@1.0", "Hold:1@1.5",
            "Hold:1@1.8", "Hold:0@1.9" } << false;
        QTest::newRow("hold unfinished at one position for 12 s")
            << QList<QByteArray> { "Run@0.5" } + repeated("Hold:1@1.0", 13) << true;
        QTest::newRow("run at one position for 15 s") << repeated("Run@2.0", 16) << true;
        QTest::newRow("run at one position for 5 s, then on")
            << repeated("Run@2.0", 6) + QList<QByteArray> { "Run@2.1" } + repeated("Run@2.2", 6)
            << false;
        // A completed hold prints the speed GRBL last prepared, and is rest.
        QTest::newRow("completed hold at a rate, at one position for 15 s")
            << QList<QByteArray> { "Hold:1@1.0@234" } + repeated("Hold:0@1.0@264", 16) << false;
        QTest::newRow("door hold at a rate, at one position for 15 s")
            << QList<QByteArray> { "Door:2@14.396@300" } + repeated("Door:0@14.396@102", 16)
            << false;
        QTest::newRow("settled hold for minutes") << repeated("Hold:0@1.0", 200) << false;
        QTest::newRow("idle for minutes") << repeated("Idle@1.0", 200) << false;
    }
    void restIsGrblsState_data()
    {
        QTest::addColumn<QByteArray>("report");
        QTest::addColumn<bool>("rest");
        QTest::addColumn<bool>("motion");
        QTest::newRow("idle") << QByteArray("<Idle|MPos:1.000,0,0|FS:0,0>") << true << false;
        QTest::newRow("alarm") << QByteArray("<Alarm|MPos:1.000,0,0|FS:0,0>") << true << false;
        // GRBL prints the speed of its last prepared segment in a hold.
        QTest::newRow("completed hold at a rate")
            << QByteArray("<Hold:0|MPos:0.056,0,0|FS:72,0>") << true << false;
        QTest::newRow("door hold at a rate")
            << QByteArray("<Door:0|MPos:14.396,0,0|FS:102,0>") << true << false;
        QTest::newRow("door ajar, stood")
            << QByteArray("<Door:1|MPos:1,0,0|FS:0,0>") << true << false;
        QTest::newRow("hold under way at rate 0")
            << QByteArray("<Hold:1|MPos:6.312,0,0|FS:0,0>") << false << true;
        QTest::newRow("door hold braking")
            << QByteArray("<Door:2|MPos:1,0,0|FS:516,1000>") << false << true;
        QTest::newRow("run at rate 0") << QByteArray("<Run|MPos:1,0,0|FS:0,0>") << false << true;
        QTest::newRow("jog") << QByteArray("<Jog|MPos:1,0,0|FS:300,0>") << false << true;
    }
    // Rest and motion are GRBL's states, never its printed rate.
    void restIsGrblsState()
    {
        QFETCH(QByteArray, report);
        QFETCH(bool, rest);
        QFETCH(bool, motion);
        const support::StatusReport status = support::StatusReport::parse(report);
        QCOMPARE(status.isRest(), rest);
        QCOMPARE(status.isMotion(), motion);
        QCOMPARE(status.isAtRestIn({ status.state }), rest);
    }

    // The tool is off only with no spindle speed and no spindle or coolant
    // in A:; a completed hold keeps a spindle that ran.
    void aRestingMachineMayKeepItsTool()
    {
        const auto held = support::StatusReport::parse("<Hold:0|MPos:1,0,0|FS:0,1000|A:S>");
        QVERIFY(held.isRest());
        QVERIFY(!held.isToolOff());
        QVERIFY(!held.isAtRestIn({ "Hold:0" }));
        QVERIFY(support::StatusReport::parse("<Door:0|MPos:1,0,0|FS:102,0>").isToolOff());
    }

    void theEndShowsWhetherTheMachineStood_data()
    {
        QTest::addColumn<QByteArray>("later");
        QTest::addColumn<bool>("stood");
        QTest::newRow("stood in its hold")
            << QByteArray("<Hold:0|MPos:4.420,0.000,0.000|FS:264,0>") << true;
        // A cycle start after the station left ran what it left planned.
        QTest::newRow("moved on") << QByteArray("<Run|MPos:9.100,0.000,0.000|FS:3000,0>") << false;
    }
    // The two reports after the station left: a machine left with motion
    // planned, or moving, shows it.
    void theEndShowsWhetherTheMachineStood()
    {
        QFETCH(QByteArray, later);
        QFETCH(bool, stood);
        const support::WireTrace trace
            = traceOf("0.000 - CONNECT from 127.0.0.1:5000\n"
                      "3.000 - EOF station\n"
                      "3.100 = FINAL <Hold:0|MPos:4.420,0.000,0.000|FS:264,0>\n"
                      "4.200 = FINAL "
                + later + "\n");
        QCOMPARE(trace.movedAtTheEnd().isEmpty(), stood);
    }

    void dryStepperSegmentsAreToldFromTheAnswers_data()
    {
        QTest::addColumn<QByteArray>("answer");
        QTest::addColumn<bool>("stalled");
        QTest::newRow("the program end unanswered at Idle") << QByteArray() << true;
        QTest::newRow("the program end answered") << QByteArray("1.500 < LINE ok #003\n") << false;
    }
    // A cycle that ended mid-block: Idle short of the move's end, the
    // program end waiting for the cycle for good.
    void dryStepperSegmentsAreToldFromTheAnswers()
    {
        QFETCH(QByteArray, answer);
        QFETCH(bool, stalled);
        QByteArray text = "0.000 - CONNECT from 127.0.0.1:5000\n"
                          "0.100 > LINE G1 X10 F600 #002\n"
                          "0.110 > LINE M30 #003\n"
                          "0.120 < LINE ok #002\n"
            + answer;
        for (int second = 2; second <= 18; ++second)
            text += QByteArray::number(second)
                + ".000 < LINE <Idle|MPos:1.624,0.000,0.000|FS:0,0> #-\n";
        const QString stall = support::simulatorStall(traceOf(text));
        QVERIFY2(stall.isEmpty() != stalled, qPrintable(stall));
    }

    void aStallIsToldFromTheReports()
    {
        QFETCH(QList<QByteArray>, reports);
        QFETCH(bool, stalled);
        const QString stall = support::simulatorStall(traceOf(reportsEverySecond(reports)));
        QVERIFY2(stall.isEmpty() != stalled, qPrintable(stall));
    }
};

QTEST_GUILESS_MAIN(tst_SimulatorStall)
#include "tst_simulatorstall.moc"
