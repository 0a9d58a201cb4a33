/*
 * Checks how a work position is derived from status reports and when it announces a change. Each
 * test builds a small machine, attaches a WorkPosition to its registry and feeds report text to
 * the status object, after which the position follows. The expected value is the machine position
 * minus the work offset, with a rotary axis wrapped into one turn.
 */
#include "controller/axes.h"
#include "controller/cncdataprovider.h"
#include "controller/config/config.h"
#include "controller/config/configkeys.h"
#include "controller/status/cncstatus.h"
#include "controller/workposition.h"
#include "support/vectorstring.h"

#include <QSignalSpy>
#include <QTest>

#include <memory>

using namespace controller;
using config::ConfigKeys;

namespace {

// A registry with status and axes; axis A is rotary.
struct Machine
{
    Machine()
    {
        registry.setObject(registry.config, &config);
        registry.setObject(registry.status, &status);
        // The axes read the configuration when they are made.
        axes = std::make_unique<Axes>(&registry);
        registry.setObject(registry.axes, axes.get());
    }

    // 8 is 1 << 3, so only the fourth axis is marked, counting X as bit 0.
    config::Config config { false, nullptr,
        { { ConfigKeys::ROTARY_AXIS_BITMAP, QStringLiteral("8") } } };
    CncStatus status;
    CncDataProvider registry;
    // Declared last so that it is destroyed first, while the registry it was built with still
    // exists.
    std::unique_ptr<Axes> axes;
};

} // namespace

class TestWorkPosition : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void followsTheReports_data();
    void followsTheReports();
    void ignoresChangesBelowTheTolerance();
};

void TestWorkPosition::followsTheReports_data()
{
    QTest::addColumn<QString>("report");
    QTest::addColumn<Vector6D>("position");
    QTest::newRow("machine position only")
        << "<Idle|MPos:10,20,30,5>" << Vector6D(10, 20, 30, 5, 0, 0);
    QTest::newRow("minus the work offset")
        << "<Idle|MPos:10,20,30,5|WCO:1,2,3,0>" << Vector6D(9, 18, 27, 5, 0, 0);
    // On the rotary axis 10 - 20 gives -10, which is reported as 350.
    QTest::newRow("rotary wraps into 0..360")
        << "<Idle|MPos:0,0,0,10|WCO:0,0,0,20>" << Vector6D(0, 0, 0, 350, 0, 0);
}

void TestWorkPosition::followsTheReports()
{
    QFETCH(QString, report);
    QFETCH(Vector6D, position);
    Machine machine;
    WorkPosition work(&machine.registry);
    QCOMPARE(work.position(), Vector6D());
    QSignalSpy changed(&work, &WorkPosition::changed);
    machine.status.handleResponseLine(report);
    QCOMPARE(work.position(), position);
    QVERIFY(changed.count() >= 1);
}

void TestWorkPosition::ignoresChangesBelowTheTolerance()
{
    Machine machine;
    WorkPosition work(&machine.registry);
    machine.status.handleResponseLine(QStringLiteral("<Idle|MPos:1,2,3>"));
    QSignalSpy changed(&work, &WorkPosition::changed);
    // Recomputing from an unchanged report must not emit the signal either.
    work.update();
    machine.status.handleResponseLine(QStringLiteral("<Idle|MPos:1.00000001,2,3>"));
    QCOMPARE(changed.count(), 0);
    machine.status.handleResponseLine(QStringLiteral("<Idle|MPos:1.5,2,3>"));
    // The spy is not cleared in between, so a total of 1 means that the 0.5 step alone was
    // announced.
    QCOMPARE(changed.count(), 1);
}

QTEST_GUILESS_MAIN(TestWorkPosition)
#include "tst_workposition.moc"
