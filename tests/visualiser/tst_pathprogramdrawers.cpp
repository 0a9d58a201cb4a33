/*
 * Exercises the drawers that show a program's path, its bounds box, its marker and its turning
 * with a lathe or rotary axis. A typical test loads a short program, hands a drawer the bench's
 * services and starts a run that feeds no commands. It then plays the machine by setting line
 * indices, emitting execution signals or changing the position the board reports. The outcome is
 * read from the flags of the geometry lines, the colour ranges queued for the next frame, the
 * marker and the rotation. One bench with a connected board and one GL context serve the whole
 * run, so state can pass from test to test: cleanup() returns the board to Idle, and several tests
 * put back the settings or tool mode they changed.
 */
#include "controller/command/command.h"
#include "controller/config/config.h"
#include "controller/executors/programexecutor.h"
#include "controller/status/cncstatus.h"
#include "controller/workposition.h"
#include "gcode/gcodemodel.h"
#include "gcode/programs/gcodeprogram.h"
#include "services/controlbench.h"
#include "support/gantryprogram.h"
#include "support/messagelog.h"
#include "support/vectorstring.h"
#include "support/waitbound.h"
#include "vertexlists.h"
#include "visualiser/drawers/gcodedrawer.h"
#include "visualiser/drawers/lastexecutedline.h"
#include "visualiser/drawers/programboundsdrawer.h"
#include "visualiser/drawers/selectiondrawer.h"
#include "visualiser/programs/gcodeprogramdrawer.h"
#include "visualiser/programs/programsdrawer.h"
#include "visualiser/programs/programtoolpathdrawer.h"
#include "visualiser/programs/rotaryprogramdrawer.h"

#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QOpenGLShaderProgram>
#include <QPointer>
#include <QSignalSpy>
#include <QtTest>

#include <cmath>
#include <functional>
#include <memory>

using controller::command::Command;
using Ranges = QVector<GcodeDrawer::Range>;

// Kept outside the unnamed namespace on purpose: Q_INIT_RESOURCE declares an external function in
// the scope where it stands, and inside a namespace that function would not be found at link time.
static void initShaders() { Q_INIT_RESOURCE(shaders); }

namespace {

// An executor that feeds nothing: it runs until the test ends its run.
class IdleExecutor : public ProgramExecutor
{
public:
    // The error state is set before the finish is posted, so whoever handles the end of the run
    // can already tell success from abort.
    void end(bool ok)
    {
        resetError(!ok);
        postFinish();
    }
    // A command of this run, answered at once.
    void answer(const QString &text)
    {
        // selfPointer() names this executor as the command's source, so the executor has to be
        // held by a shared pointer, as startRun() does. Both signals carry the same command
        // object.
        const controller::command::TCommand command(new Command(text, selfPointer()));
        Q_EMIT cmdCreated(command);
        Q_EMIT commandAnswered(command);
    }

protected:
    // An empty command gives the run nothing to send, so its progress comes only from what the
    // test sets or emits.
    controller::command::TCommand nextCommand() override { return {}; }
    void doStart(ExecutionContext *) override { }
};

// A program whose execution indexes the test sets, run by an idle executor.
class FakeRunningProgram : public GCodeProgram
{
public:
    // The three indices are plain fields. Changing one sends no signal, so a test decides for
    // itself whether the drawer learns of it through an emitted signal or through the next
    // position report.
    int nextCommandIndex() const override { return next; }
    int responseCommandIndex() const override { return response; }
    int runCommandIndex() const override { return run; }

    // Starts a run and waits until it is under way.
    QSharedPointer<IdleExecutor> startRun()
    {
        // The executor is added to the program before it starts, so the program can follow the run
        // from its beginning. The result is null when the start does not arrive in time, which is
        // why callers verify it before use.
        auto executor = SharedPtrDelayedDelete::makeShared<IdleExecutor>();
        addExecutor(executor);
        QSignalSpy started(executor->signals(), &ExecutableSignals::started);
        executor->start(new ExecutionContext);
        // wait() counts only signals that arrive after it is called, so this relies on started
        // coming from the event loop and not from within start().
        return started.wait(support::waitBoundMs) ? executor : nullptr;
    }
    // Ends the run and waits for its end.
    static bool endRun(IdleExecutor *executor, bool ok)
    {
        // The spy must exist before the end is asked for. As in startRun(), the signal is expected
        // from the event loop, after end() has returned.
        QSignalSpy done(executor->signals(), &ExecutableSignals::done);
        executor->end(ok);
        return done.wait(support::waitBoundMs);
    }

    int next = 0;
    int response = 0;
    int run = -1;
};

// A milling board's settings: with none at all the station reads them again
// and again before it gives up.
const QList<QByteArray> millingBoard { "$32=0" };

// A straight path along X at the given Z, one tool-path line per program
// line: line n ends at x = n + 1.
QString straightPath(int lines, double z = 0)
{
    // Only the first line names Z; the later ones keep it, as G-code positions are modal.
    // straightPath(3, -1) gives "G1 X1 Z-1", "G1 X2", "G1 X3". The first line is written even for
    // a count of 0.
    QString text = QStringLiteral("G1 X1 Z%1\n").arg(z);
    for (int n = 1; n < lines; ++n)
        text += QStringLiteral("G1 X%1\n").arg(n + 1);
    return text;
}

// A GL context with the built-in shaders, to build drawers the way a frame does.
struct GlContext
{
    QOffscreenSurface surface;
    QOpenGLContext context;
    // Members are destroyed in reverse order, so the shader program goes while its context and
    // surface still exist.
    QOpenGLShaderProgram program;

    // The order matters: the shader files can be opened only once their resource is registered,
    // and shaders compile only with a current context. The first step that fails ends the chain
    // with false.
    bool create()
    {
        initShaders();
        surface.create();
        if (!context.create() || !context.makeCurrent(&surface))
            return false;
        return program.addShaderFromSourceFile(QOpenGLShader::Vertex, ":/shaders/vshader.glsl")
            && program.addShaderFromSourceFile(QOpenGLShader::Fragment, ":/shaders/fshader.glsl")
            && program.link();
    }
    // A full build: what is queued afterwards is what a frame would recolour.
    void rebuild(GcodeDrawer *drawer)
    {
        // update() alone only marks the path as stale; frame() does the building. Afterwards no
        // range is queued, so a later pendingRanges() shows just the step under test.
        drawer->update();
        frame(drawer);
    }
    // What a frame does before it draws: builds or recolours what is stale.
    void frame(GcodeDrawer *drawer)
    {
        // The context is made current and the program bound each time, because preparing the
        // buffers issues GL calls that depend on both.
        context.makeCurrent(&surface);
        program.bind();
        drawer->prepareBuffers(&program);
    }
};

// Gives one bit per geometry line, not per program line: a comment line has no path and therefore
// no bit. The executed argument picks the finished flag, otherwise the drawn flag is read.
QVector<bool> bits(GCodeGeometry *geometry, bool executed)
{
    QVector<bool> result;
    GeometryLineFlags &flags = geometry->lineFlags();
    for (int i = 0; i < flags.count(); ++i)
        result << (executed ? flags.at(i)->isExecuted() : flags.at(i)->isDrawn());
    return result;
}

// true for lines first .. last, false for the others of count.
QVector<bool> span(int count, int first, int last)
{
    // Both ends are included, unlike the queued ranges, whose end is excluded: span(40, 0, 17)
    // goes with the range { 0, 18 }. A last below first, as in span(40, 0, -1), gives all false,
    // and a last beyond count is cut off.
    QVector<bool> result(count, false);
    for (int i = first; i <= last && i < count; ++i)
        result[i] = true;
    return result;
}

QVector3D endOf(GCodeGeometry *geometry, int i)
{
    const Vector3D &end = geometry->lines().end(i);
    return QVector3D(end[0], end[1], end[2]);
}

// The drawing's rotation applied to a point of the path.
QVector3D applied(const QMatrix3x3 &r, const QVector3D &p)
{
    // Written out row by row, since QMatrix3x3 has no product with a QVector3D. A quarter turn
    // about Z, for example, takes (1, 0, 0) to (0, 1, 0).
    return QVector3D(r(0, 0) * p.x() + r(0, 1) * p.y() + r(0, 2) * p.z(),
        r(1, 0) * p.x() + r(1, 1) * p.y() + r(1, 2) * p.z(),
        r(2, 0) * p.x() + r(2, 1) * p.y() + r(2, 2) * p.z());
}

// Uses the drawer's own rotatePosition(), so an expected point turns in the same direction as the
// drawing. The vector is turned in place, and the rotary half is filled with zeros and dropped.
QVector3D turned(const QVector3D &axis, float degrees, const QVector3D &p)
{
    Vector6D v(p.x(), p.y(), p.z(), 0, 0, 0);
    GCodeProgramDrawer::rotatePosition(v, axis, degrees);
    return QVector3D(v[0], v[1], v[2]);
}

} // namespace

// Qt Test runs the private slots in the order they are declared, and a slot ending in _data
// supplies the rows for the test of the same name. A drawer made in a test must be declared after
// its program, so that it is destroyed first.
class TestPathProgramDrawers : public QObject
{
    Q_OBJECT

    std::unique_ptr<ControlBench> m_bench;
    // Shared by the tests that look at queued ranges or uploads, since those depend on a path that
    // has really been built.
    GlContext m_gl;

    // The bench keeps ownership; do not hold the pointer beyond the bench's life.
    ControlBoard *board() const { return m_bench->board.get(); }
    // Reports the machine position and waits until the station has it.
    bool moveTo(const QByteArray &position)
    {
        // The new position only takes effect once the station has received a report, so the spy
        // can be set up after the assignment. Returning on the change signal lets the test check
        // the drawer directly afterwards.
        board()->position = position;
        QSignalSpy changed(m_bench->workPosition(), &controller::WorkPosition::changed);
        return changed.wait(support::waitBoundMs);
    }
    bool reportState(const QByteArray &state)
    {
        // Polls the status where moveTo() waits for a signal, so asking for a state the station
        // already has succeeds at once. cleanup() depends on that after tests that never left
        // Idle.
        board()->state = state;
        return QTest::qWaitFor(
            [this, state] {
                return m_bench->cncStatus()->status()
                    == controller::DeviceStatus::fromReportText(QString::fromLatin1(state));
            },
            support::waitBoundMs);
    }
    // The services are handed over before the test sees the drawer, so settings made earlier can
    // be checked without waiting. The returned pointer owns the drawer.
    template <class Drawer> std::unique_ptr<Drawer> makeDrawer(ProgramWithData *program)
    {
        auto drawer = std::make_unique<Drawer>(program);
        m_bench->hand(drawer.get());
        return drawer;
    }

private Q_SLOTS:
    // The GL context comes first because the build-dependent tests cannot work without it. The
    // board is connected only after the bench has started.
    void initTestCase()
    {
        QVERIFY(m_gl.create());
        m_bench = std::make_unique<ControlBench>();
        QVERIFY(m_bench->start());
        QVERIFY(m_bench->connectBoard(millingBoard));
    }
    // Runs after each data row too, not just after each test. The state is waited for, because a
    // run started with Check left over would follow the answers and ignore the live position.
    void cleanup()
    {
        if (board()) {
            QVERIFY(reportState("Idle"));
            board()->position = "0.000,0.000,0.000";
        }
    }
    void cleanupTestCase() { m_bench.reset(); }

    void boundsBoxFlatOrSolid_data();
    void boundsBoxFlatOrSolid();
    void drawerOfTheKind_data();
    void drawerOfTheKind();
    void boundsFollowTheSettings();
    void toolpathTakesTheSettings();
    void onlyPathSettingsRebuildThePath();
    void lastExecutedLineFollowsTheRun();
    void runFromALaterLineMarksTheLinesBefore();
    void finishedLinesAndTheToolMarkTheRunningLine();
    void toolMatchedByModeAndUnits_data();
    void toolMatchedByModeAndUnits();
    void runWithoutToolModeKeepsTheLastOne();
    void runEnd_data();
    void runEnd();
    void moveDrawnLineMarksAndClears();
    void setDrawnLineQueuesTheChangedLines();
    void setDrawnLineBeforeAnyPathHidesTheMarker();
    void checkModeReportsTheAnsweredLine();
    void latheTurnsToTheLinesEndAngle();
    void rotaryTurnsByTheLinesA();
    void rotaryFollowsTheMachinesA();
};

void TestPathProgramDrawers::boundsBoxFlatOrSolid_data()
{
    // A box without height has just the 4 edges of one rectangle; with height it has 12: two
    // rectangles and 4 uprights.
    QTest::addColumn<float>("lowZ");
    QTest::addColumn<int>("lineCount");
    QTest::newRow("flat") << 0.f << 4;
    QTest::newRow("Z 0 to -3") << -3.f << 12;
}

void TestPathProgramDrawers::boundsBoxFlatOrSolid()
{
    QFETCH(float, lowZ);
    QFETCH(int, lineCount);
    GeometryInfo info;
    info.setBounds(Bounds::fromPoints(Vector3D(1, 2, lowZ), Vector3D(4, 6, 0)));
    ProgramBoundsDrawer drawer(&info);
    // No settings have been handed over here, so this is the drawer's built-in colour.
    QCOMPARE(drawer.color(), QColor(Qt::green));
    QVERIFY(drawer.updateData());
    // Each edge is two separate vertices, so 4 edges give 8 vertices and 12 give 24.
    QCOMPARE(drawer.lines.size(), 2 * lineCount);
    const QVector<QVector3D> rectangle { QVector3D(1, 2, lowZ), QVector3D(1, 6, lowZ),
        QVector3D(1, 6, lowZ), QVector3D(4, 6, lowZ), QVector3D(4, 6, lowZ), QVector3D(4, 2, lowZ),
        QVector3D(4, 2, lowZ), QVector3D(1, 2, lowZ) };
    // The rectangle at the lower Z comes first in both cases, walked corner to corner with each
    // inner corner repeated, so one list of 8 serves both rows.
    QCOMPARE(vertexlists::difference(vertexlists::positions(drawer.lines).mid(0, 8), rectangle),
        QByteArray());
    for (int i = 0; i < drawer.lines.size(); ++i) {
        // Both ends of an edge carry the edge's start point as data: for vertex 5 that is 5 - 1 =
        // 4, for vertex 4 it is 4 itself.
        QCOMPARE(drawer.lines.at(i).data, drawer.lines.at(i - i % 2).position);
        QCOMPARE(drawer.lines.at(i).color, QVector3D(0, 1, 0));
    }
    if (lineCount == 12) {
        // The last edge rises from the fourth lower corner.
        QCOMPARE(drawer.lines.at(22).position, QVector3D(4, 2, lowZ));
        QCOMPARE(drawer.lines.at(23).position, QVector3D(4, 2, 0));
    }
}

void TestPathProgramDrawers::drawerOfTheKind_data()
{
    // The mode travels as int, which Qt Test can store in a column without a registered type for
    // the enum.
    QTest::addColumn<int>("mode");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("className");
    QTest::newRow("gantry") << int(GcodeViewParse::Plain) << "G1 X1"
                            << "GCodeProgramDrawer";
    QTest::newRow("lathe") << int(GcodeViewParse::Lathe) << "G1 X1 Z-1"
                           << "LatheProgramDrawer";
    QTest::newRow("rotary") << int(GcodeViewParse::Rotary) << "G1 X1 A90"
                            << "RotaryProgramDrawer";
}

void TestPathProgramDrawers::drawerOfTheKind()
{
    QFETCH(int, mode);
    QFETCH(QString, text);
    QFETCH(QString, className);

    // Lets the test ask the programs drawer for the drawer of a kind.
    struct Maker : ProgramsDrawer
    {
        using ProgramsDrawer::createPathDrawer;
    };
    GCodeProgram program;
    support::loadGantryProgram(&program, text, {}, mode);
    Maker maker;
    // The program becomes the drawer's parent and deletes it, so the test must not delete the
    // drawer itself.
    PathProgramDrawer *drawer
        = maker.createPathDrawer(&program, ProgramsDrawer::drawerKindOf(&program));
    QVERIFY(drawer);
    QCOMPARE(QString::fromLatin1(drawer->metaObject()->className()), className);
    QCOMPARE(drawer->parent(), &program);
    // The cast also succeeds for the lathe and rotary drawers, as they derive from the gantry one;
    // all three must have both parts.
    auto *gcode = qobject_cast<GCodeProgramDrawer *>(drawer);
    QVERIFY(gcode && gcode->toolpathDrawer() && gcode->boundsDrawer());
    // Bounds first, tool path second.
    QCOMPARE(
        gcode->children(), (QList<ADrawable *> { gcode->boundsDrawer(), gcode->toolpathDrawer() }));
}

void TestPathProgramDrawers::boundsFollowTheSettings()
{
    GCodeProgram program;
    support::loadGantryProgram(&program, "G1 X1");
    MainSettings &settings = m_bench->settings;
    // Set before the drawer is made, to check the value it starts with. The later changes reach
    // the existing drawer through the event loop, hence the QTRY checks.
    settings.showWorkpieceBounds.setValue(true);
    auto drawer = makeDrawer<GCodeProgramDrawer>(&program);
    ProgramBoundsDrawer *bounds = drawer->boundsDrawer();
    QVERIFY(bounds->isVisible());

    settings.showWorkpieceBounds.setValue(false);
    QTRY_VERIFY(!bounds->isVisible());
    // Hiding the box must leave the path alone.
    QVERIFY(drawer->toolpathDrawer()->gcodeDrawer()->isVisible());
    // The colours form one map that is replaced as a whole, so it is copied, changed and set
    // again; setting a map with just one entry would lose the others.
    QMap<QString, QString> colours = settings.Colors.value();
    colours.insert(QStringLiteral("WorkpieceBounds"), QStringLiteral("#123456"));
    settings.Colors.setValue(colours);
    QTRY_COMPARE(bounds->color(), QColor("#123456"));

    // Without line states there is a box but no tool path.
    GCodeProgram untracked;
    // The callback answers false, so the program is loaded without line states, and the drawer has
    // nothing on which to build a tool path.
    support::loadGantryProgram(&untracked, "G1 X1", [] { return false; });
    auto plain = makeDrawer<GCodeProgramDrawer>(&untracked);
    QVERIFY(plain->boundsDrawer());
    QCOMPARE(plain->toolpathDrawer(), nullptr);
}

void TestPathProgramDrawers::toolpathTakesTheSettings()
{
    GCodeProgram program;
    support::loadGantryProgram(&program, "G1 X1");
    MainSettings &settings = m_bench->settings;
    QMap<QString, QString> colours = settings.Colors.value();
    colours.insert(QStringLiteral("ToolpathDrawn"), QStringLiteral("#102030"));
    colours.insert(QStringLiteral("ToolpathHighlight"), QStringLiteral("#405060"));
    settings.Colors.setValue(colours);
    settings.grayscaleSCode.setValue(false);
    auto drawer = makeDrawer<ProgramToolpathDrawer>(&program);
    GcodeDrawer *gcode = drawer->gcodeDrawer();
    QCOMPARE(gcode->colorDrawn(), QColor("#102030"));
    QCOMPARE(drawer->selectionDrawer()->color(), QColor("#405060"));
    // With the S code switched off, the gray scale falls back to the start Z.
    QCOMPARE(gcode->grayscaleCode(), int(GcodeDrawer::StartZ));
    // Without an active node the range stays.
    QCOMPARE(gcode->grayscaleMin(), 0);
    QCOMPARE(gcode->grayscaleMax(), 255);
    QCOMPARE(drawer->children(), (QList<ADrawable *> { gcode, drawer->selectionDrawer() }));
    QVERIFY(!drawer->selectionDrawer()->isVisible());

    // Activating the node is not enough by itself here: the change of line width makes the drawer
    // read its settings again. Once the width has arrived the range has too, so 10 and 800 are
    // compared without waiting.
    m_bench->activateNode(controller::Tool::Laser, 10, 800);
    settings.lineWidth.setValue(3.0);
    QTRY_COMPARE(gcode->lineWidth(), 3.0);
    QCOMPARE(gcode->grayscaleMin(), 10);
    QCOMPARE(gcode->grayscaleMax(), 800);
    settings.lineWidth.setValue(1.0);
    settings.grayscaleSCode.setValue(true);
    m_bench->renewNodes();

    // The path goes with its geometry, and the drawer with it.
    QPointer<ProgramToolpathDrawer> guarded(drawer.release());
    guarded->visualizerData()->geometry()->lines().clear();
    QTRY_VERIFY(guarded.isNull());
}

void TestPathProgramDrawers::onlyPathSettingsRebuildThePath()
{
    GCodeProgram program;
    support::loadGantryProgram(&program, straightPath(10));
    MainSettings &settings = m_bench->settings;
    auto drawer = makeDrawer<ProgramToolpathDrawer>(&program);
    GcodeDrawer *gcode = drawer->gcodeDrawer();
    m_gl.frame(gcode);
    QVERIFY(gcode->isVertexDataReady());
    // The count is the measure of this test: it grows by one with each build of the path and stays
    // the same when a frame finds nothing stale.
    const int uploads = gcode->uploadCount();
    QCOMPARE(uploads, 1);
    // Settings report their change later, from the event loop. Without waiting for it, the check
    // that nothing was rebuilt would pass simply because the drawer had not heard of the change
    // yet.
    const auto changeAndSettle = [&settings](const std::function<void()> &change) {
        QSignalSpy changed(settings.events(), &AttrEvents::changed);
        change();
        return changed.wait(support::waitBoundMs);
    };

    // The hot key that switches keyboard control, a line width: the path
    // stays as it was built.
    QVERIFY(changeAndSettle(
        [&settings] { settings.keyboardControl.setValue(!settings.keyboardControl.value()); }));
    // The width still has to reach the drawer, but it needs no new vertices.
    QVERIFY(changeAndSettle([&settings] { settings.lineWidth.setValue(2.0); }));
    m_gl.frame(gcode);
    QCOMPARE(gcode->uploadCount(), uploads);
    QCOMPARE(gcode->lineWidth(), 2.0);

    // A colour of the path: built once more.
    QVERIFY(changeAndSettle([&settings] {
        QMap<QString, QString> colours = settings.Colors.value();
        colours.insert(QStringLiteral("ToolpathNormal"), QStringLiteral("#123456"));
        settings.Colors.setValue(colours);
    }));
    m_gl.frame(gcode);
    QCOMPARE(gcode->uploadCount(), uploads + 1);
    settings.lineWidth.setValue(1.0);
}

void TestPathProgramDrawers::lastExecutedLineFollowsTheRun()
{
    // Line 2 draws nothing.
    FakeRunningProgram program;
    support::loadGantryProgram(&program, "G1 X1\nG1 X2\n(pause)\nG1 X3\nG1 X4\nG1 X5\n");
    LastExecutedLine last(&program);
    QCOMPARE(last.geometryIndex(), -1);
    const QSharedPointer<IdleExecutor> executor = program.startRun();
    QVERIFY(executor);
    ProgramExecutionStateEvents *events = program.executionStateEvents();
    Q_EMIT events->runCommandIndexChanged(0);
    QCOMPARE(last.geometryIndex(), -1);
    Q_EMIT events->runCommandIndexChanged(5);
    QCOMPARE(last.geometryIndex(), 3);
    Q_EMIT events->runCommandIndexChanged(3);
    QCOMPARE(last.geometryIndex(), 1);
    // The line without a tool path counts as the one before it.
    QCOMPARE(last.setProgramLine(2), 1);
    // A line before the program gives -1 as the result but leaves the stored index as it was.
    QCOMPARE(last.setProgramLine(-1), -1);
    QCOMPARE(last.geometryIndex(), 1);
    QVERIFY(FakeRunningProgram::endRun(executor.data(), true));

    // A new run starts from its first line again.
    program.next = 4;
    const QSharedPointer<IdleExecutor> second = program.startRun();
    QVERIFY(second);
    QCOMPARE(last.geometryIndex(), 2);
    QVERIFY(FakeRunningProgram::endRun(second.data(), true));
}

// A run marks the lines before its first as finished, and only the lines
// whose mark changes are recoloured.
void TestPathProgramDrawers::runFromALaterLineMarksTheLinesBefore()
{
    FakeRunningProgram program;
    support::loadGantryProgram(&program, straightPath(150));
    auto drawer = makeDrawer<ProgramToolpathDrawer>(&program);
    m_gl.rebuild(drawer->gcodeDrawer());
    GCodeGeometry *geometry = drawer->visualizerData()->geometry();
    // One message is expected for each of the three starts, ending in the line the run starts
    // from: 0, 100, 0. Qt Test fails the test if an announced message does not appear.
    QTest::ignoreMessage(QtDebugMsg, QRegularExpression("^resetDrawn done: \\d+ 0$"));
    QTest::ignoreMessage(QtDebugMsg, QRegularExpression("^resetDrawn done: \\d+ 100$"));
    QTest::ignoreMessage(QtDebugMsg, QRegularExpression("^resetDrawn done: \\d+ 0$"));

    // A fresh path run from its start: no colour changes. Lines 0 to 59 run.
    QSharedPointer<IdleExecutor> executor = program.startRun();
    QVERIFY(executor);
    QCOMPARE(drawer->gcodeDrawer()->pendingRanges(), Ranges());
    program.run = 60;
    Q_EMIT program.executionStateEvents()->runCommandIndexChanged(60);
    QVERIFY(moveTo("59.900,0.000,0.000"));
    QCOMPARE(bits(geometry, true), span(150, 0, 59));
    QVERIFY(FakeRunningProgram::endRun(executor.data(), false));
    // Clears the queue, so that the next range shows only what the following start changes.
    m_gl.rebuild(drawer->gcodeDrawer());

    // From line 100: the lines 60 to 99 become finished.
    program.next = 100;
    executor = program.startRun();
    QVERIFY(executor);
    QCOMPARE(bits(geometry, true), span(150, 0, 99));
    QCOMPARE(drawer->nextLine(), 100);
    QCOMPARE(drawer->gcodeDrawer()->pendingRanges(), (Ranges { { 60, 100 } }));
    QVERIFY(FakeRunningProgram::endRun(executor.data(), false));
    m_gl.rebuild(drawer->gcodeDrawer());

    // From the start again: the hundred lines go back to their colour.
    program.next = 0;
    executor = program.startRun();
    QVERIFY(executor);
    QCOMPARE(bits(geometry, true), span(150, 0, -1));
    QCOMPARE(drawer->gcodeDrawer()->pendingRanges(), (Ranges { { 0, 100 } }));
    QVERIFY(FakeRunningProgram::endRun(executor.data(), false));
}

void TestPathProgramDrawers::finishedLinesAndTheToolMarkTheRunningLine()
{
    FakeRunningProgram program;
    support::loadGantryProgram(&program, straightPath(40));
    auto drawer = makeDrawer<ProgramToolpathDrawer>(&program);
    GCodeGeometry *geometry = drawer->visualizerData()->geometry();
    const QSharedPointer<IdleExecutor> executor = program.startRun();
    QVERIFY(executor);
    m_gl.rebuild(drawer->gcodeDrawer());

    // Program line 18 runs: 17 is finished.
    program.run = 18;
    Q_EMIT program.executionStateEvents()->runCommandIndexChanged(18);
    QVERIFY(moveTo("17.900,0.000,0.000"));
    QCOMPARE(bits(geometry, true), span(40, 0, 17));
    QCOMPARE(drawer->gcodeDrawer()->pendingRanges(), (Ranges { { 0, 18 } }));
    QCOMPARE(drawer->nextLine(), 18);

    // The tool is seen moving along line 20 of the running line 20.
    m_gl.rebuild(drawer->gcodeDrawer());
    program.run = 20;
    for (const char *x : { "20.100", "20.200", "20.300", "20.400", "20.500" })
        QVERIFY(moveTo(QByteArray(x) + ",0.000,0.000"));
    QCOMPARE(bits(geometry, true), span(40, 0, 19));
    QCOMPARE(drawer->gcodeDrawer()->pendingRanges(), (Ranges { { 18, 20 } }));
    QCOMPARE(drawer->nextLine(), 20);
    QVERIFY(FakeRunningProgram::endRun(executor.data(), false));
}

void TestPathProgramDrawers::toolMatchedByModeAndUnits_data()
{
    QTest::addColumn<QByteArray>("toolMode");
    QTest::addColumn<bool>("inches");
    QTest::addColumn<double>("reportedZ");
    QTest::addColumn<int>("nextLine");
    QTest::newRow("laser, Z 5") << QByteArray("1") << false << 5.0 << 5;
    QTest::newRow("milling, Z 5") << QByteArray("0") << false << 5.0 << 0;
    QTest::newRow("milling, Z -1") << QByteArray("0") << false << -1.0 << 5;
    QTest::newRow("laser, in inches") << QByteArray("1") << true << 5.0 << 5;
}

void TestPathProgramDrawers::toolMatchedByModeAndUnits()
{
    QFETCH(QByteArray, toolMode);
    QFETCH(bool, inches);
    QFETCH(double, reportedZ);
    QFETCH(int, nextLine);
    // The board is connected again because the tool mode comes from the settings it reports.
    QVERIFY(m_bench->connectBoard({ "$32=" + toolMode }));
    m_bench->settings.units.setValue(inches ? 1 : 0);

    FakeRunningProgram program;
    support::loadGantryProgram(&program, straightPath(10, -1));
    auto drawer = makeDrawer<ProgramToolpathDrawer>(&program);
    const QSharedPointer<IdleExecutor> executor = program.startRun();
    QVERIFY(executor);
    program.run = 5;
    // Along line 5, in the units the station shows.
    const double unit = inches ? 25.4 : 1.0;
    for (double x : { 5.1, 5.2, 5.3, 5.4, 5.5 }) {
        QVERIFY(moveTo(QByteArray::number(x / unit, 'f', 4) + ",0.000,"
            + QByteArray::number(reportedZ / unit, 'f', 4)));
    }
    QCOMPARE(drawer->nextLine(), nextLine);
    QVERIFY(FakeRunningProgram::endRun(executor.data(), false));
    m_bench->settings.units.setValue(0);
    QVERIFY(m_bench->connectBoard(millingBoard));
}

// A session whose settings lack $32 (its "$$" failed, or the firmware has
// none) runs with the mode known last, and says so once.
void TestPathProgramDrawers::runWithoutToolModeKeepsTheLastOne()
{
    QVERIFY(m_bench->connectBoard({ "$32=1" }));
    FakeRunningProgram program;
    support::loadGantryProgram(&program, straightPath(10, -1));
    auto drawer = makeDrawer<ProgramToolpathDrawer>(&program);
    // As a session whose "$$" failed, or a firmware without it, has it.
    m_bench->config()->remove(32);

    support::MessageLog log;
    const QSharedPointer<IdleExecutor> executor = program.startRun();
    QVERIFY(executor);
    program.run = 5;
    // Still the laser's rule: the reported Z is not matched.
    for (double x : { 5.1, 5.2, 5.3, 5.4, 5.5 })
        QVERIFY(moveTo(QByteArray::number(x, 'f', 4) + ",0.000,5.0000"));
    QCOMPARE(drawer->nextLine(), 5);
    // Five positions are reported during the run, but the missing mode is mentioned once.
    QCOMPARE(log.warnings().filter(QStringLiteral("No tool mode ($32)")).size(), 1);
    QVERIFY(FakeRunningProgram::endRun(executor.data(), false));
    QVERIFY(m_bench->connectBoard(millingBoard));
}

void TestPathProgramDrawers::runEnd_data()
{
    QTest::addColumn<bool>("success");
    QTest::newRow("success") << true;
    QTest::newRow("abort") << false;
}

void TestPathProgramDrawers::runEnd()
{
    QFETCH(bool, success);
    FakeRunningProgram program;
    support::loadGantryProgram(&program, straightPath(30));
    auto drawer = makeDrawer<ProgramToolpathDrawer>(&program);
    GCodeGeometry *geometry = drawer->visualizerData()->geometry();
    program.next = 10;
    const QSharedPointer<IdleExecutor> executor = program.startRun();
    QVERIFY(executor);
    m_gl.rebuild(drawer->gcodeDrawer());

    QVERIFY(FakeRunningProgram::endRun(executor.data(), success));
    // Success finishes all the lines, queues the remaining 10 to 29 and returns the next line to
    // 0. An abort keeps the marks and the next line at 10, and recolours nothing.
    QCOMPARE(bits(geometry, true), success ? span(30, 0, 29) : span(30, 0, 9));
    QCOMPARE(drawer->nextLine(), success ? 0 : 10);
    QCOMPARE(drawer->gcodeDrawer()->pendingRanges(), success ? (Ranges { { 10, 30 } }) : Ranges());
}

void TestPathProgramDrawers::moveDrawnLineMarksAndClears()
{
    GCodeProgram program;
    support::loadGantryProgram(&program, straightPath(40));
    auto drawer = makeDrawer<ProgramToolpathDrawer>(&program);
    GCodeGeometry *geometry = drawer->visualizerData()->geometry();
    m_gl.rebuild(drawer->gcodeDrawer());

    drawer->moveDrawnLine(25, 9);
    QCOMPARE(bits(geometry, false), span(40, 10, 25));
    QCOMPARE(drawer->gcodeDrawer()->pendingRanges(), (Ranges { { 10, 26 } }));
    QVERIFY(drawer->selectionDrawer()->isVisible());
    QCOMPARE(drawer->selectionDrawer()->point(), endOf(geometry, 25));

    m_gl.rebuild(drawer->gcodeDrawer());
    drawer->moveDrawnLine(9, 25);
    QCOMPARE(bits(geometry, false), span(40, 0, -1));
    QCOMPARE(drawer->gcodeDrawer()->pendingRanges(), (Ranges { { 10, 26 } }));
    QCOMPARE(drawer->selectionDrawer()->point(), endOf(geometry, 9));

    // Past the end: the marker goes.
    drawer->moveDrawnLine(99, 9);
    QVERIFY(!drawer->selectionDrawer()->isVisible());
}

void TestPathProgramDrawers::setDrawnLineQueuesTheChangedLines()
{
    GCodeProgram program;
    support::loadGantryProgram(&program, straightPath(40));
    auto drawer = makeDrawer<ProgramToolpathDrawer>(&program);
    GCodeGeometry *geometry = drawer->visualizerData()->geometry();
    m_gl.rebuild(drawer->gcodeDrawer());

    drawer->setDrawnLine(12);
    QCOMPARE(bits(geometry, false), span(40, 0, 12));
    // Recoloured at the next frame, not at some later rebuild.
    QCOMPARE(drawer->gcodeDrawer()->pendingRanges(), (Ranges { { 0, 13 } }));
    QCOMPARE(drawer->selectionDrawer()->point(), endOf(geometry, 12));
    QVERIFY(drawer->selectionDrawer()->isVisible());

    // Only what changed; an earlier line keeps every bit.
    m_gl.rebuild(drawer->gcodeDrawer());
    drawer->setDrawnLine(20);
    QCOMPARE(drawer->gcodeDrawer()->pendingRanges(), (Ranges { { 13, 21 } }));
    m_gl.rebuild(drawer->gcodeDrawer());
    drawer->setDrawnLine(5);
    QCOMPARE(bits(geometry, false), span(40, 0, 20));
    QCOMPARE(drawer->gcodeDrawer()->pendingRanges(), Ranges());
    QCOMPARE(drawer->selectionDrawer()->point(), endOf(geometry, 5));
}

void TestPathProgramDrawers::setDrawnLineBeforeAnyPathHidesTheMarker()
{
    GCodeProgram program;
    support::loadGantryProgram(&program, "(start)\nG1 X1\nG1 X2");
    auto drawer = makeDrawer<ProgramToolpathDrawer>(&program);
    GCodeGeometry *geometry = drawer->visualizerData()->geometry();
    // Shows the marker first, so that its absence below is the result of the later call and not
    // just the initial state.
    drawer->setDrawnLine(2);
    QVERIFY(drawer->selectionDrawer()->isVisible());
    drawer->resetFlags(false);
    drawer->setDrawnLine(0);
    QVERIFY(!drawer->selectionDrawer()->isVisible());
    QCOMPARE(bits(geometry, false), span(2, 0, -1));
}

void TestPathProgramDrawers::checkModeReportsTheAnsweredLine()
{
    FakeRunningProgram program;
    support::loadGantryProgram(&program, straightPath(50));
    auto drawer = makeDrawer<GCodeProgramDrawer>(&program);
    ProgramToolpathDrawer *toolpath = drawer->toolpathDrawer();
    GCodeGeometry *geometry = drawer->visualizerData()->geometry();
    QSignalSpy positions(drawer.get(), &PathProgramDrawer::toolPosChanged);
    const QSharedPointer<IdleExecutor> executor = program.startRun();
    QVERIFY(executor);
    program.response = 40;

    // Outside check mode nothing is reported or marked by the answers.
    executor->answer(QStringLiteral("G1 X41"));
    QCOMPARE(positions.count(), 0);
    QCOMPARE(toolpath->nextLine(), 0);

    QVERIFY(reportState("Check"));
    m_gl.rebuild(toolpath->gcodeDrawer());
    executor->answer(QStringLiteral("G1 X41"));
    QCOMPARE(positions.count(), 1);
    // The rotary values are the line's own: not addressed, NaN.
    const Vector3D &rotary = geometry->lines().endRotary(40);
    QCOMPARE(positions.at(0).at(0).value<Vector6D>(),
        Vector6D(41, 0, 0, rotary[0], rotary[1], rotary[2]));
    QCOMPARE(bits(geometry, true), span(50, 0, 40));
    QCOMPARE(toolpath->gcodeDrawer()->pendingRanges(), (Ranges { { 0, 41 } }));
    QCOMPARE(toolpath->nextLine(), 41);

    // No live position moves anything in check mode.
    QVERIFY(moveTo("45.500,0.000,0.000"));
    QCOMPARE(toolpath->nextLine(), 41);
    // The run ends with success, which outside check mode would return the next line to 0, as
    // runEnd() shows.
    QVERIFY(FakeRunningProgram::endRun(executor.data(), true));
    // The end of a check run leaves the marking as it is.
    QCOMPARE(toolpath->nextLine(), 41);
}

void TestPathProgramDrawers::latheTurnsToTheLinesEndAngle()
{
    FakeRunningProgram program;
    support::loadGantryProgram(
        &program, "G1 X1 Z-1\nG1 X2 Z-2\nG1 X3 Z-3", {}, GcodeViewParse::Lathe);
    auto drawer = makeDrawer<LatheProgramDrawer>(&program);
    LatheGeometry *lathe = drawer->latheGeometry();
    QVERIFY(lathe);
    // The part has turned to 90 degrees by the end of the last line.
    const int last = drawer->geometryLineOf(2);
    sequential_storage<float> angles;
    for (int i = 0; i <= last; ++i)
        angles.append(i == last ? 90.f : 30.f);
    lathe->setTurnAngles(angles);

    QSignalSpy positions(drawer.get(), &PathProgramDrawer::toolPosChanged);
    const QSharedPointer<IdleExecutor> executor = program.startRun();
    QVERIFY(executor);
    QVERIFY(reportState("Check"));
    program.response = 2;
    executor->answer(QStringLiteral("G1 X3 Z-3"));
    QCOMPARE(positions.count(), 1);
    const Vector6D reported = positions.at(0).at(0).value<Vector6D>();
    const QVector3D end = endOf(lathe, last);
    // A turn of 90 degrees about Z takes (x, y, z) to (-y, x, z).
    QVERIFY(vertexlists::near(
        QVector3D(reported[0], reported[1], reported[2]), QVector3D(-end.y(), end.x(), end.z())));
    const ShaderDrawable *bounds = drawer->boundsDrawer();
    // The bounds box must turn together with the tool: its X direction now points along Y.
    QVERIFY(vertexlists::near(applied(bounds->rotation(), QVector3D(1, 0, 0)), QVector3D(0, 1, 0)));

    // The live angle is not applied in check mode.
    lathe->setAngleValueScaled(0, 10);
    QVERIFY(moveTo("1.000,0.000,0.000"));
    QVERIFY(vertexlists::near(applied(bounds->rotation(), QVector3D(1, 0, 0)), QVector3D(0, 1, 0)));
    QVERIFY(FakeRunningProgram::endRun(executor.data(), true));
}

void TestPathProgramDrawers::rotaryTurnsByTheLinesA()
{
    FakeRunningProgram program;
    support::loadGantryProgram(&program, "G1 X1\nG1 X2 Y3 A45", {}, GcodeViewParse::Rotary);
    auto drawer = makeDrawer<RotaryProgramDrawer>(&program);
    GCodeGeometry *geometry = drawer->visualizerData()->geometry();
    const int last = drawer->geometryLineOf(1);
    QCOMPARE(geometry->lines().endRotary(last)[0], 45.f);

    QSignalSpy positions(drawer.get(), &PathProgramDrawer::toolPosChanged);
    const QSharedPointer<IdleExecutor> executor = program.startRun();
    QVERIFY(executor);
    QVERIFY(reportState("Check"));
    program.response = 1;
    executor->answer(QStringLiteral("G1 X2 Y3 A45"));
    QCOMPARE(positions.count(), 1);
    const Vector6D reported = positions.at(0).at(0).value<Vector6D>();
    const QVector3D axis(1, 0, 0);
    // The end (2, 3, 0) turns about X by 45 degrees: x stays 2, while y and z both become about
    // 2.12 in size.
    const QVector3D expected = turned(axis, 45, endOf(geometry, last));
    QVERIFY(vertexlists::near(QVector3D(reported[0], reported[1], reported[2]), expected));
    const Vector3D &rotary = geometry->lines().endRotary(last);
    // Only the position is turned; the three rotary values are passed on as the line has them.
    QCOMPARE(reported[3], rotary[0]);
    QCOMPARE(reported[4], rotary[1]);
    QCOMPARE(reported[5], rotary[2]);
    const ShaderDrawable *bounds = drawer->boundsDrawer();
    QVERIFY(vertexlists::near(
        applied(bounds->rotation(), QVector3D(0, 1, 0)), turned(axis, 45, QVector3D(0, 1, 0))));

    // A position change in check mode turns nothing.
    QVERIFY(moveTo("1.000,0.000,0.000"));
    QVERIFY(vertexlists::near(
        applied(bounds->rotation(), QVector3D(0, 1, 0)), turned(axis, 45, QVector3D(0, 1, 0))));
    QVERIFY(FakeRunningProgram::endRun(executor.data(), true));
}

void TestPathProgramDrawers::rotaryFollowsTheMachinesA()
{
    // The axis is chosen before the drawer is made and set back to X at the end, which is the axis
    // rotaryTurnsByTheLinesA() works with.
    m_bench->settings.aAxisType.setValue(MainSettings::RotaryByY);
    GCodeProgram program;
    support::loadGantryProgram(&program, "G1 X1 A10", {}, GcodeViewParse::Rotary);
    auto drawer = makeDrawer<RotaryProgramDrawer>(&program);
    const ShaderDrawable *bounds = drawer->boundsDrawer();
    // No turn before the first change of the position.
    QCOMPARE(bounds->rotation(), QMatrix3x3());

    // The fourth value of the report is A. Turning by 90 degrees about Y takes the X direction to
    // (0, 0, -1).
    QVERIFY(moveTo("0.000,0.000,0.000,90.000"));
    QCOMPARE(m_bench->workPosition()->position()[3], 90.f);
    QVERIFY(
        vertexlists::near(applied(bounds->rotation(), QVector3D(1, 0, 0)), QVector3D(0, 0, -1)));
    // An angle that is no number keeps the last turn.
    drawer->rotateTo(std::nan(""));
    QVERIFY(
        vertexlists::near(applied(bounds->rotation(), QVector3D(1, 0, 0)), QVector3D(0, 0, -1)));
    m_bench->settings.aAxisType.setValue(MainSettings::RotaryByX);
}

// The macro creates the application object before the test object, which the surface and context
// held as members of the test need. The moc file is included because the Q_OBJECT class is defined
// in this source and not in a header.
QTEST_MAIN(TestPathProgramDrawers)
#include "tst_pathprogramdrawers.moc"
