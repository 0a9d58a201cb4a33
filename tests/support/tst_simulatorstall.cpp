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

    void aStallIsToldFromTheReports_data()
    {
        QTest::addColumn<QList<QByteArray>>("reports");
        QTest::addColumn<bool>("stalled");
        QTest::newRow("hold braking on") << QList<QByteArray> { "Hold:1@1.0", "Hold:1@1.5",
            "Hold:1@1.8", "Hold:0@1.9" } << false;
        QTest::newRow("hold unfinished at one position for 12 s")
            << QList<QByteArray> { "Run@0.5" } + repeated("Hold:1@1.0", 13) << true;
        QTest::newRow("run at one position for 12 s") << repeated("Run@2.0", 13) << true;
        QTest::newRow("run at one position for 5 s, then on")
            << repeated("Run@2.0", 6) + QList<QByteArray> { "Run@2.1" } + repeated("Run@2.2", 6)
            << false;
        // GRBL reports a rate only while the steppers run.
        QTest::newRow("settled hold at a rate, at one position for 12 s")
            << QList<QByteArray> { "Hold:1@1.0@234" } + repeated("Hold:0@1.0@264", 12) << true;
        QTest::newRow("settled hold for minutes") << repeated("Hold:0@1.0", 200) << false;
        QTest::newRow("idle for minutes") << repeated("Idle@1.0", 200) << false;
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
