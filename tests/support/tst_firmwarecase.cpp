#include "support/fakefirmware.h"
#include "support/firmwarecase.h"
#include "support/stationrig.h"
#include "support/wiretrace.h"

#include <QtTest>

#include <memory>

using support::FirmwareCase;
using support::WireTrace;

namespace {

// The fake machine, whose trace shows a stall of the simulator where asked:
// reports of a run at one position for fifteen seconds.
class StallingFake : public support::FakeFirmware
{
public:
    StallingFake(const QStringList &options, bool stalls)
        : FakeFirmware(options)
        , m_stalls(stalls)
    { }

    const WireTrace &trace() const override
    {
        m_shown = FakeFirmware::trace();
        for (int second = 0; m_stalls && second <= 15; ++second) {
            WireTrace::Event report;
            report.at = 1000 + second;
            report.kind = WireTrace::Event::Report;
            report.text = "<Run|MPos:1.000,0.000,0.000|FS:300,0>";
            m_shown.events.append(report);
        }
        return m_shown;
    }

private:
    const bool m_stalls;
    mutable WireTrace m_shown;
};

} // namespace

// The firmware suites' runner of a case: a stall of the simulator runs the
// case once more, and never erases the station's verdict of the attempt it
// met.
class tst_FirmwareCase : public QObject
{
    Q_OBJECT

    std::unique_ptr<support::StationRig> m_rig;

private Q_SLOTS:
    void initTestCase()
    {
        m_rig = std::make_unique<support::StationRig>();
        QVERIFY(m_rig->start());
    }
    void cleanupTestCase() { m_rig.reset(); }

    void aStallNeverErasesAVerdict_data()
    {
        QTest::addColumn<bool>("faultInTheStall");
        QTest::addColumn<int>("attempts");
        QTest::addColumn<QString>("verdict");
        QTest::newRow("the station's fault in the stalled attempt")
            << true << 1 << QStringLiteral("the station's fault");
        QTest::newRow("a stall alone") << false << 2 << QString();
    }
    // The first attempt stalls; the station's verdict of it is bad or good,
    // and that of the attempt after it good.
    void aStallNeverErasesAVerdict()
    {
        QFETCH(bool, faultInTheStall);
        int attempts = 0;
        WireTrace trace;
        const QString problem = FirmwareCase::run(
            [&](int attempt, const QStringList &options) {
                attempts = attempt;
                return std::make_unique<StallingFake>(options, attempt == 1);
            },
            *m_rig, true, {},
            [](support::StationRig &, support::FirmwareBackend &) { return QString(); },
            [&](const WireTrace &) {
                return faultInTheStall && attempts == 1 ? QStringLiteral("the station's fault")
                                                        : QString();
            },
            &trace);
        QTEST(attempts, "attempts");
        QFETCH(QString, verdict);
        QCOMPARE(problem.section(QLatin1String(" (in an attempt"), 0, 0), verdict);
        QCOMPARE(problem.contains(QLatin1String("the simulator stalled")), faultInTheStall);
    }
};

QTEST_MAIN(tst_FirmwareCase)
#include "tst_firmwarecase.moc"
