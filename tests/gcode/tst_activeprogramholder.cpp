/*
 * Drives an ActiveProgramHolder through changes of its active program and checks which program
 * ends up active and which signals came, in their exact order. The Holder fixture makes a main
 * program active and keeps a task program at hand; its recorder listens from the start, so a test
 * calls take() to drop the events of the setup, acts, and compares what take() returns next. Probe
 * mode is the main subject: entering it swaps the probe program in and keeps the former program as
 * background, and leaving it swaps back. The last two tests stand apart and cover the
 * orchestrator's flags and the value types' properties.
 */
#include "controller/executors/stringexecutor.h"
#include "gcode/gcodeprogramdata.h"
#include "gcode/programs/activeprogramholder.h"
#include "gcode/programs/coordinates.h"
#include "gcode/programs/gcodeprogram.h"
#include "gcode/programs/parserstate.h"
#include "gcode/programs/probeprogram.h"
#include "gcode/programs/programsorchestrator.h"
#include "support/signalrecorder.h"

#include <QPointer>
#include <QSignalSpy>
#include <QTest>

using support::SignalRecorder;

namespace {

// A holder with its main program active, and a task program with data.
struct Holder
{
    Holder()
    {
        holder.setMainProgram(main);
        // Setting the main program does not activate it; a null background program does, as
        // mainProgramStartsActive() checks.
        holder.setProbeBackgroundProgram(nullptr);
    }
    void loadTask()
    {
        // One loaded line is enough for the task to count as loaded, and that decides whether
        // probe mode returns to it or to the main program.
        auto *data = new GCodeProgramData(&task, &task);
        task.setData(data);
        data->loadText(QStringLiteral("G0X1"));
    }

    // The order of these members matters: the recorder is built last because it needs the holder's
    // events, and the task is destroyed before the holder, which may still have it as its active
    // program.
    ActiveProgramHolder holder;
    GCodeProgram *main = new GCodeProgram;
    GCodeProgram task;
    SignalRecorder recorder { holder.events() };
};

} // namespace

class TestActiveProgramHolder : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void mainProgramStartsActive();
    void ownsTheProbeProgramHandedIn();
    void probeModeSequences_data();
    void probeModeSequences();
    void backgroundProgramInProbeMode();
    void mainExecutorChangesOfTheActiveProgramOnly();
    void loadedPrograms();
    void orchestratorFlags();
    void scriptValues();
};

void TestActiveProgramHolder::mainProgramStartsActive()
{
    ActiveProgramHolder holder;
    holder.setActiveProgram(nullptr); // no main program yet: nothing
    QVERIFY(!holder.activeProgram());
    auto *main = new GCodeProgram;
    holder.setMainProgram(main);
    // The second main program is ignored: further down it is the first one that becomes active.
    holder.setMainProgram(new GCodeProgram(main)); // once only
    QVERIFY(!holder.activeProgram());
    // Nobody has loaded a text here, so becoming the main program is what gives it loaded data.
    QVERIFY(main->data() && main->data()->isLoaded());

    SignalRecorder recorder(holder.events());
    holder.setProbeBackgroundProgram(nullptr);
    QCOMPARE(holder.activeProgram(), main);
    QCOMPARE(recorder.take(), QStringList { "activeProgramChanged" });
    // The context is a child of the active program. Activating the same program again must neither
    // signal nor replace it, or whatever hangs on the context would be lost without a change.
    QObject *context = holder.activeProgramContext();
    QCOMPARE(context->parent(), main);
    holder.setActiveProgram(main);
    QVERIFY(recorder.take().isEmpty());
    QCOMPARE(holder.activeProgramContext(), context);
}

void TestActiveProgramHolder::ownsTheProbeProgramHandedIn()
{
    auto *probe = new ProbeProgram;
    // A QPointer turns null when its object is destroyed, so it can tell after the inner scope
    // that the holder deleted the probe program.
    const QPointer<ProbeProgram> watched = probe;
    {
        ActiveProgramHolder holder(probe);
        holder.setProbeMode(true);
        QCOMPARE(holder.activeProgram(), probe);
    }
    QVERIFY(watched.isNull());
}

void TestActiveProgramHolder::probeModeSequences_data()
{
    QTest::addColumn<bool>("taskActive");
    QTest::addColumn<bool>("taskLoaded");
    QTest::addColumn<bool>("backToTask");
    QTest::newRow("from the main program") << false << false << false;
    QTest::newRow("from a loaded task program") << true << true << true;
    // A task without data is no place to return to, so here the main program follows the probe
    // program although the task was active before.
    QTest::newRow("from a task program without data") << true << false << false;
}

void TestActiveProgramHolder::probeModeSequences()
{
    QFETCH(bool, taskActive);
    QFETCH(bool, taskLoaded);
    QFETCH(bool, backToTask);

    Holder h;
    if (taskLoaded)
        h.loadTask();
    if (taskActive)
        h.holder.setActiveProgram(&h.task);
    // Taken before the switch: this program must be the background program in probe mode, loaded
    // or not.
    ProgramWithData *before = h.holder.activeProgram();
    QPointer<QObject> context = h.holder.activeProgramContext();
    h.recorder.take();

    h.holder.setProbeMode(true);
    QCOMPARE(h.recorder.take(), (QStringList { "activeProgramChanged", "probeModeChanged" }));
    QVERIFY(h.holder.isProbeProgramActive());
    QCOMPARE(h.holder.activeProgram(), h.holder.probeProgram());
    QCOMPARE(h.holder.probeBackgroundProgram(), before);
    QVERIFY(context.isNull()); // a new context at each change
    h.holder.setProbeMode(true);
    QVERIFY(h.recorder.take().isEmpty());

    h.holder.setProbeMode(false);
    QCOMPARE(h.recorder.take(), (QStringList { "activeProgramChanged", "probeModeChanged" }));
    QVERIFY(!h.holder.isProbeProgramActive());
    QCOMPARE(h.holder.activeProgram(), backToTask ? &h.task : h.main);
    // Leaving swaps the roles, so the probe program is now the background program.
    QCOMPARE(h.holder.probeBackgroundProgram(), h.holder.probeProgram());

    // Off once more, with the probe program's lines loaded meanwhile, leaves
    // probe mode off.
    ProbeProgram *probe = h.holder.probeProgram();
    auto *probeData = new GCodeProgramData(probe, probe);
    probe->setData(probeData);
    probeData->loadText(QStringLiteral("G0X1"));
    // The background program is now the probe program itself, and with loaded lines it would
    // qualify as the program to return to. A second switch-off that did not check the mode first
    // would therefore activate it again.
    h.holder.setProbeMode(false);
    QVERIFY(h.recorder.take().isEmpty());
    QCOMPARE(h.holder.activeProgram(), backToTask ? &h.task : h.main);
}

void TestActiveProgramHolder::backgroundProgramInProbeMode()
{
    Holder h;
    h.loadTask();
    h.holder.setProbeMode(true);
    h.recorder.take();

    h.holder.setProbeBackgroundProgram(&h.task);
    QCOMPARE(h.recorder.take(), QStringList { "probeBackgroundProgramChanged" });
    h.holder.setProbeBackgroundProgram(&h.task);
    // Neither the same background program again nor the probe program, which is the active one,
    // changes anything.
    h.holder.setProbeBackgroundProgram(h.holder.probeProgram());
    QVERIFY(h.recorder.take().isEmpty());
    QVERIFY(h.holder.isProbeProgramActive());

    h.holder.setProbeMode(false);
    // The main program was active when probe mode began; the task comes up because it was made the
    // background program meanwhile.
    QCOMPARE(h.holder.activeProgram(), &h.task);
    QCOMPARE(h.recorder.take(), (QStringList { "activeProgramChanged", "probeModeChanged" }));

    // A destroyed active program reads as null, and probe mode stays off.
    {
        GCodeProgram gone;
        h.holder.setActiveProgram(&gone);
    }
    QVERIFY(!h.holder.activeProgram());
    QVERIFY(!h.holder.isProbeProgramActive());
}

void TestActiveProgramHolder::mainExecutorChangesOfTheActiveProgramOnly()
{
    Holder h;
    auto executor = SharedPtrDelayedDelete::makeShared<StringExecutor>();
    h.recorder.take();
    h.main->setMainExecutor(executor);
    QCOMPARE(h.recorder.take(), QStringList { "mainExecutorChanged" });

    // An active program that has a main executor announces it on activation.
    h.holder.setActiveProgram(&h.task);
    QCOMPARE(h.recorder.take(), QStringList { "activeProgramChanged" });
    h.holder.setActiveProgram(h.main);
    QCOMPARE(h.recorder.take(), (QStringList { "activeProgramChanged", "mainExecutorChanged" }));

    h.holder.setActiveProgram(&h.task);
    h.recorder.take();
    // The main program is in the background now, so its new executor must not be announced as that
    // of the active program.
    h.main->setMainExecutor(SharedPtrDelayedDelete::makeShared<StringExecutor>());
    QVERIFY(h.recorder.take().isEmpty());
}

void TestActiveProgramHolder::loadedPrograms()
{
    Holder h;
    // The probe program has no data yet and so is not listed.
    QCOMPARE(h.holder.loadedPrograms(), QList<ProgramWithData *> { h.main });

    h.loadTask();
    h.holder.setActiveProgram(&h.task);
    auto *probeData = new GCodeProgramData(h.holder.probeProgram(), h.holder.probeProgram());
    h.holder.probeProgram()->setData(probeData);
    probeData->loadText(QStringLiteral("G0X0"));
    QList<ProgramWithData *> programs = h.holder.loadedPrograms();
    // Both lists are sorted by address, so the check does not depend on the order in which the
    // holder lists its programs.
    std::sort(programs.begin(), programs.end());
    QList<ProgramWithData *> expected { h.main, &h.task, h.holder.probeProgram() };
    std::sort(expected.begin(), expected.end());
    QCOMPARE(programs, expected);
}

void TestActiveProgramHolder::orchestratorFlags()
{
    ProgramsOrchestrator orchestrator;
    QCOMPARE(ProgramsOrchestrator::instance(), &orchestrator);
    SignalRecorder recorder(&orchestrator);
    // These two calls repeat the initial values and so stay silent; the file name does change, but
    // has no signal among those recorded.
    orchestrator.setCheckMode(false);
    orchestrator.setUseHeightMap(false);
    orchestrator.setHeightMapFileName("a.map");
    QVERIFY(recorder.take().isEmpty());
    orchestrator.setCheckMode(true);
    orchestrator.setUseHeightMap(true);
    orchestrator.applyHeightMap();
    QCOMPARE(recorder.take(),
        (QStringList { "checkModeChanged", "useHeightMapChanged", "requestApplyHeightMap" }));
    QCOMPARE(orchestrator.heightMapFileName(), QStringLiteral("a.map"));
}

void TestActiveProgramHolder::scriptValues()
{
    Coordinates coordinates;
    QVERIFY(coordinates.setProperty("x", 0.1));
    // The coordinate is kept as a float: 0.1 comes back as about 0.1000000015. QCOMPARE allows
    // doubles a relative difference of about 1e-12, so comparing with plain 0.1 would fail.
    QCOMPARE(coordinates.property("x").toDouble(), double(0.1f));
    Coordinates copy(coordinates);
    QCOMPARE(copy.x(), double(0.1f));

    ParserState state;
    state.setProperty("f", 1200);
    state.setProperty("s", 18000);
    state.setProperty("cs", "G54");
    QString text;
    // The temporary QDebug ends with the statement, so the text is complete on the next line;
    // trimmed() removes the space that QDebug may leave after a value.
    QDebug(&text) << ParserState(state);
    QCOMPARE(text.trimmed(),
        QStringLiteral("ParserState{feed:1200, spindleSpeed:18000, coordinateSystem:G54}"));
}

QTEST_MAIN(TestActiveProgramHolder)
#include "tst_activeprogramholder.moc"
