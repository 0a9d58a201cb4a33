/*
 * Runs short G-code programs through the transformers that rewrite a task's lines and checks the
 * text that comes out. Bench holds the tool database, a loopback controller and the executive
 * nodes. Its run() parses a program, installs the transformers in the executor that the program's
 * factory makes, waits for the end and returns the lines the controller got. The tables pair a
 * program with those lines, and where needed with a warning or an error. Two tests need no run:
 * one asks the radius correction directly, the other has an executor prepare single lines.
 */
#include "controller/axes.h"
#include "controller/executors/stringexecutor.h"
#include "gcode/gcodeprogramdata.h"
#include "gcode/gcodeviewparse.h"
#include "gcode/programs/gcodeprogram.h"
#include "gcode/programs/programexecutioncontext.h"
#include "services/executivenode/executivenode.h"
#include "services/executivenode/executivenodemanager.h"
#include "settings/database/toolradiusprovider.h"
#include "settings/testdatabase.h"
#include "support/controllerlink.h"
#include "support/messagelog.h"
#include "support/waitbound.h"
#include "tasks/executivenodeaxistransformer.h"
#include "tasks/gcodeexecutor.h"
#include "tasks/radiuscorrectiontransformer.h"
#include "tasks/visualizerprogramdata.h"
#include "util/sharedptrdelayeddelete.h"

#include <QSignalSpy>
#include <QTest>

using support::ControllerLink;
using support::toBytes;

namespace {

// Empty parts are kept, so a text ending in a newline would give an extra empty line; the expected
// texts therefore end without one.
QStringList lines(const char *text) { return QString::fromLatin1(text).split(QLatin1Char('\n')); }

// The program's text with its tool path, parsed as the 3D view of an
// ordinary gantry does (its arcs need the view's axis signs).
void loadProgram(GCodeProgram *program, const QString &text)
{
    auto *data = new GCodeProgramData(program, program);
    program->setData(data);
    // The initializer goes in before findOrCreateChild() makes the child, and the text is loaded
    // last, so that it is parsed with the axis signs already set.
    data->setChildInitializer<VisualizerProgramData>([](VisualizerProgramData *model) {
        model->setParserInitializer([](GcodeViewParse *parser) { parser->setAxisSigns(1, 1, 1); });
    });
    data->findOrCreateChild<VisualizerProgramData>();
    data->loadText(text);
}

// Axis letters of one node: X, Y, vertical.
using NodeAxes = QStringList;

// A controller on loopback with a tool mode ($32), the tool database and
// the executive nodes of the runs.
struct Bench
{
    TestDatabase database;
    ControllerLink link;
    // The nodes are given axes of link's controller, so the manager is declared after link and
    // destroyed before it.
    ExecutiveNodeManager nodes { nullptr };

    // Set to false before run() to leave the run's context without a radius provider.
    bool withRadii = true;
    // The error the last run ended with; none after a run that ended well.
    error::Error failure;

    explicit Bench(int toolMode)
    {
        // The settings must be in the board's answers before open() opens the link. A toolMode of
        // 1 makes the answer $0=10, $32=1, ok.
        link.board.answers.insert("$$", { "$0=10", "$32=" + QByteArray::number(toolMode), "ok" });
    }

    bool open()
    {
        // Each step runs only if the one before succeeded, so the tools go into an open database.
        // Tool 1 gets radius 2 and tool 3 radius 10; any other number, such as the D7 of one row,
        // has no entry.
        return database.open()
            && database.exec({ "INSERT INTO tool_database (tool_db_no, radius) VALUES (1, 2)",
                "INSERT INTO tool_database (tool_db_no, radius) VALUES (3, 10)" })
            && link.open();
    }

    int addNode(const NodeAxes &axes)
    {
        // Nodes are only ever added here, so the count plus one gives the ids 1, 2, 3 in order,
        // without duplicates.
        const int id = nodes.nodes().size() + 1;
        auto *node = new executivenode::ExecutiveNode(
            QStringLiteral("Node %1").arg(id), controller::Tool::Milling);
        node->setId(id);
        controller::Axes *all = link.controller.axes.object();
        node->setXAxis(all->byName(axes.at(0)));
        node->setYAxis(all->byName(axes.at(1)));
        node->setVerticalAxis(all->byName(axes.at(2)));
        nodes.addNode(node);
        return id;
    }

    // Runs the program with the transformers a task's executor gets and
    // gives what reached the controller.
    QList<QByteArray> run(const QString &text, const QList<int> &nodeIds, bool correction)
    {
        GCodeProgram program;
        loadProgram(&program, text);
        // The factory has to be set before start(). It captures this call's locals by reference,
        // so it must not be used after run() returns.
        program.setExecutorFactory([&](ExecutionContext *) {
            auto executor = SharedPtrDelayedDelete::makeShared<GCodeExecutor>(&program);
            program.addExecutor(executor);
            installExecutiveNodeAxisTransformer(executor.data(), nodeIds);
            if (correction)
                installRadiusCorrection(&program);
        });
        auto *context = new ProgramExecutionContext(&link.controller);
        if (withRadii)
            context->setEntry<IToolRadiusProvider>(new DBToolRadiusProvider(context));
        // wait() notices only a done() emitted while it is waiting, so the program has to end on a
        // later turn of the event loop, not inside start(). A run that doesn't end in time returns
        // the single line "no end", which no table expects, and leaves failure as it was.
        QSignalSpy done(program.signals(), &ExecutableSignals::done);
        program.start(context);
        if (!done.wait(support::waitBoundMs))
            return { "no end" };
        // Copied here because program is a local and is gone once run() returns.
        failure = program.error();
        return link.writtenLines();
    }
};

// The path of the tool centre around a square's corner, tool 1 (radius 2)
// to the left of the path.
const char *square = "G21G90G17\nG0X0Y-10\nG41D1G1X0Y0F300\nG1X20Y0\nG1X20Y20\nG40G0X30Y30\nM30";

} // namespace

// Qt Test calls a slot once for each row that its _data slot adds. Each row builds its own Bench,
// so no tools, nodes or errors carry over from one to the next.
class TestCommandTransformers : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void radiusCorrection_data();
    void radiusCorrection();
    void failedCorrectionStopsTheRun_data();
    void failedCorrectionStopsTheRun();
    void linesAsGivenWithoutMilling_data();
    void linesAsGivenWithoutMilling();
    void correctionWaitsForTheRun();
    void nodeAxes_data();
    void nodeAxes();
    void axisTransformerIsReplacedOrRemoved();
};

// Qt Test calls this once, before the other slots, so the installation is done before the first
// program is made.
void TestCommandTransformers::initTestCase() { GCodeExecutor::installForGCodePrograms(); }

void TestCommandTransformers::radiusCorrection_data()
{
    QTest::addColumn<QString>("program");
    QTest::addColumn<QStringList>("written");
    QTest::addColumn<QString>("warning");

    // With radius 2 on the left, the move up x = 0 shifts to x = -2 and the move along y = 0 to y
    // = 2; they meet at (-2, 2), the first corrected end. The next side shifts from x = 20 to x =
    // 18, giving (18, 2). The last corrected line has G40 after it, so it ends square to its own
    // end, at (18, 20).
    QTest::newRow("square: outside corner extended, ends on the offset")
        << square
        << lines("G21G90G17\nG0X0Y-10\nG41D1G1X-2.0000Y2.0000F300\nG1X18.0000Y2.0000\n"
                 "G1X18.0000Y20.0000\nG40G0X30Y30\nM30")
        << QString();
    // Plunges at one X Y look past each other to the moves around them.
    QTest::newRow("lines at one X Y take the corner of their neighbours")
        << "G21G90G17\nG0X0Y-10\nG41D1G1X0Y0F300\nG1X0Y0Z-1\nG1X0Y0Z-2\nG1X20Y0\n"
           "G40G0X30Y30\nM30"
        << lines("G21G90G17\nG0X0Y-10\nG41D1G1X-2.0000Y2.0000F300\nG1X-2.0000Y2.0000Z-1\n"
                 "G1X-2.0000Y2.0000Z-2\nG1X20.0000Y2.0000\nG40G0X30Y30\nM30")
        << QString();
    // Up x = -10, over the top of a circle of radius 10 clockwise, down x = 10.
    QTest::newRow("R arc grows by the radius under G41 clockwise")
        << "G17G90\nG0X-10Y-5\nG41D1G1X-10Y0F100\nG2X10Y0R10\nG1X10Y-5\nG40G0X20Y-20\nM30"
        << lines("G17G90\nG0X-10Y-5\nG41D1G1X-12.0000Y0.0000F100\nG2X12.0000Y0.0000R12.0000\n"
                 "G1X12.0000Y-5.0000\nG40G0X20Y-20\nM30")
        << QString();
    // The programmed centre is (-10 + 10, 0) = (0, 0). Seen from the corrected start (-12, 0) it
    // lies 12 away, so I10 becomes I12 while the centre itself stays put.
    QTest::newRow("I/J arc gets the centre from its corrected start")
        << "G17G90\nG0X-10Y-5\nG41D1G1X-10Y0F100\nG2X10Y0I10J0\nG1X10Y-5\nG40G0X20Y-20\nM30"
        << lines("G17G90\nG0X-10Y-5\nG41D1G1X-12.0000Y0.0000F100\n"
                 "G2X12.0000Y0.0000I12.0000J0.0000\nG1X12.0000Y-5.0000\nG40G0X20Y-20\nM30")
        << QString();
    // Under G90.1 the words I0 J0 name the centre itself, so they stay 0 although the start moves
    // to x = -12; an offset from the start would have been 12. G91.1 then returns to offsets.
    QTest::newRow("absolute centre words keep the centre")
        << "G17G90\nG0X-10Y-5\nG41D1G1X-10Y0F100\nG90.1G2X10Y0I0J0\nG91.1G1X10Y-5\nG40G0X20Y-20\n"
           "M30"
        << lines("G17G90\nG0X-10Y-5\nG41D1G1X-12.0000Y0.0000F100\n"
                 "G90.1G2X12.0000Y0.0000I0.0000J0.0000\nG91.1G1X12.0000Y-5.0000\nG40G0X20Y-20\n"
                 "M30")
        << QString();
    // Read from the text as it is sent: the lower-case r counts, the comment
    // does not.
    QTest::newRow("lower-case arc words and comments")
        << "G17G90\nG0X-10Y-5\ng41 d1 g1 x-10 y0 f100 (lead in)\ng2 x10 y0 r10 (R5)\n"
           "G1X10Y-5\ng40 g0 x20 y-20 (off)\n(done)\nM30"
        << lines("G17G90\nG0X-10Y-5\nG41 D1 G1 X-12.0000Y0.0000  F100\n"
                 "G2 X12.0000Y0.0000  R12.0000\nG1X12.0000Y-5.0000\nG40 G0 X20 Y-20\nM30")
        << QString();
    // Clockwise about (0, 0) with radius 12, then counter-clockwise about
    // (20, 0) with radius 8: the offset circles touch at (12, 0).
    QTest::newRow("two arcs meet where their offset circles do")
        << "G17G90\nG0X-10Y0\nG41D1G2X10Y0I10J0F100\nG3X30Y0I10J0\nG40G0X40Y40\nM30"
        << lines("G17G90\nG0X-10Y0\nG41D1G2X12.0000Y0.0000I12.0000J0.0000F100\n"
                 "G3X28.0000Y0.0000I8.0000J0.0000\nG40G0X40Y40\nM30")
        << QString();
    // Without a radius the ends stay where they were programmed, but they are still rewritten with
    // four decimals: X0Y0 becomes X0.0000Y0.0000.
    QTest::newRow("tool without a radius: warned, the programmed end")
        << "G17G90\nG0X0Y-10\nG41D7G1X0Y0F300\nG1X20Y0\nG40G0X30Y30\nM30"
        << lines("G17G90\nG0X0Y-10\nG41D7G1X0.0000Y0.0000F300\nG1X20.0000Y0.0000\n"
                 "G40G0X30Y30\nM30")
        << "[rad_cor] Can't find tool with index 7";
}

// A line the correction cannot place would take the tool off the path, and
// the lines after it would run from wherever it stopped: the run fails
// before it, naming it, and nothing of it or after it reaches the wire.
void TestCommandTransformers::failedCorrectionStopsTheRun_data()
{
    QTest::addColumn<QString>("program");
    QTest::addColumn<QStringList>("written");
    QTest::addColumn<QString>("message");

    QTest::newRow("R arc shrinking to nothing")
        << "G17G90\nG0X-10Y-5\nG42D3G1X-10Y0F100\nG2X10Y0R10\nG1X10Y-5\nG40G0X20Y-20\nM30"
        << lines("G17G90\nG0X-10Y-5\nG42D3G1X0.0000Y0.0000F100")
        << "Radius correction failed at line 4: R becomes negative 0.0000";
    // The offset line x = -12 passes 12 from a circle of radius 8.
    QTest::newRow("line missing the offset arc")
        << "G17G90\nG0X-10Y-5\nG41D1G1X-10Y0F100\nG3X10Y0R10\nG40G0X20Y-20\nM30"
        << lines("G17G90\nG0X-10Y-5")
        << "Radius correction failed at line 3: Line/arc doesn't intersect";
}

void TestCommandTransformers::failedCorrectionStopsTheRun()
{
    QFETCH(QString, program);
    QFETCH(QStringList, written);
    QFETCH(QString, message);

    // Tool mode 0 lets the correction work; the laser row of linesAsGivenWithoutMilling shows that
    // mode 1 leaves the lines alone.
    Bench bench(0);
    QVERIFY(bench.open());
    QCOMPARE(bench.run(program, {}, true), toBytes(written));
    // Valid only after run(), which sets failure when the program ends.
    QCOMPARE(bench.failure.message(), message);
}

void TestCommandTransformers::radiusCorrection()
{
    QFETCH(QString, program);
    QFETCH(QStringList, written);
    QFETCH(QString, warning);

    Bench bench(0);
    QVERIFY(bench.open());
    // Created after open() and before the run, whose warnings it is there to collect.
    support::MessageLog log;
    QCOMPARE(bench.run(program, {}, true), toBytes(written));
    // A row with an empty warning checks the written lines only.
    if (!warning.isEmpty())
        QVERIFY2(log.warnings().contains(warning), qPrintable(log.warnings().join('|')));
}

void TestCommandTransformers::linesAsGivenWithoutMilling_data()
{
    QTest::addColumn<int>("toolMode");
    QTest::addColumn<bool>("withRadii");
    QTest::addColumn<QString>("warning");

    // The tool radii are available here, so the mode alone keeps the correction out; the next row
    // has the milling mode and lacks the radii instead.
    QTest::newRow("laser") << 1 << true << QString();
    QTest::newRow("no radii for the run: warned")
        << 0 << false << "[rad_cor] No tool radius provider for the run: radius correction is off";
}

void TestCommandTransformers::linesAsGivenWithoutMilling()
{
    QFETCH(int, toolMode);
    QFETCH(bool, withRadii);
    QFETCH(QString, warning);

    Bench bench(toolMode);
    bench.withRadii = withRadii;
    QVERIFY(bench.open());
    support::MessageLog log;
    QCOMPARE(bench.run(square, {}, true), toBytes(lines(square)));
    if (!warning.isEmpty())
        QVERIFY2(log.warnings().contains(warning), qPrintable(log.warnings().join('|')));
}

void TestCommandTransformers::correctionWaitsForTheRun()
{
    GCodeProgram program;
    loadProgram(&program, square);
    RadiusCorrection correction(&program);
    const QString line = QStringLiteral("g41d1g1x0y0f300 (cut)");
    // The program was never started, so the line must come back untouched, with its lower case and
    // comment. It matches the third line of square, 2 when counted from 0. A refusal gives no
    // value and would show up as "failed".
    QCOMPARE(correction.correct(line, 2).value_or(QStringLiteral("failed")), line);
}

void TestCommandTransformers::nodeAxes_data()
{
    QTest::addColumn<QList<NodeAxes>>("nodes");
    QTest::addColumn<QString>("line");
    QTest::addColumn<QString>("written");

    const NodeAxes xyz { "X", "Y", "Z" };
    const NodeAxes onA { "A", "Y", "Z" };
    QTest::newRow("X on A") << QList<NodeAxes> { onA } << "G0 X5 Y1"
                            << "G0 A5 Y1";
    // The X word is written once for each axis that a node has as its X, with the same value.
    QTest::newRow("X and A drive both, the blank follows each copy")
        << QList<NodeAxes> { xyz, onA } << "G1 X-2.5 F100"
        << "G1 X-2.5 A-2.5 F100";
    QTest::newRow("the comment goes") << QList<NodeAxes> { onA } << "G0 X1 (MOVE)"
                                      << "G0 A1";
    // Both letters have to be replaced in one pass. Done one after the other, X to Y would give
    // "Y1 Y2", and Y to X would then turn that into "X1 X2".
    QTest::newRow("swapped axes swap") << QList<NodeAxes> { { "Y", "X", "Z" } } << "G1 X1 Y2"
                                       << "G1 Y1 X2";
}

void TestCommandTransformers::nodeAxes()
{
    QFETCH(QList<NodeAxes>, nodes);
    QFETCH(QString, line);
    QFETCH(QString, written);

    Bench bench(0);
    QVERIFY(bench.open());
    QList<int> ids;
    for (const NodeAxes &axes : nodes)
        ids << bench.addNode(axes);
    // An id without a node must change nothing, so every row expects what its real nodes alone
    // give.
    ids << 99; // no such node
    // M30 ends the program, which run() waits for. With the correction off, the numbers keep their
    // own format, as in X-2.5.
    QCOMPARE(bench.run(line + "\nM30", ids, false), toBytes({ written, "M30" }));
}

void TestCommandTransformers::axisTransformerIsReplacedOrRemoved()
{
    // The link stays closed, since the lines are only prepared and not sent.
    Bench bench(0);
    const int onA = bench.addNode({ "A", "Y", "Z" });
    const int onB = bench.addNode({ "B", "Y", "Z" });
    const int plain = bench.addNode({ "X", "Y", "Z" });
    auto executor = SharedPtrDelayedDelete::makeShared<StringExecutor>();
    auto *other = new controller::CmdAxisTransformer;
    // This mapping stands for a transformer from elsewhere: Y must come out as C after every
    // install and removal below.
    other->addMapping("Y", "C");
    executor->addTransformer(other);

    installExecutiveNodeAxisTransformer(executor.data(), { onA });
    QCOMPARE(executor->prepareLine("G0 X1 Y2"), QStringLiteral("G0 A1 C2"));
    // A second install replaces the first; a mapping left over from onA could still put X on A.
    installExecutiveNodeAxisTransformer(executor.data(), { onB });
    QCOMPARE(executor->prepareLine("G0 X1 Y2"), QStringLiteral("G0 B1 C2"));
    installExecutiveNodeAxisTransformer(executor.data(), { plain });
    QCOMPARE(executor->prepareLine("G0 X1 Y2"), QStringLiteral("G0 X1 C2"));
    installExecutiveNodeAxisTransformer(executor.data(), { onA });
    // An empty list of ids removes the transformer, so X stays X.
    installExecutiveNodeAxisTransformer(executor.data(), {});
    QCOMPARE(executor->prepareLine("G0 X1 Y2"), QStringLiteral("G0 X1 C2"));
    // A null executor is accepted; the call only has to return.
    installExecutiveNodeAxisTransformer(nullptr, { onA });
}

QTEST_MAIN(TestCommandTransformers)
#include "tst_commandtransformers.moc"
