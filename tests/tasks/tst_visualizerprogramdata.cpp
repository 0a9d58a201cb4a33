/*
 * Checks when the tool path model attached to a program's data is rebuilt, and what geometry and
 * bounds it then gives. Single edits only schedule a rebuild, so a burst of them ends in one once
 * the event loop runs, while replaced text is built at once. The tests count modelChanged and call
 * settle() afterwards to show that no further rebuild was waiting. The last tests ask for geometry
 * and machine limits through the access object, with and without data behind it.
 */
#include "gcode/gcodemodel.h"
#include "gcode/programs/gcodeprogram.h"
#include "support/gantryprogram.h"
#include "tasks/visualizerdataaccess.h"

#include <QSignalSpy>
#include <QTest>
#include <QTimer>

namespace {

// The largest X of the path, which tells the tests which version of the text the model was built
// from.
float upperX(const VisualizerProgramData *model)
{
    return model->geometry()->info().bounds().upper()[0];
}

// Lets every event posted so far run, twice over.
void settle()
{
    // The second pass picks up events that were posted while the first one ran.
    for (int i = 0; i < 2; ++i)
        QCoreApplication::processEvents(QEventLoop::AllEvents);
}

} // namespace

class TestVisualizerProgramData : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void burstOfEditsRebuildsOnce();
    void replacedTextRebuildsAtOnce();
    void refreshDuringABuildRunsAfterIt();
    void unloadedDataIsNotRebuilt();
    void blockedRefreshIsNotRebuilt();
    void lineStatesFollowThePredicate();
    void missingParserFailsTheLoad();
    void accessWithoutDataAnswersNothing();
    void machineBounds_data();
    void machineBounds();
};

void TestVisualizerProgramData::burstOfEditsRebuildsOnce()
{
    GCodeProgram program;
    ProgramData *data = support::loadGantryProgram(&program, "G1 X1\nG1 X2\nG1 X3");
    auto *model = data->findChild<VisualizerProgramData *>();
    QVERIFY(model && model->isLoaded());
    QCOMPARE(upperX(model), 3.0f);
    QCOMPARE(model->program(), &program);
    QSignalSpy rebuilt(model, &VisualizerProgramData::modelChanged);

    data->setLine(0, "G1 X4");
    for (int i = 0; i < 10; ++i)
        data->setLine(1, QStringLiteral("G1 X%1").arg(10 + i));
    // No event has been processed since the edits, so none of the eleven may have caused a rebuild
    // yet.
    QCOMPARE(rebuilt.count(), 0);
    QTRY_COMPARE(rebuilt.count(), 1);
    settle();
    QCOMPARE(rebuilt.count(), 1);
    QCOMPARE(upperX(model), 19.0f);

    // An insertion, a change and a removal in one go also count as a single burst. The new fourth
    // line gives the bound of 30.
    data->insertLines(3, 1);
    data->setLine(3, "G1 X30");
    data->removeLines(0, 1);
    QTRY_COMPARE(rebuilt.count(), 2);
    settle();
    QCOMPARE(rebuilt.count(), 2);
    QCOMPARE(upperX(model), 30.0f);
}

void TestVisualizerProgramData::replacedTextRebuildsAtOnce()
{
    GCodeProgram program;
    ProgramData *data = support::loadGantryProgram(&program, "G1 X1");
    auto *model = data->findChild<VisualizerProgramData *>();
    QSignalSpy rebuilt(model, &VisualizerProgramData::modelChanged);
    ProgramData other;
    other.loadText("G1 X7");

    data->swapData(&other);
    QCOMPARE(rebuilt.count(), 1); // no turn of the event loop needed
    QCOMPARE(upperX(model), 7.0f);
    settle();
    QCOMPARE(rebuilt.count(), 1);
}

void TestVisualizerProgramData::refreshDuringABuildRunsAfterIt()
{
    // Long enough that the build waits in the event loop at least once.
    QStringList text;
    for (int i = 0; i < 100000; ++i)
        text << QStringLiteral("G1 X%1").arg(i % 100);
    GCodeProgram program;
    bool shown = false;
    // The function is asked whether line states are wanted, so changing the variable later changes
    // the answer for the next build.
    ProgramData *data = support::loadGantryProgram(&program, "G1 X1", [&shown] { return shown; });
    auto *model = data->findChild<VisualizerProgramData *>();
    QSignalSpy rebuilt(model, &VisualizerProgramData::modelChanged);
    bool duringBuild = false;
    // The line-state option switched on while the text's first build runs.
    QTimer::singleShot(0, model, [&] {
        duringBuild = model->state() == AProgramData::LOADING;
        shown = true;
        model->scheduleRefresh();
    });

    data->unload();
    data->loadText(text.join(QLatin1Char('\n')));
    // Already set when loadText() returns, so the refresh was requested while the build was still
    // running.
    QVERIFY(duringBuild);
    // One signal for the build of the text and one for the refresh that had to wait for it. Only
    // the second build saw the option switched on, which the line flags confirm.
    QTRY_COMPARE(rebuilt.count(), 2);
    settle();
    QCOMPARE(rebuilt.count(), 2);
    QVERIFY(model->tracksLineStates());
    QCOMPARE(model->geometry()->lineFlags().count(), model->geometry()->lines().count());
}

void TestVisualizerProgramData::unloadedDataIsNotRebuilt()
{
    GCodeProgram program;
    ProgramData *data = support::loadGantryProgram(&program, "G1 X1\nG1 X2");
    auto *model = data->findChild<VisualizerProgramData *>();
    QSignalSpy rebuilt(model, &VisualizerProgramData::modelChanged);
    // Unloads the model only; the program's data stays loaded and can still be edited.
    model->unload();
    QCOMPARE(upperX(model), 0.0f); // the empty model

    data->setLine(0, "G1 X5");
    // An explicit request is ignored as well, not only the one that follows from an edit.
    model->scheduleRefresh();
    settle();
    QCOMPARE(rebuilt.count(), 0);
    QVERIFY(!model->isLoaded());
}

void TestVisualizerProgramData::blockedRefreshIsNotRebuilt()
{
    GCodeProgram program;
    ProgramData *data = support::loadGantryProgram(&program, "G1 X1");
    auto *model = data->findChild<VisualizerProgramData *>();
    QSignalSpy rebuilt(model, &VisualizerProgramData::modelChanged);
    {
        // Refreshing is held back for as long as this object lives, so the braces set the length
        // of the block. It covers both an edit, which would schedule a rebuild, and replaced text,
        // which would build at once.
        const DeferredCall blocked = model->refreshBlocker();
        data->setLine(0, "G1 X5");
        ProgramData other;
        other.loadText("G1 X6");
        data->swapData(&other);
        settle();
        QCOMPARE(rebuilt.count(), 0);
    }
    // The first edit after the block gives a single rebuild, made from the text as it is now.
    data->setLine(0, "G1 X8");
    QTRY_COMPARE(rebuilt.count(), 1);
    QCOMPARE(upperX(model), 8.0f);
}

void TestVisualizerProgramData::lineStatesFollowThePredicate()
{
    GCodeProgram program;
    bool shown = false;
    ProgramData *data
        = support::loadGantryProgram(&program, "G1 X1\nG1 X2", [&shown] { return shown; });
    auto *model = data->findChild<VisualizerProgramData *>();
    QVERIFY(!model->tracksLineStates());
    QCOMPARE(model->geometry()->lineFlags().count(), 0);

    shown = true;
    QSignalSpy rebuilt(model, &VisualizerProgramData::modelChanged);
    // The changed answer has no effect by itself; it takes a new build to add the flags, one for
    // each line.
    model->scheduleRefresh();
    QTRY_COMPARE(rebuilt.count(), 1);
    QVERIFY(model->tracksLineStates());
    QCOMPARE(model->geometry()->lineFlags().count(), model->geometry()->lines().count());
    QVERIFY(model->geometry()->lines().count() > 0);

    // Drops the flags at once without a rebuild, even though the function still answers true.
    model->stopTrackingLineStates();
    QVERIFY(!model->tracksLineStates());
    QCOMPARE(model->geometry()->lineFlags().count(), 0);
}

void TestVisualizerProgramData::missingParserFailsTheLoad()
{
    ProgramData data;
    auto *model = data.findOrCreateChild<VisualizerProgramData>();
    data.loadText("G1 X1");
    // The failure stays with the model: the text itself loads normally.
    QVERIFY(data.isLoaded());
    QVERIFY(!model->isLoaded());
    // load() returns the error text, or nothing on success, which would show here as an empty
    // string.
    QCOMPARE(
        model->load().value_or(QString()), QStringLiteral("No drawing settings for the tool path"));
}

void TestVisualizerProgramData::accessWithoutDataAnswersNothing()
{
    const Bounds zero = Bounds::fromPoints(Vector3D(0, 0, 0), Vector3D(0, 0, 0));
    for (const auto &access :
        { std::make_shared<VisualizerDataAccess>(static_cast<Executable *>(nullptr)),
            std::make_shared<VisualizerDataAccess>(static_cast<ProgramWithData *>(nullptr)) }) {
        QCOMPARE(access->geometry(), nullptr);
        QCOMPARE(access->bounds(), zero);
        QVERIFY(!access->isLathe());
        QVERIFY(!access->usesRotaryAxis());
        // An offset of -500 would put a path outside the machine; without geometry there is
        // nothing to judge, so the answer is false.
        QVERIFY(!access->exceedsMachineBounds(Vector3D(-500, 0, 0), Vector3D(1, 1, 1)));
    }
    GCodeProgram unequipped;
    auto *data = new GCodeProgramData(&unequipped, &unequipped);
    unequipped.setData(data);
    data->loadText("G1 X1");
    // The program has loaded text but was given no tool path model, so there is no geometry to
    // return.
    QCOMPARE(VisualizerDataAccess(&unequipped).geometry(), nullptr);
}

void TestVisualizerProgramData::machineBounds_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<Vector3D>("offset");
    QTest::addColumn<Vector3D>("travel");
    QTest::addColumn<bool>("exceeds");

    const Vector3D none(0, 0, 0);
    // Travel on Z is negative, so the allowed range runs from -50 up to 0 and -5 fits. On X the
    // offset gives 10 + 100 = 110, well below 300.
    QTest::newRow("inside") << "G1 X10 Y10 Z-5" << Vector3D(100, 100, 0) << Vector3D(300, 300, -50)
                            << false;
    // 10 + 295 = 305, which is past the travel of 300, although the path alone would fit.
    QTest::newRow("offset moves it out on X")
        << "G1 X10 Y10" << Vector3D(295, 0, 0) << Vector3D(300, 300, -50) << true;
    QTest::newRow("below the origin") << "G1 X-1 Y10" << none << Vector3D(300, 300, -50) << true;
    // Z40 would be outside any downward travel; a travel of 0 switches the check off for that
    // axis.
    QTest::newRow("zero travel on Z is not judged")
        << "G1 X10 Y10 Z40" << none << Vector3D(300, 300, 0) << false;
    // The limit itself is allowed: 300 against a travel of 300 does not exceed it.
    QTest::newRow("on the edge fits") << "G1 X300 Y300" << none << Vector3D(300, 300, 0) << false;
}

void TestVisualizerProgramData::machineBounds()
{
    QFETCH(QString, text);
    QFETCH(Vector3D, offset);
    QFETCH(Vector3D, travel);
    QFETCH(bool, exceeds);

    GCodeProgram program;
    support::loadGantryProgram(&program, text);
    // The pointer's type selects the constructor for an Executable.
    Executable *executable = &program;
    const VisualizerDataAccess access(executable);
    QVERIFY(access.geometry());
    QVERIFY(!access.isLathe());
    QCOMPARE(access.exceedsMachineBounds(offset, travel), exceeds);
}

QTEST_MAIN(TestVisualizerProgramData)
#include "tst_visualizerprogramdata.moc"
