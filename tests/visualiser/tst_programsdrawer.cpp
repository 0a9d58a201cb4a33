/*
 * Tests how the programs drawer keeps the drawn paths in step with the active program, its data
 * and the settings. Making a program active in the holder leads the programs drawer to prepare the
 * path data, choose a drawer kind and hang a drawer under the program; replacing or unloading the
 * program takes that drawer away again. Path drawers are replaced by fakes that write down the
 * calls they get. Holder, programs and programs drawer are made afresh for each test, while the
 * application with its controller and the settings object are shared, so cleanup() has to put
 * changed settings back.
 */
#include "controller/axes.h"
#include "controller/controller.h"
#include "gcode/gcodeprogramdata.h"
#include "gcode/gcodeviewparse.h"
#include "gcode/programs/activeprogramholder.h"
#include "gcode/programs/gcodeprogram.h"
#include "machine/aapplication.h"
#include "machine/heightmapprobeprogram.h"
#include "settings/mainsettings.h"
#include "support/tempapplicationdirectory.h"
#include "tasks/visualizerprogramdata.h"
#include "visualiser/drawers/heightmapprogramdrawer.h"
#include "visualiser/drawers/pathprogramdrawer.h"
#include "visualiser/programs/programsdrawer.h"
#include "visualiser/programs/visdatainitializer.h"

#include <QPointer>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QWidget>
#include <QtTest>

#include <memory>
#include <stdexcept>

namespace {

// Stands in for the gantry, lathe and rotary drawers: it records what the
// programs drawer asks of it.
class FakePathDrawer : public PathProgramDrawer
{
    Q_OBJECT
public:
    FakePathDrawer(ProgramWithData *program, ProgramsDrawer::DrawerKind kind)
        : PathProgramDrawer(program)
        , kind(kind)
    { }

    void setDrawnLine(int programLine) override
    {
        calls << QStringLiteral("drawn %1").arg(programLine);
    }
    void moveDrawnLine(int programLine, int previousProgramLine) override
    {
        calls << QStringLiteral("move %1 %2").arg(programLine).arg(previousProgramLine);
    }
    // The flag is written as a number, so an executed path shows up as "reset 1".
    void resetFlags(bool executed) override { calls << QStringLiteral("reset %1").arg(executed); }

    const ProgramsDrawer::DrawerKind kind;
    // Calls in the order they came, with their arguments, so one comparison checks both.
    QStringList calls;
};

class ProgramsDrawerWithFakes : public ProgramsDrawer
{
protected:
    // The base still chooses the kind; the fake only keeps it for the tests to read. Height map
    // drawers don't come through here, so probe mode gets the real one.
    PathProgramDrawer *createPathDrawer(ProgramWithData *program, DrawerKind kind) override
    {
        return new FakePathDrawer(program, kind);
    }
};

// The parent that hands the holder down.
class Services : public MainProviderInheritable
{
public:
    void hand(ActiveProgramHolder *holder, MainProviderInheritable *child)
    {
        // Only the holder is given and the other services stay null, so the tests also show that
        // the programs drawer manages without them.
        setServices(nullptr, nullptr, nullptr, holder, nullptr);
        initChild(child);
    }
};

// Null when the program has no drawer, and also when its drawer is no fake, as with the probe
// program's height map.
FakePathDrawer *fakeOf(ProgramWithData *program)
{
    return qobject_cast<FakePathDrawer *>(ProgramDrawer::drawerOf(program));
}

// Reads the drawable that emission i carried, null when the signal said that none is active. The
// index must be below the spy's count.
ADrawable *reported(const QSignalSpy &spy, int i) { return spy.at(i).at(0).value<ADrawable *>(); }

} // namespace

class TestProgramsDrawer : public QObject
{
    Q_OBJECT

    support::TemporaryApplicationDirectory m_folder;
    std::unique_ptr<AApplication> m_application;
    MainSettings m_settings;
    std::unique_ptr<ActiveProgramHolder> m_holder;
    // Parent of the programs made by program(), so deleting it frees them all at once.
    std::unique_ptr<QObject> m_programs;
    std::unique_ptr<ProgramsDrawer> m_drawer;

    // Usable only once initTestCase() has waited for the controller.
    controller::Axis *axisA() const { return m_application->controller()->axes.object()->a(); }
    HeightMapProbeProgram *probeProgram() const
    {
        // The cast holds because init() builds the holder with a program of this type.
        return static_cast<HeightMapProbeProgram *>(m_holder->probeProgram());
    }
    // A loaded G-code program of the text.
    GCodeProgram *program(const QString &text)
    {
        // The new program is loaded but not active: nothing is drawn until a test gives it to the
        // holder.
        auto *program = new GCodeProgram(m_programs.get());
        auto *data = new GCodeProgramData(program, program);
        program->setData(data);
        data->loadText(text);
        return program;
    }
    // In the order the drawers were added, so a replacement stands last.
    QList<ADrawable *> shown() const { return m_drawer->children(); }

private Q_SLOTS:
    void initTestCase()
    {
        // The controller's axes, which decide the rotary view.
        m_application = std::make_unique<AApplication>(qApp);
        QTRY_VERIFY(m_application->controller());
        // The settings are reached through a static pointer to a member of this object, which is
        // why cleanupTestCase() clears it again.
        MainProviderInheritable::setMainSettings(&m_settings);
    }
    void cleanupTestCase()
    {
        MainProviderInheritable::setMainSettings(nullptr);
        m_application.reset();
    }
    void init()
    {
        // The holder has both its probe program and a main program before the programs drawer gets
        // to see it.
        m_holder = std::make_unique<ActiveProgramHolder>(new HeightMapProbeProgram);
        m_holder->setMainProgram(new GCodeProgram);
        m_programs = std::make_unique<QObject>();
        m_drawer = std::make_unique<ProgramsDrawerWithFakes>();
        Services().hand(m_holder.get(), m_drawer.get());
    }
    void cleanup()
    {
        // The programs drawer goes first, while the programs that its drawers hang under still
        // exist. The settings are reset after it, so that no drawer reacts to them.
        m_drawer.reset();
        m_programs.reset();
        m_holder.reset();
        m_settings.reset();
        // The axis belongs to the shared controller and not to the settings, so it needs its own
        // step; left enabled, it could turn a later test's path into a rotary one.
        axisA()->setEnabled(false);
    }

    void secondProgramReplacesTheFirst();
    void probeModeShowsBothKinds();
    void reloadEndsWithOneDrawer();
    void visualizationSwitch();
    void arrivingProgramsAreAnnouncedOnce();
    void attachesOnce();
    void drawerKind_data();
    void drawerKind();
    void parserSettings_data();
    void parserSettings();
    void failuresGiveNoDrawer_data();
    void failuresGiveNoDrawer();
};

void TestProgramsDrawer::secondProgramReplacesTheFirst()
{
    GCodeProgram *first = program(QStringLiteral("G1 X10"));
    m_holder->setActiveProgram(first);
    QPointer<FakePathDrawer> firstDrawer = fakeOf(first);
    QVERIFY(firstDrawer);
    QCOMPARE(firstDrawer->kind, ProgramsDrawer::GantryDrawer);
    QCOMPARE(shown(), QList<ADrawable *> { firstDrawer });

    // Made after the first program was shown, so it counts the reports of the switch alone.
    QSignalSpy active(m_drawer.get(), &ProgramsDrawer::activeDrawableChanged);
    GCodeProgram *second = program(QStringLiteral("G1 Y10"));
    m_holder->setActiveProgram(second);
    QVERIFY(firstDrawer.isNull());
    QPointer<FakePathDrawer> secondDrawer = fakeOf(second);
    QVERIFY(secondDrawer);
    // The switch is reported in two steps: null when the old drawer goes, then the new drawer.
    // Listeners are thus never left with a pointer to the deleted one.
    QCOMPARE(active.size(), 2);
    QCOMPARE(reported(active, 0), nullptr);
    QCOMPARE(reported(active, 1), secondDrawer.data());
    QCOMPARE(shown(), QList<ADrawable *> { secondDrawer });
    // Not probing: the path keeps its own state.
    QVERIFY(secondDrawer->calls.isEmpty());

    // The last G-code drawer gets the view's requests and reports the tool.
    QSignalSpy positions(m_drawer.get(), &ProgramsDrawer::toolPosChanged);
    Q_EMIT secondDrawer->toolPosChanged(Vector6D(1, 2, 3, 4, 5, 6));
    QCOMPARE(positions.size(), 1);
    QCOMPARE(positions.first().first().value<Vector6D>(), Vector6D(1, 2, 3, 4, 5, 6));
    m_drawer->setDrawnLine(7);
    m_drawer->setDrawnRange(10, 4);
    QCOMPARE(secondDrawer->calls, (QStringList { "drawn 7", "move 10 4" }));

    // The programs drawer deletes the drawers it made.
    m_drawer.reset();
    QVERIFY(secondDrawer.isNull());
}

void TestProgramsDrawer::probeModeShowsBothKinds()
{
    GCodeProgram *first = program(QStringLiteral("G1 X10"));
    m_holder->setActiveProgram(first);
    QPointer<FakePathDrawer> firstDrawer = fakeOf(first);
    QVERIFY(firstDrawer);
    // The height map can only be drawn from loaded data, so the probe program is generated before
    // probe mode starts.
    probeProgram()->generate();
    QVERIFY(probeProgram()->data()->isLoaded());

    QSignalSpy active(m_drawer.get(), &ProgramsDrawer::activeDrawableChanged);
    m_holder->setProbeMode(true);
    QPointer<HeightmapProgramDrawer> heightMap
        = qobject_cast<HeightmapProgramDrawer *>(ProgramDrawer::drawerOf(probeProgram()));
    QVERIFY(heightMap);
    // The path that was active stays as the background, with the same drawer as before, and the
    // height map is added after it.
    QCOMPARE(shown(), (QList<ADrawable *> { firstDrawer, heightMap }));
    // Only the last report counts here; how many come before it is left open.
    QCOMPARE(reported(active, active.size() - 1), heightMap.data());
    // While probing the background path shows as done.
    QCOMPARE(firstDrawer->calls, QStringList { "reset 1" });

    // Another background replaces only the path.
    GCodeProgram *second = program(QStringLiteral("G1 Y5"));
    m_holder->setProbeBackgroundProgram(second);
    QVERIFY(firstDrawer.isNull());
    QPointer<FakePathDrawer> secondDrawer = fakeOf(second);
    QVERIFY(secondDrawer);
    // The height map drawer was kept and now stands first, since the new path was added after it.
    QCOMPARE(shown(), (QList<ADrawable *> { heightMap, secondDrawer }));
    QCOMPARE(secondDrawer->calls, QStringList { "reset 1" });

    // Back to the background program: one drawer, made afresh.
    m_holder->setProbeMode(false);
    QCOMPARE(m_holder->activeProgram(), second);
    QVERIFY(heightMap.isNull());
    QVERIFY(secondDrawer.isNull());
    QVERIFY(fakeOf(second));
    QCOMPARE(shown(), QList<ADrawable *> { fakeOf(second) });
    // A drawer that had been reset as done would still carry that call; the fresh one starts with
    // the path's own state.
    QVERIFY(fakeOf(second)->calls.isEmpty());
    QCOMPARE(reported(active, active.size() - 1), fakeOf(second));
}

void TestProgramsDrawer::reloadEndsWithOneDrawer()
{
    GCodeProgram *first = program(QStringLiteral("G1 X10\nG1 Y10"));
    m_holder->setActiveProgram(first);
    QPointer<FakePathDrawer> before = fakeOf(first);
    QVERIFY(before);
    first->data()->reload(true);
    QVERIFY(before.isNull());
    // Checked without running the event loop: the reload itself has to delete the old drawer and
    // make the new one.
    QVERIFY(fakeOf(first));
    QCOMPARE(shown(), QList<ADrawable *> { fakeOf(first) });

    // Unloaded: nothing shown until the data loads again.
    QSignalSpy active(m_drawer.get(), &ProgramsDrawer::activeDrawableChanged);
    first->data()->unload();
    QVERIFY(shown().isEmpty());
    // The unload reports null and the later load reports the new drawer, the same two steps as for
    // a change of program.
    QCOMPARE(reported(active, 0), nullptr);
    first->data()->load();
    QCOMPARE(shown(), QList<ADrawable *> { fakeOf(first) });
    QCOMPARE(reported(active, 1), fakeOf(first));
}

void TestProgramsDrawer::visualizationSwitch()
{
    GCodeProgram *first = program(QStringLiteral("G1 X10"));
    m_holder->setActiveProgram(first);
    QPointer<FakePathDrawer> drawer = fakeOf(first);
    QVERIFY(drawer);
    VisualizerProgramData *visualData = drawer->visualizerData();
    QVERIFY(visualData->tracksLineStates());

    // Off: the path loses its line states, the drawer (and its box) stays.
    m_settings.visualization.setValue(false);
    QVERIFY(!visualData->tracksLineStates());
    // A null here would mean that switching off had rebuilt the path instead of only dropping its
    // line states.
    QVERIFY(drawer);

    // On: one rebuild, which makes the drawer anew.
    m_settings.visualization.setValue(true);
    QVERIFY(visualData->isRefreshScheduled());
    // The rebuild is merely scheduled by the setting, so the old drawer is still there until the
    // event loop runs.
    QTRY_VERIFY(drawer.isNull());
    // Not waited for: once the old drawer is gone, the new one has to be there already.
    QVERIFY(fakeOf(first));
    QCOMPARE(shown().size(), 1);
    QVERIFY(visualData->tracksLineStates());
}

void TestProgramsDrawer::arrivingProgramsAreAnnouncedOnce()
{
    QSignalSpy arrived(m_drawer.get(), &ProgramsDrawer::programArrived);
    GCodeProgram *first = program(QStringLiteral("G1 X10"));
    m_holder->setActiveProgram(first);
    QCOMPARE(arrived.size(), 1);
    QCOMPARE(reported(arrived, 0), fakeOf(first));

    // Its path built again, as a setting asks: the same program, no arrival.
    m_settings.visualization.setValue(false);
    m_settings.visualization.setValue(true);
    // Taken after both switches but still the old drawer, because the rebuild waits for the event
    // loop. Its end therefore marks the moment the rebuild has run.
    QPointer<FakePathDrawer> before = fakeOf(first);
    QTRY_VERIFY(before.isNull());
    QVERIFY(fakeOf(first));
    QCOMPARE(arrived.size(), 1);

    // Loaded anew, it arrives again; so does another program.
    first->data()->reload(true);
    QCOMPARE(arrived.size(), 2);
    QCOMPARE(reported(arrived, 1), fakeOf(first));
    GCodeProgram *second = program(QStringLiteral("G1 Y10"));
    m_holder->setActiveProgram(second);
    QCOMPARE(arrived.size(), 3);
    QCOMPARE(reported(arrived, 2), fakeOf(second));
}

void TestProgramsDrawer::attachesOnce()
{
    QWidget window;
    auto *inner = new QWidget(&window);
    // Declared after the window so that it is destroyed before it. The other way round, the window
    // would delete this stack object as one of its children.
    ProgramsDrawerWithFakes drawer;
    drawer.setParent(inner);

    GCodeProgram *first = program(QStringLiteral("G1 X10"));
    VisDataInitializer::attach(first->data(), &drawer);
    VisDataInitializer::attach(first->data(), m_drawer.get());
    const QList<VisDataInitializer *> made = first->data()->findChildren<VisDataInitializer *>();
    // The second call, for another programs drawer, has to find the data already attached and
    // leave it alone.
    QCOMPARE(made.size(), 1);
    // The progress parent is the top-level window, not the inner widget the drawer sits in. It
    // also shows that the first attach won, as m_drawer has no such window.
    QCOMPARE(made.first()->progressParent(), &window);

    // Someone else's registration for the tool path stays.
    GCodeProgram *second = program(QStringLiteral("G1 X10"));
    // Filled by the foreign initializer when the path data is created. Had attach() replaced that
    // registration, the list would stay empty.
    QList<VisualizerProgramData *> initialized;
    second->data()->setChildInitializer<VisualizerProgramData>(
        [&initialized](VisualizerProgramData *visualData) { initialized << visualData; });
    VisDataInitializer::attach(second->data(), &drawer);
    auto *visualData = second->data()->findOrCreateChild<VisualizerProgramData>();
    QCOMPARE(initialized, QList<VisualizerProgramData *> { visualData });
}

void TestProgramsDrawer::drawerKind_data()
{
    QTest::addColumn<QString>("text");
    // Enum values travel as int, which needs no metatype registration, and are cast back in the
    // test.
    QTest::addColumn<int>("machineType");
    QTest::addColumn<bool>("aEnabled");
    QTest::addColumn<int>("aAxisType");
    QTest::addColumn<bool>("latheRotaryPath");
    QTest::addColumn<int>("kind");
    const QString aMoves = QStringLiteral("G1 X10 A90\nG1 Y5 A180");
    // A rotary view takes three things together: the A axis enabled, an axis type that rotates the
    // part, and a path that moves A. This row has all of them, and each of the next three lacks
    // one and falls back to the gantry drawer.
    QTest::newRow("rotary") << aMoves << int(machine::Gantry) << true
                            << int(MainSettings::RotaryByY) << false
                            << int(ProgramsDrawer::RotaryDrawer);
    QTest::newRow("tangential blade")
        << aMoves << int(machine::Gantry) << true << int(MainSettings::RotaryTanBlade) << false
        << int(ProgramsDrawer::GantryDrawer);
    QTest::newRow("A disabled") << aMoves << int(machine::Gantry) << false
                                << int(MainSettings::RotaryByX) << false
                                << int(ProgramsDrawer::GantryDrawer);
    QTest::newRow("rotary view, no A move")
        << QStringLiteral("G1 X10 Y5") << int(machine::Gantry) << true
        << int(MainSettings::RotaryByX) << false << int(ProgramsDrawer::GantryDrawer);
    // Both lathe rows have the same text and axis settings; only the rotary path switch differs,
    // and it alone decides between gantry and lathe drawer.
    QTest::newRow("lathe, plain path")
        << QStringLiteral("G1 X10 Z-5") << int(machine::Lathe) << true
        << int(MainSettings::RotaryByX) << false << int(ProgramsDrawer::GantryDrawer);
    QTest::newRow("lathe, rotary path")
        << QStringLiteral("G1 X10 Z-5") << int(machine::Lathe) << true
        << int(MainSettings::RotaryByX) << true << int(ProgramsDrawer::LatheDrawer);
}

void TestProgramsDrawer::drawerKind()
{
    QFETCH(QString, text);
    QFETCH(int, machineType);
    QFETCH(bool, aEnabled);
    QFETCH(int, aAxisType);
    QFETCH(bool, latheRotaryPath);
    QFETCH(int, kind);
    m_settings.machineType.setValue(machine::MachineType(machineType));
    m_settings.aAxisType.setValue(MainSettings::RotaryAxisType(aAxisType));
    m_settings.showLatheRotaryPath.setValue(latheRotaryPath);
    // Settings and axis have to be in place before the program becomes active, because the kind is
    // chosen when the drawer is made.
    axisA()->setEnabled(aEnabled);

    GCodeProgram *shownProgram = program(text);
    m_holder->setActiveProgram(shownProgram);
    FakePathDrawer *drawer = fakeOf(shownProgram);
    QVERIFY(drawer);
    QCOMPARE(int(drawer->kind), kind);
    // The static query has to agree with the kind that was really handed to the factory.
    QCOMPARE(int(ProgramsDrawer::drawerKindOf(shownProgram)), kind);
    // The probe program gives a height map whatever machine and axis the row sets.
    QCOMPARE(ProgramsDrawer::drawerKindOf(probeProgram()), ProgramsDrawer::HeightMapDrawer);
}

void TestProgramsDrawer::parserSettings_data()
{
    QTest::addColumn<int>("spindleType");
    QTest::addColumn<QString>("rotaryAxis");
    QTest::addColumn<int>("latheAxis");
    // Axes count from 0 in the order X, Y, Z, A, B, C, so A is 3 and C is 5. The value -1 means
    // that the parser gets no lathe axis.
    QTest::newRow("stepper on A") << int(machine::StepMotor) << "A" << 3;
    QTest::newRow("stepper on C") << int(machine::StepMotor) << "C" << 5;
    // X is a known axis but a linear one, so it can't be the spindle and gives -1 like an unknown
    // letter.
    QTest::newRow("stepper on X") << int(machine::StepMotor) << "X" << -1;
    QTest::newRow("no such axis") << int(machine::StepMotor) << "Q" << -1;
    // Only a stepper spindle can be positioned as an axis, so the letter A has no effect here.
    QTest::newRow("frequency drive") << int(machine::VariableFrequencyDrive) << "A" << -1;
}

void TestProgramsDrawer::parserSettings()
{
    QFETCH(int, spindleType);
    QFETCH(QString, rotaryAxis);
    QFETCH(int, latheAxis);
    m_settings.latheSpindleType.setValue(machine::LatheSpindleType(spindleType));
    m_settings.latheRotaryAxis.setValue(rotaryAxis);
    m_settings.arcDegreeMode.setValue(false);
    m_settings.arcLength.setValue(0.25);
    axisA()->setRotationVector(0, 1, 0);

    GCodeProgram *first = program(QStringLiteral("G1 X10"));
    // Attached by hand: the program is never made active, so the initializer is tested without a
    // drawer.
    VisDataInitializer::attach(first->data(), m_drawer.get());
    auto *initializer = first->data()->findChild<VisDataInitializer *>();
    QVERIFY(initializer);
    GcodeViewParse parser;
    // Copies the settings above into a bare parser, which has no text to parse yet.
    initializer->initParser(&parser);
    QCOMPARE(parser.latheAxis(), latheAxis);
    QCOMPARE(parser.mode(), int(GcodeViewParse::Plain));
    QCOMPARE(parser.arcSegment(), 0.25);
    QCOMPARE(parser.isDegreeMode(), false);
    QCOMPARE(parser.rotaryAxis()[1], 1.0f);
    // An axis may point either way, so only the size is compared; a sign of 0 would flatten the
    // path along that axis.
    for (int i = 0; i < 3; ++i)
        QCOMPARE(std::abs(parser.axisSigns()[i]), 1.0f);
    // No tool control handed down.
    QCOMPARE(parser.spindleSpeed(), 0.0);
}

void TestProgramsDrawer::failuresGiveNoDrawer_data()
{
    QTest::addColumn<QString>("failure");
    QTest::addColumn<QString>("logged");
    QTest::newRow("no data") << "no data"
                             << "^ProgramsDrawer: no program data";
    // The data carries the mark of an attached initializer, but none was registered, so creating
    // the path data fails.
    QTest::newRow("marked without an initializer") << "marked"
                                                   << "^ProgramsDrawer: Type does not registered$";
    QTest::newRow("throwing initializer") << "throws"
                                          << "^ProgramsDrawer: broken$";
}

void TestProgramsDrawer::failuresGiveNoDrawer()
{
    QFETCH(QString, failure);
    QFETCH(QString, logged);
    GCodeProgram *shownProgram = nullptr;
    if (failure == QLatin1String("no data")) {
        // Made directly and not through program(), which would give it data.
        shownProgram = new GCodeProgram(m_programs.get());
    } else {
        shownProgram = program(QStringLiteral("G1 X10"));
        AProgramData *data = shownProgram->data();
        if (failure == QLatin1String("marked"))
            data->setProperty("vdi_ptr", QVariant::fromValue(static_cast<void *>(data)));
        else
            data->setChildInitializer<VisualizerProgramData>(
                [](VisualizerProgramData *) { throw std::runtime_error("broken"); });
    }
    // Has to stand before the activation that logs the message. Qt Test also fails the test if the
    // message never comes, so this line checks the log as well.
    QTest::ignoreMessage(QtDebugMsg, QRegularExpression(logged));
    // The exception of the throwing row must be caught on the way: it may reach the log, but not
    // the caller that changes the program.
    m_holder->setActiveProgram(shownProgram);
    QCOMPARE(ProgramDrawer::drawerOf(shownProgram), nullptr);
    QVERIFY(shown().isEmpty());
}

QTEST_MAIN(TestProgramsDrawer)
#include "tst_programsdrawer.moc"
