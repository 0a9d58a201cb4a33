/*
 * Runs a height probing program through a ProbeExecutor against a fake controller and checks which
 * heights come out and how many lines were sent. The test supplies program lines on request, notes
 * which line each command came from, and collects the zMeasured signals. A height is the probe's Z
 * less that of the reference probe, so without a reference no height may be reported.
 */
#include "machine/probeexecutor.h"

#include "support/controllerlink.h"
#include "support/messagelog.h"
#include "support/waitbound.h"

#include <QHash>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

using support::ControllerLink;
using Line = support::FakeController::Line;

namespace {

// The probing program of a 3 by 2 grid over (0, 0, 100, 50): four prologue
// lines with the reference probe at line 2, then three lines per point.
QStringList probeProgram()
{
    QStringList lines { "G21G90F100G0Z1.000", "G0X0.000Y0.000", "G38.2Z-1.000", "G0Z1.000" };
    // The second row runs backwards, from X 100 to 0, so the head does not cross the grid between
    // rows.
    const QList<QPoint> points { { 0, 0 }, { 50, 0 }, { 100, 0 }, { 100, 50 }, { 50, 50 },
        { 0, 50 } };
    for (const QPoint &point : points) {
        lines << QStringLiteral("G0X%1.000Y%2.000").arg(point.x()).arg(point.y()) << "G38.2Z-1.000"
              << "G0Z1.000";
    }
    return lines;
}

// Skips the 4 prologue lines and 3 lines for each earlier point, then the point's own move: point
// 0 gives 5, point 2 gives 11.
int probeLineOfPoint(int point) { return 4 + 3 * point + 1; }

} // namespace

class TestProbeExecutor : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void heightsRelativeToTheReference_data();
    void heightsRelativeToTheReference();
};

void TestProbeExecutor::heightsRelativeToTheReference_data()
{
    QTest::addColumn<int>("firstLine");
    // What the controller reports for each probe it is sent, in order.
    QTest::addColumn<QList<QByteArray>>("reports");
    QTest::addColumn<double>("zFactor");
    // Each height measured: the program line of its probe and its value.
    QTest::addColumn<QList<int>>("measuredLines");
    QTest::addColumn<QList<double>>("heights");
    QTest::addColumn<int>("linesWritten");

    const QByteArray ref = "[PRB:0.000,0.000,-1.500:1]";
    // The reference is -1.5, so -1.25 gives 0.25 and -1.75 gives -0.25. An unreadable report gives
    // NaN, and a report with a fourth axis still yields its Z: -3 gives -1.5. The 22 lines are 4 +
    // 6 * 3.
    QTest::newRow("from the start")
        << 0
        << QList<QByteArray> { ref, "[PRB:0.000,0.000,-1.250:1]", "[PRB:50.000,0.000,-1.500:1]",
               "[PRB:100.000,0.000,-1.750:1]", "[PRB:100.000,50.000,-1.000:1]", "no report",
               "[PRB:1.000,2.000,-3.000,0.000:1]" }
        << 1.0 << QList<int> { 5, 8, 11, 14, 17, 20 }
        << QList<double> { 0.25, 0, -0.25, 0.5, qQNaN(), -1.5 } << 22;
    // 0.1 * 25.4 is 2.54. The list has two reports; the remaining probes get the responder's
    // default with Z 0, hence the zeros.
    QTest::newRow("transformed") << 0 << QList<QByteArray> { "[PRB:0,0,0:1]", "[PRB:0,0,0.1:1]" }
                                 << 25.4 << QList<int> { 5, 8, 11, 14, 17, 20 }
                                 << QList<double> { 2.54, 0, 0, 0, 0, 0 } << 22;
    QTest::newRow("started past the reference")
        << probeLineOfPoint(2) - 1 << QList<QByteArray> { ref, ref, ref, ref } << 1.0
        << QList<int> {} << QList<double> {} << 22 - 10;
    QTest::newRow("error to a probe line")
        << 0 << QList<QByteArray> { ref, "error:5" } << 1.0 << QList<int> {} << QList<double> {}
        << probeLineOfPoint(0) + 1;
    // The controller raises the alarm, reports the failed probe and answers
    // "ok"; nothing is sent after the probe line.
    QTest::newRow("no contact at a grid point")
        << 0 << QList<QByteArray> { ref, ref, "ALARM:5" } << 1.0 << QList<int> { 5 }
        << QList<double> { 0 } << probeLineOfPoint(1) + 1;
    QTest::newRow("probe touching before the reference")
        << 0 << QList<QByteArray> { "ALARM:4" } << 1.0 << QList<int> {} << QList<double> {}
        << ProbeExecutor::referenceLineIndex + 1;
}

void TestProbeExecutor::heightsRelativeToTheReference()
{
    QFETCH(int, firstLine);
    QFETCH(QList<QByteArray>, reports);
    QFETCH(double, zFactor);
    QFETCH(QList<int>, measuredLines);
    QFETCH(QList<double>, heights);
    QFETCH(int, linesWritten);

    ControllerLink link;
    QVERIFY(link.open());
    int probes = 0;
    bool alarm = false;
    // A probe takes a while: the answer comes after the head has moved.
    link.peer.setResponder([&](const Line &line) {
        if (!line.text.contains("G38.2")) {
            // After an alarm, lines other than probes are answered with an error.
            link.peer.reply(line, alarm ? "error:9" : "ok");
            return;
        }
        // Probes beyond the end of the list get a report of contact at Z 0.
        const QByteArray report = reports.value(probes++, "[PRB:0,0,0:1]");
        alarm = report.startsWith("ALARM:");
        // The line and the report are captured by value because the timer fires after this call
        // has returned.
        QTimer::singleShot(20, &link.peer, [&link, line, report] {
            if (report.startsWith("ALARM:")) {
                link.peer.sendLine(report);
                // The closing 0 marks a probe that made no contact, where the good reports end in
                // 1.
                link.peer.reply(line, "[PRB:0.000,0.000,-2.000:0]");
            } else {
                link.peer.reply(line, report);
            }
            // An error already completes the line; a further "ok" would be one answer too many.
            if (!report.startsWith("error:"))
                link.peer.reply(line, "ok");
        });
    });

    // Each command knows its program line, as the program's commands do.
    const QStringList program = probeProgram();
    int nextLine = firstLine;
    int lineTaken = -1;
    QHash<const controller::command::Command *, int> lineOfCommand;
    auto executor = SharedPtrDelayedDelete::makeShared<ProbeExecutor>();
    executor->setCommandsProvider([&]() -> std::optional<QString> {
        if (nextLine >= program.size())
            return std::nullopt;
        // Kept for the cmdCreated handler below, which files the new command under this line. This
        // relies on the command being created before the next line is taken.
        lineTaken = nextLine;
        return program.at(nextLine++);
    });
    QObject::connect(executor.data(), &ProgramExecutor::cmdCreated,
        [&](const ProbeExecutor::TCommand &command) { lineOfCommand[command.data()] = lineTaken; });
    executor->setLineIndexOf([&](const ProbeExecutor::TCommand &command) {
        return lineOfCommand.value(command.data(), -1);
    });
    if (zFactor != 1.0)
        executor->setZTransform([zFactor](double z) { return z * zFactor; });
    QList<int> lines;
    QList<double> values;
    QObject::connect(executor.data(), &ProbeExecutor::zMeasured,
        [&](const ProbeExecutor::TCommand &command, double z) {
            lines << lineOfCommand.value(command.data(), -1);
            values << z;
        });
    QSignalSpy done(executor->signals(), &ExecutableSignals::done);
    support::MessageLog log;

    executor->start(link.context());
    // Drops the test's own pointer while the program is running, so the executor has to stay alive
    // without it until done arrives.
    executor.reset();
    QVERIFY(done.wait(support::waitBoundMs));

    QCOMPARE(lines, measuredLines);
    QCOMPARE(values.size(), heights.size());
    for (int i = 0; i < values.size(); ++i) {
        // qFuzzyCompare() is no use near 0, so 1 is added to both sides. NaN equals nothing,
        // itself included, and needs its own test.
        QVERIFY2(qFuzzyCompare(1 + values[i], 1 + heights[i])
                || (qIsNaN(values[i]) && qIsNaN(heights[i])),
            qPrintable(QStringLiteral("height %1: %2").arg(i).arg(values[i])));
    }
    QCOMPARE(link.writtenLines().size(), linesWritten);
    // Probing without a reference must be reported in the log, not merely leave the heights out.
    if (firstLine > ProbeExecutor::referenceLineIndex)
        QVERIFY(!log.messages().filter("[probe_exec]").filter("not stored").isEmpty());
}

QTEST_MAIN(TestProbeExecutor)
#include "tst_probeexecutor.moc"
