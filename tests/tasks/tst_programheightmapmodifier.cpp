/*
 * Checks how a height map is worked into the Z values of a program, and when an earlier result is
 * reused or dropped. Bench builds the window, the two programs and the map; a test fills the map,
 * takes the modifier from the bench, switches it with setUse and reads the program lines back. The
 * message log tells a computed text from a cached one, which the lines alone cannot show. Heights
 * have to be set before setUse(true), because that call writes them into the text.
 */
#include "controller/controller.h"
#include "controller/status/cncstatus.h"
#include "gcode/programline.h"
#include "gcode/programs/activeprogramholder.h"
#include "gcode/programs/gcodeprogram.h"
#include "machine/aapplication.h"
#include "machine/applicationcontroller.h"
#include "machine/heightmapdata.h"
#include "machine/heightmapprobeprogram.h"
#include "machine/heightmapsettings.h"
#include "support/eventloop.h"
#include "support/gantryprogram.h"
#include "support/messagelog.h"
#include "support/tempapplicationdirectory.h"
#include "tasks/programheightmapmodifier.h"
#include "util/doubletable.h"

#include "support/programtext.h"
#include <QProgressDialog>
#include <QTest>
#include <QTimer>
#include <QWidget>

#include <functional>
#include <memory>

namespace {

const QString program = QStringLiteral("G0 X0 Y0 Z-1\nG1 X10 F300\n(NOTE)\nG53 G0 Z0");

// The main program with its tool path, active, and the probe program whose
// map lies over (0, 0, 20, 20) in work coordinates.
struct Bench
{
    // Members are built in this order and destroyed in reverse: the panel needs the window as its
    // parent, the holder needs the probe program, and the window outlives the holder.
    QWidget window;
    QWidget *panel = new QWidget(&window);
    HeightMapProbeProgram *probe = new HeightMapProbeProgram;
    ActiveProgramHolder holder { probe };
    GCodeProgram *main = new GCodeProgram;
    ProgramData *data = nullptr;

    explicit Bench(const QString &text = program)
    {
        holder.setMainProgram(main);
        holder.setActiveProgram(nullptr);
        data = support::loadGantryProgram(main, text);
    }

    HeightMapData &map() { return probe->heightMapData(); }
    // points x points, heights by column and row; interpolated at the same
    // spacing unless steps says how many interpolated points a side has.
    void setMap(int points, const std::function<double(int row, int column)> &height,
        const QRectF &border = QRectF(0, 0, 20, 20), int coordType = 0, int steps = 0)
    {
        ProbeSettings &probeSettings = map().probeSettings();
        probeSettings.border.setValue(border);
        probeSettings.coordType.setValue(coordType);
        probeSettings.gridX.setValue(points);
        probeSettings.gridY.setValue(points);
        map().drawSettings().interpolationStepX.setValue(steps > 0 ? steps : points);
        map().drawSettings().interpolationStepY.setValue(steps > 0 ? steps : points);
        // The event loop turns before the heights are written, so whatever the new settings have
        // queued runs first and cannot touch heights set afterwards.
        support::runTurns(3);
        for (int row = 0; row < points; ++row) {
            for (int column = 0; column < points; ++column)
                map().setValue(row, column, height(row, column));
        }
    }
    ProgramHeightMapModifier *modifier()
    {
        return ProgramHeightMapModifier::instance(panel, &holder);
    }
};

int modificationsIn(const support::MessageLog &log)
{
    // Counts computations, not calls of setUse: a text taken from the cache adds no such message.
    return int(log.messages().filter(QStringLiteral("Program modification time")).size());
}

// The program on a map that is 0.5 high throughout: Z-1 becomes -0.5. Five points over 20 mm lie 5
// mm apart, so the move to X10 is cut at X5, and the second piece does not repeat G1 and F300. The
// note and the G53 line, which is in machine coordinates, stay as they are.
const QStringList onFlatMap { "G0X0.000Y0.000Z-0.500", "G1F300X5.000Y0.000Z-0.500",
    "X10.000Y0.000Z-0.500", "(NOTE)", "G53 G0 Z0" };

} // namespace

// Each test builds its own Bench, so no cache or map carries over from one to the next.
class TestProgramHeightMapModifier : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void oneModifierPerProgramAndNoneForProbing()
    {
        Bench bench;
        ProgramHeightMapModifier *modifier = bench.modifier();
        QVERIFY(modifier);
        QCOMPARE(modifier->parent(), bench.main);
        QCOMPARE(bench.modifier(), modifier);
        bench.holder.setProbeMode(true);
        QVERIFY(!bench.modifier());
    }

    void applyDismissAndTheCache()
    {
        Bench bench;
        bench.setMap(5, [](int, int) { return 0.5; });
        support::MessageLog log;
        ProgramHeightMapModifier *modifier = bench.modifier();
        modifier->setUse(true);
        QCOMPARE(support::programLines(bench.data), onFlatMap);
        QCOMPARE(bench.data->fileName(), QString());

        modifier->setUse(false);
        QCOMPARE(support::programLines(bench.data), program.split('\n'));
        // The same map and program: the cached text, computed once.
        modifier->setUse(true);
        QCOMPARE(support::programLines(bench.data), onFlatMap);
        QCOMPARE(modificationsIn(log), 1);

        // An edit of the text as loaded drops the cache.
        modifier->setUse(false);
        bench.data->setLine(1, QStringLiteral("G1 X4 F300"));
        modifier->setUse(true);
        QCOMPARE(modificationsIn(log), 2);
        QCOMPARE(support::programLines(bench.data),
            (QStringList {
                "G0X0.000Y0.000Z-0.500", "G1F300X4.000Y0.000Z-0.500", "(NOTE)", "G53 G0 Z0" }));
    }

    void anotherMapIsAppliedAfresh()
    {
        Bench bench;
        bench.setMap(5, [](int, int) { return 0.5; });
        support::MessageLog log;
        ProgramHeightMapModifier *modifier = bench.modifier();
        modifier->setUse(true);
        bench.map().setValue(0, 0, 0.25);
        // In place, a new map first returns the text as loaded.
        modifier->setUse(true);
        QCOMPARE(support::programLines(bench.data), program.split('\n'));
        // Only this second call computes with the new map. The count of two covers the first map
        // and this one; going back to the loaded text adds none. At the changed corner, X0 Y0, Z
        // is -1 + 0.25 = -0.75.
        modifier->setUse(true);
        QCOMPARE(modificationsIn(log), 2);
        QVERIFY(support::programLines(bench.data).first().endsWith(QLatin1String("Z-0.750")));
    }

    void unloadDropsTheCache()
    {
        Bench bench;
        bench.setMap(5, [](int, int) { return 0.5; });
        support::MessageLog log;
        ProgramHeightMapModifier *modifier = bench.modifier();
        modifier->setUse(true);
        // Map and text are the same after loading again, so only the unload can be the reason for
        // the second computation.
        bench.data->unload();
        bench.data->load();
        QCOMPARE(support::programLines(bench.data), program.split('\n'));
        modifier->setUse(true);
        QCOMPARE(modificationsIn(log), 2);
        QCOMPARE(support::programLines(bench.data), onFlatMap);
    }

    void abortLeavesTheProgram()
    {
        // 400 lines of 20 mm in steps of 0.01 mm: 800,000 pieces, long
        // enough to be aborted while they are written. Two points a side
        // are enough for the surface; the steps make the pieces.
        QStringList lines;
        for (int i = 0; i < 200; ++i)
            lines << QStringLiteral("G1 X20 F300") << QStringLiteral("G1 X0");
        Bench bench(lines.join('\n'));
        // 2001 points a side make 2000 steps over 20 mm, which gives the 0.01 mm pieces.
        bench.setMap(
            2, [](int, int) { return 0.5; }, QRectF(0, 0, 20, 20), 0, 2001);
        bench.window.show();
        QTimer aborter;
        connect(&aborter, &QTimer::timeout, &bench.window, [&bench] {
            // The operator's Abort, whether the dialog has shown yet or not.
            if (auto *dialog = bench.window.findChild<QProgressDialog *>())
                Q_EMIT dialog->canceled();
        });
        // setUse runs on the same thread as this timer, so the abort can arrive only if the
        // modifier lets events through while it works.
        aborter.start(5);
        bench.modifier()->setUse(true);
        aborter.stop();
        QCOMPARE(support::programLines(bench.data), lines);

        // Nothing was kept: a smaller map applies in full.
        bench.setMap(5, [](int, int) { return 0.5; });
        bench.modifier()->setUse(true);
        // These lines name no Z, so the move runs at 0 and the map lifts it to 0.5. The first cut
        // is at X5 again, because setMap without steps goes back to five points a side.
        QCOMPARE(
            support::programLines(bench.data).first(), QStringLiteral("G1F300X5.000Y0.000Z0.500"));
    }

    void machineCoordinatesFollowTheWorkOffset()
    {
        // Declared before the application, so the folder is in place when the application starts
        // and is removed only after it is gone.
        support::TemporaryApplicationDirectory folder;
        AApplication application(QCoreApplication::instance());
        // The controller may appear only after some turns of the event loop, so this waits for it
        // before using its status.
        QTRY_VERIFY(applicationController());
        controller::CncStatus *status = applicationController()->status.object();
        // The offset comes in as a status report, the way a machine would send it. Machine X is
        // work X plus 10 from here on, and this has to be known before the map is applied.
        status->handleResponseLine(
            QStringLiteral("<Idle|MPos:0.000,0.000,0.000|WCO:10.000,0.000,0.000>"));
        QCOMPARE(status->workOffset()[0], 10.0f);

        Bench bench;
        // Probed at machine X 10 to 30: work X 0 to 20, one height per 5 mm.
        bench.setMap(
            5, [](int, int column) { return column; }, QRectF(10, 0, 20, 20), 1);
        bench.modifier()->setUse(true);
        // The height equals the column number. Work X0, 5 and 10 are machine X10, 15 and 20, so
        // columns 0, 1 and 2 add 0, 1 and 2 to Z-1. Without the offset, X10 would meet column 0
        // and give Z-1 instead of Z1.
        QCOMPARE(support::programLines(bench.data).mid(0, 3),
            (QStringList {
                "G0X0.000Y0.000Z-1.000", "G1F300X5.000Y0.000Z0.000", "X10.000Y0.000Z1.000" }));
    }
};

// The Q_OBJECT class is defined in this source file, so its moc output has to be included after
// it.
QTEST_MAIN(TestProgramHeightMapModifier)
#include "tst_programheightmapmodifier.moc"
