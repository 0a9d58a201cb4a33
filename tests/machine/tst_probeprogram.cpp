/*
 * Checks the program that probes a height map: the text made from the probe settings, and the
 * heights stored when it runs. Setting values leads to a new text on a later event loop turn,
 * which the tests await through loadEnd. For runs, Station puts the program into a holder in probe
 * mode and answers its probes from a list of Z values. The stored heights are then compared in
 * grid order, which differs from the order of probing because the path is a serpentine.
 */
#include "machine/heightmapdata.h"
#include "machine/heightmapprobeprogram.h"
#include "machine/heightmapsettings.h"
#include "machine/selectedpoints.h"

#include "gcode/programdata.h"
#include "gcode/programline.h"
#include "gcode/programs/activeprogramholder.h"
#include "support/controllerlink.h"
#include "support/messagelog.h"
#include "util/doubletable.h"

#include "support/heightmapgrid.h"
#include "support/programtext.h"
#include "support/waitbound.h"
#include <QSignalSpy>
#include <QTest>

using support::ControllerLink;
using Line = support::FakeController::Line;

namespace {

// The prologue, then each move with its probe and rise.
QStringList withPoints(QStringList lines, const QStringList &moves)
{
    for (const QString &move : moves)
        lines << move << "G38.2Z-1.000"
              << "G0Z1.000";
    return lines;
}

// Sets the probe settings of the 3 by 2 grid over (0, 0, 100, 50) unless
// told otherwise, and waits for the text they give.
bool generate(HeightMapProbeProgram &program, const QRectF &border = QRectF(0, 0, 100, 50),
    double gridX = 3, double gridY = 2, int coordType = 0)
{
    ProbeSettings &settings = program.heightMapData().probeSettings();
    settings.feed.setValue(100);
    settings.border.setValue(border);
    settings.gridX.setValue(gridX);
    settings.gridY.setValue(gridY);
    settings.zTop.setValue(1);
    settings.zBottom.setValue(-1);
    settings.coordType.setValue(coordType);
    // Created after the setters and still in time, because the text is made on a later turn and
    // not inside setValue(). One wait covers all the settings.
    QSignalSpy loads(program.data(), &AProgramData::loadEnd);
    return loads.wait(support::waitBoundMs);
}

bool sameHeights(const QList<double> &a, const QList<double> &b)
{
    if (a.size() != b.size())
        return false;
    for (int i = 0; i < a.size(); ++i) {
        // The added 1 makes the relative comparison usable for heights near 0, and two NaN count
        // as the same missing height.
        if (!(qFuzzyCompare(1 + a[i], 1 + b[i]) || (qIsNaN(a[i]) && qIsNaN(b[i]))))
            return false;
    }
    return true;
}

QString heightsText(const QList<double> &heights)
{
    QStringList texts;
    for (double height : heights)
        texts << QString::number(height);
    return texts.join(' ');
}

// The probe program as the station runs it: the active program of a holder
// in probe mode, against the fake controller, which answers each probe with
// the next Z of probedZ, or with an error to the probe numbered failingProbe
// (counted from 0).
struct Station
{
    ControllerLink link;
    ActiveProgramHolder holder { new HeightMapProbeProgram };
    // Null if the holder's probe program is of another type; open() checks this before using the
    // pointer.
    HeightMapProbeProgram *program = qobject_cast<HeightMapProbeProgram *>(holder.probeProgram());
    QList<double> probedZ;
    int failingProbe = -1;
    // Runs on from one run to the next, so probedZ needs values for all the runs of a test in a
    // row.
    int probes = 0;

    bool open()
    {
        // The order matters: the null check stands before generate(), which dereferences the
        // program.
        if (!link.open() || !program || !generate(*program))
            return false;
        holder.setProbeMode(true);
        // The responder keeps a pointer to this Station, so the object must stay where it is while
        // the link is in use.
        link.peer.setResponder([this](const Line &line) { answer(line); });
        return holder.activeProgram() == program;
    }
    void answer(const Line &line)
    {
        if (!line.text.contains("G38.2")) {
            link.peer.reply(line, "ok");
            return;
        }
        const int probe = probes++;
        if (probe == failingProbe) {
            link.peer.reply(line, "error:5");
            // The error is the whole answer: no report and no "ok" follow it.
            return;
        }
        // Past the end of the list value() gives 0. Three decimals are written, so -1.25 becomes
        // "-1.250".
        const QByteArray z = QByteArray::number(probedZ.value(probe), 'f', 3);
        link.peer.reply(line, "[PRB:1.000,2.000," + z + ":1]");
        link.peer.reply(line, "ok");
    }
    bool run()
    {
        // The spy must exist before the start so that an early done is not missed.
        QSignalSpy done(program->signals(), &ExecutableSignals::done);
        holder.activeProgram()->start(link.context());
        return done.wait(support::waitBoundMs);
    }
};

} // namespace

class TestProbeProgram : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void generatedText_data();
    void generatedText();
    void regeneratedOnEveryGroupedChange();
    void nothingStoredOutsideTheGrid_data();
    void nothingStoredOutsideTheGrid();
    void runAsTheActiveProgram_data();
    void runAsTheActiveProgram();
    void eachRunTakesItsOwnReference();
    void gridChangeWhileProbingIsRefused();
};

void TestProbeProgram::generatedText_data()
{
    QTest::addColumn<QRectF>("border");
    QTest::addColumn<double>("gridX");
    QTest::addColumn<double>("gridY");
    QTest::addColumn<int>("coordType");
    QTest::addColumn<int>("prologueLines");
    QTest::addColumn<QStringList>("lines");

    const QStringList prologue { "G21G90F100G0Z1.000", "G0X0.000Y0.000", "G38.2Z-1.000",
        "G0Z1.000" };
    // The step is the side divided by the count less one: 100 / (3 - 1) = 50 in X. For 2.5 rows it
    // is 50 / 1.5 = 33.333 in Y, and a third row at 66.667 would lie beyond the border.
    const QRectF border(0, 0, 100, 50);
    QTest::newRow("work coordinates, serpentine")
        << border << 3.0 << 2.0 << 0 << 4
        << withPoints(prologue,
               { "G0X0.000Y0.000", "G0X50.000Y0.000", "G0X100.000Y0.000", "G0X100.000Y50.000",
                   "G0X50.000Y50.000", "G0X0.000Y50.000" });
    // Every XY move carries its own G53, as that code holds for one line only. The G54 after the
    // reference makes the prologue 5 lines long instead of 4.
    QTest::newRow("machine coordinates") << border << 2.0 << 1.0 << 1 << 5
                                         << withPoints({ "G21G90F100G0Z1.000", "G53G0X0.000Y0.000",
                                                           "G38.2Z-1.000", "G0Z1.000", "G54" },
                                                { "G53G0X0.000Y0.000", "G53G0X100.000Y0.000" });
    // A single point lies at the border's x and y, here (-0.5, 2.25); the width and height have no
    // effect.
    QTest::newRow("one point, 3 decimals") << QRectF(-0.5, 2.25, 10, 10) << 1.0 << 1.0 << 0 << 4
                                           << withPoints(prologue, { "G0X-0.500Y2.250" });
    // The grid has whole rows only, so the text has no row the grid lacks.
    QTest::newRow("fractional row count")
        << border << 1.0 << 2.5 << 0 << 4
        << withPoints(prologue, { "G0X0.000Y0.000", "G0X0.000Y33.333" });
    // A million points 300 digits wide each would exhaust memory.
    QTest::newRow("absurd coordinates")
        << QRectF(0, 0, 1e300, 1e300) << 1000.0 << 1000.0 << 0 << 4 << QStringList();
}

void TestProbeProgram::generatedText()
{
    QFETCH(QRectF, border);
    QFETCH(double, gridX);
    QFETCH(double, gridY);
    QFETCH(int, coordType);
    QFETCH(int, prologueLines);
    QFETCH(QStringList, lines);

    HeightMapProbeProgram program;
    support::MessageLog log;
    // loadEnd has to arrive even when the text comes out empty, as in the row with absurd
    // coordinates.
    QVERIFY(generate(program, border, gridX, gridY, coordType));
    QCOMPARE(support::programLines(program.data()), lines);
    QCOMPARE(program.prologueLines(), prologueLines);
    QCOMPARE(program.linesPerPoint(), 3);
    // Giving up on a text must leave a warning in the log.
    if (lines.isEmpty())
        QVERIFY(!log.warnings().filter("[probe_prog]").isEmpty());
}

void TestProbeProgram::regeneratedOnEveryGroupedChange()
{
    HeightMapProbeProgram program;
    QVERIFY(generate(program));
    // The spies are created after the first text has loaded, so they count the regeneration alone.
    QSignalSpy unloads(program.data(), &AProgramData::unloadEnd);
    QSignalSpy loads(program.data(), &AProgramData::loadEnd);

    ProbeSettings &settings = program.heightMapData().probeSettings();
    settings.zTop.setValue(2);
    settings.zBottom.setValue(-3);
    QVERIFY(loads.wait(support::waitBoundMs));
    // Delivers whatever is still queued, so that a second regeneration would show in the counts
    // below.
    QCoreApplication::sendPostedEvents();
    QCOMPARE(loads.count(), 1); // both changes in one text
    QCOMPARE(unloads.count(), 1);
    const QStringList lines = support::programLines(program.data());
    QCOMPARE(lines.size(), 22);
    QCOMPARE(lines.mid(0, 4),
        (QStringList { "G21G90F100G0Z2.000", "G0X0.000Y0.000", "G38.2Z-3.000", "G0Z2.000" }));
    QCOMPARE(lines.mid(19), (QStringList { "G0X0.000Y50.000", "G38.2Z-3.000", "G0Z2.000" }));
}

void TestProbeProgram::nothingStoredOutsideTheGrid_data()
{
    QTest::addColumn<int>("line");
    QTest::newRow("the reference probe") << 2;
    QTest::newRow("no program line") << -1;
    QTest::newRow("past the last point") << 4 + 3 * 6 + 1;
}

void TestProbeProgram::nothingStoredOutsideTheGrid()
{
    QFETCH(int, line);
    HeightMapProbeProgram program;
    QVERIFY(generate(program));
    QSignalSpy changes(&program.heightMapData(), &HeightMapData::dataChanged);
    program.setMeasuredZ(line, 1.0);
    QCOMPARE(changes.count(), 0);
    QVERIFY(program.heightMapData().grid().rowCount() == 2);
    // Besides staying silent, the refused height must leave the 2-row grid without values.
    QVERIFY(!program.heightMapData().grid().hasValues());
}

void TestProbeProgram::runAsTheActiveProgram_data()
{
    // Cells as QPoint(column, row).
    QTest::addColumn<QList<QPoint>>("excluded");
    QTest::addColumn<int>("startPoint"); // -1: from the start
    // What the controller answers to each probe it is sent, in order.
    QTest::addColumn<QList<double>>("probedZ");
    // An error answer to this probe (counted from 0) instead of a report.
    QTest::addColumn<int>("failingProbe");
    // Row 0 then row 1; NaN for none, 9 for a height left as it was.
    QTest::addColumn<QList<double>>("heights");
    QTest::addColumn<QList<QByteArray>>("moves");

    const double nan = qQNaN();
    // The first value belongs to the reference, the other six to the points in the order they are
    // probed.
    const QList<double> everyProbe { -1.5, -1.25, -1.5, -2, -1, -1.4, -1.7 };
    const QByteArray ref = "G0X0.000Y0.000";
    const QList<QByteArray> points { "G0X0.000Y0.000", "G0X50.000Y0.000", "G0X100.000Y0.000",
        "G0X100.000Y50.000", "G0X50.000Y50.000", "G0X0.000Y50.000" };
    // Against -1.5 the points give 0.25, 0, -0.5, 0.5, 0.1 and -0.2. The second row is probed from
    // right to left, so it is stored as -0.2, 0.1, 0.5.
    QTest::newRow("from the start")
        << QList<QPoint> {} << -1 << everyProbe << -1
        << QList<double> { 0.25, 0, -0.5, -0.2, 0.1, 0.5 } << QList<QByteArray> { ref } + points;
    // Excluded points are neither visited nor probed, so five Z values are enough. Their cells
    // keep the 9 written before the run.
    QTest::newRow("points 1 and 2 excluded")
        << QList<QPoint> { { 1, 0 }, { 2, 0 } } << -1
        << QList<double> { -1.5, -1.25, -1, -1.4, -1.7 } << -1
        << QList<double> { 0.25, 9, 9, -0.2, 0.1, 0.5 }
        << QList<QByteArray> { ref, points[0], points[3], points[4], points[5] };
    // Column 0 of row 1 is where the serpentine ends, so this leaves out point 5 and the last Z
    // value goes unused.
    QTest::newRow("last point excluded") << QList<QPoint> { { 0, 1 } } << -1 << everyProbe << -1
                                         << QList<double> { 0.25, 0, -0.5, 9, 0.1, 0.5 }
                                         << QList<QByteArray> { ref } + points.mid(0, 5);
    // Probe 2 is that of point 1, since the reference is probe 0. The move to point 1 has already
    // gone out and is therefore listed.
    QTest::newRow("error to a probe line") << QList<QPoint> {} << -1 << everyProbe << 2
                                           << QList<double> { 0.25, nan, nan, nan, nan, nan }
                                           << QList<QByteArray> { ref, points[0], points[1] };
    // Heights against a grid point instead of the reference would be wrong.
    QTest::newRow("started at point 2")
        << QList<QPoint> {} << 2 << everyProbe << -1
        << QList<double> { nan, nan, nan, nan, nan, nan } << points.mid(2);
}

void TestProbeProgram::runAsTheActiveProgram()
{
    QFETCH(QList<QPoint>, excluded);
    QFETCH(int, startPoint);
    QFETCH(QList<double>, probedZ);
    QFETCH(int, failingProbe);
    QFETCH(QList<double>, heights);
    QFETCH(QList<QByteArray>, moves);

    Station station;
    station.probedZ = probedZ;
    station.failingProbe = failingProbe;
    QVERIFY(station.open());
    HeightMapProbeProgram *program = station.program;
    HeightMapData &map = program->heightMapData();
    for (const QPoint &cell : excluded) {
        // Done after open(), because the grid gets its size from the settings made there. The
        // cells hold x as the column, while set() and setValue() take the row first.
        map.skippedPoints().set(cell.y(), cell.x(), true);
        map.setValue(cell.y(), cell.x(), 9);
    }
    if (startPoint >= 0)
        program->setStartIndex(program->lineOfPoint(startPoint));
    QVERIFY(station.run());

    const QList<double> stored = support::gridValues(map);
    QVERIFY2(sameHeights(stored, heights), qPrintable(heightsText(stored)));
    const QList<QByteArray> written = station.link.writtenLines();
    QList<QByteArray> movesWritten;
    for (const QByteArray &line : written) {
        // Only moves contain an X; this includes the prologue's move to the reference point.
        if (line.contains('X'))
            movesWritten << line;
    }
    QCOMPARE(movesWritten, moves);
    // Every move with its probe and rise; after an error nothing more.
    const int prologueExtra = startPoint < 0 ? 1 : 0;
    // A move brings its probe and its rise, and a run from the start adds the opening line: 3 * 7
    // + 1 = 22. Starting at point 2 gives 3 * 4 = 12. With the error it is 3 * 3 + 1 - 1 = 9, as
    // the rise after the failed probe is not sent.
    const int linesExpected = 3 * moves.size() + prologueExtra - (failingProbe >= 0 ? 1 : 0);
    QCOMPARE(written.size(), linesExpected);
    if (failingProbe >= 0)
        QVERIFY(written.last().startsWith("G38.2"));
}

void TestProbeProgram::eachRunTakesItsOwnReference()
{
    Station station;
    // The first run's reference is -1.5, the second's -1; a Z transform set
    // between the runs applies to the second.
    station.probedZ
        = { -1.5, -1.5, -1.5, -1.5, -1.5, -1.5, -1.5, -1, -1.5, -1.5, -1.5, -1.5, -1.5, -1.5 };
    QVERIFY(station.open());
    QVERIFY(station.run());
    QList<double> stored = support::gridValues(station.program->heightMapData());
    // In the first run every probe equals the reference, so all six heights are 0.
    QVERIFY2(
        sameHeights(stored, QVector<double>(6, 0.0).toList()), qPrintable(heightsText(stored)));

    station.program->setZTransform([](double z) { return 2 * z; });
    QVERIFY(station.run());
    stored = support::gridValues(station.program->heightMapData());
    // -1.5 against the new reference of -1 is -0.5, which the transform doubles to -1. Keeping the
    // first run's reference would give 0 instead.
    QVERIFY2(
        sameHeights(stored, QVector<double>(6, -1.0).toList()), qPrintable(heightsText(stored)));
    // Two full runs of 22 lines each, so the second one probes the reference again.
    QCOMPARE(station.link.writtenLines().size(), 44);
}

void TestProbeProgram::gridChangeWhileProbingIsRefused()
{
    Station station;
    station.probedZ = { -1.5, -1.25, -1.5, -2, -1, -1.4, -1.7 };
    QVERIFY(station.open());
    // Slow answers: the changes are handled while the run goes on.
    station.link.peer.setReplyDelay(10);
    HeightMapProbeProgram *program = station.program;
    ProbeSettings &settings = program->heightMapData().probeSettings();
    // Kept to show after the run that the refused changes did not alter the text.
    const QStringList text = support::programLines(program->data());
    int probesSeen = 0;
    // lineReceived comes while the probe is still unanswered, so the settings change in the middle
    // of the run.
    QObject::connect(
        &station.link.peer, &support::FakeController::lineReceived, program, [&](const Line &line) {
            if (!line.text.contains("G38.2"))
                return;
            // Twice in the run: a finer grid, then another border.
            if (++probesSeen == 2) {
                settings.gridX.setValue(5);
                settings.gridY.setValue(3);
            } else if (probesSeen == 4) {
                settings.border.setValue(QRectF(10, 10, 20, 20));
            }
        });
    support::MessageLog log;
    QVERIFY(station.run());
    // The reference and six points: the run keeps to the 3 by 2 grid although a 5 by 3 one was
    // asked for.
    QCOMPARE(probesSeen, 7);

    const QList<double> stored = support::gridValues(program->heightMapData());
    const QList<double> heights { 0.25, 0, -0.5, -0.2, 0.1, 0.5 };
    QVERIFY2(sameHeights(stored, heights), qPrintable(heightsText(stored)));
    // The settings return to their old values, so that they still describe the grid being probed.
    QCOMPARE(settings.gridX.value(), 3.0);
    QCOMPARE(settings.gridY.value(), 2.0);
    QCOMPARE(settings.border.value(), QRectF(0, 0, 100, 50));
    QCOMPARE(support::programLines(program->data()), text);
    // Three values were changed on two occasions, yet the whole run gives a single warning.
    QCOMPARE(log.warnings(),
        QStringList({ QStringLiteral("[probe_prog] The probe settings cannot change while "
                                     "probing; the change was undone") }));

    // After the run the settings are free again.
    settings.gridX.setValue(4);
    // The grid may follow the setting on a later turn, so the check is repeated while events are
    // processed.
    QTRY_COMPARE(program->heightMapData().grid().columnCount(), 4);
}

QTEST_MAIN(TestProbeProgram)
#include "tst_probeprogram.moc"
