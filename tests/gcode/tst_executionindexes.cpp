#include "controller/executors/bindableexecutor.h"
#include "gcode/gcodeprogramdata.h"
#include "gcode/programs/gcodeprogram.h"
#include "gcode/programs/programcommand.h"
#include "support/controllerlink.h"
#include "support/messagelog.h"
#include "support/programbinder.h"
#include "support/waitbound.h"

#include <QSignalSpy>
#include <QTest>

using support::ControllerLink;
using support::ProgramBinder;
using Line = support::FakeController::Line;

namespace {

class CallingExecutor : public BindableExecutor
{
public:
    CallingExecutor() { addBinder(new ProgramBinder(this, "CALL", { "G1X5", "G1X6" })); }
};

// A G-code program whose executor replaces "CALL" by two nested lines.
class CallingProgram : public GCodeProgram
{
protected:
    void createExecutors(ExecutionContext *) override
    {
        addExecutor(SharedPtrDelayedDelete::makeShared<CallingExecutor>());
    }
};

QStringList numberedLines(int count)
{
    QStringList lines;
    for (int i = 0; i < count; ++i)
        lines.append(QStringLiteral("G1X%1").arg(i));
    return lines;
}

// A program over lines, its index signals and the end of its runs.
struct Run
{
    explicit Run(GCodeProgram *program, const QStringList &lines)
        : program(program)
        , runs(
              program->executionStateEvents(), &ProgramExecutionStateEvents::runCommandIndexChanged)
        , dones(program->executionStateEvents(),
              &ProgramExecutionStateEvents::doneCommandIndexChanged)
        , done(program->signals(), &ExecutableSignals::done)
    {
        auto *data = new GCodeProgramData(program, program);
        program->setData(data);
        data->loadText(lines.join('\n'));
    }
    // A real event loop: the link handles one reply line per posted call.
    bool finish() { return !done.isEmpty() || done.wait(support::waitBoundMs); }
    static QList<int> values(const QSignalSpy &spy)
    {
        QList<int> list;
        for (const QList<QVariant> &arguments : spy)
            list.append(arguments.at(0).toInt());
        return list;
    }

    GCodeProgram *program;
    QSignalSpy runs;
    QSignalSpy dones;
    QSignalSpy done;
};

void sendRun(ControllerLink &link, const Line &line)
{
    link.peer.sendLine("run" + support::FakeController::frame(line.number));
}

// Opens the link and starts the program against a controller that answers
// only what the test replies; true once all its lineCount lines are in.
bool startUnanswered(ControllerLink &link, GCodeProgram &program, int lineCount)
{
    if (!link.open())
        return false;
    link.peer.setAutoOk(false);
    program.start(link.context());
    return QTest::qWaitFor(
        [&] { return link.peer.lines().size() == lineCount; }, support::waitBoundMs);
}

} // namespace

class TestExecutionIndexes : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void lineIsDoneOnceALaterOneRuns_data();
    void lineIsDoneOnceALaterOneRuns();
    void errorCutsTheCandidates();
    void doneMarksFollowTheAnswers_data();
    void doneMarksFollowTheAnswers();
    void restAfterTheAnswersMarksThemDone();
    void candidatesWarnOnce_data();
    void candidatesWarnOnce();
    void replacedLineRunsWhileItsExecutorDoes();
    void foreignActiveCommandMovesNothing();
    void recordReading();
};

void TestExecutionIndexes::lineIsDoneOnceALaterOneRuns_data()
{
    // How the run stops: "abort", an alarm line, or empty for its normal end.
    QTest::addColumn<QByteArray>("stop");
    QTest::addColumn<QList<int>>("doneAtEnd");
    QTest::newRow("normal end steps through every sent line")
        << QByteArray() << QList<int> { 0, 1, 2 };
    QTest::newRow("abort leaves the running line undone")
        << QByteArray("abort") << QList<int> { 0 };
    // The alarm stopped the machine: what its planner held was not carried out.
    QTest::newRow("alarm leaves the lines in the planner undone")
        << QByteArray("ALARM:1") << QList<int> { 0 };
}

void TestExecutionIndexes::lineIsDoneOnceALaterOneRuns()
{
    QFETCH(QByteArray, stop);
    QFETCH(QList<int>, doneAtEnd);

    ControllerLink link;
    GCodeProgram program;
    Run run(&program, numberedLines(3));
    QVERIFY(startUnanswered(link, program, 3));

    sendRun(link, link.peer.lines().at(1));
    QVERIFY(run.runs.wait(support::waitBoundMs));
    QCOMPARE(Run::values(run.runs), QList<int> { 1 });
    QCOMPARE(Run::values(run.dones), QList<int> { 0 });
    QCOMPARE(program.runCommandIndex(), 1);
    QCOMPARE(program.doneCommandIndex(), 0);

    if (stop == "abort")
        program.abort(true);
    else if (!stop.isEmpty())
        link.peer.sendLine(stop);
    for (const Line &line : link.peer.lines())
        link.peer.reply(line, "ok");
    QVERIFY(run.finish());
    QCOMPARE(Run::values(run.dones), doneAtEnd);
    QCOMPARE(program.doneCommandIndex(), doneAtEnd.last());
    QCOMPARE(program.nextCommandIndex(), 3);
}

void TestExecutionIndexes::errorCutsTheCandidates()
{
    ControllerLink link;
    GCodeProgram program;
    Run run(&program, numberedLines(6));
    QVERIFY(startUnanswered(link, program, 6));
    const QVector<Line> lines = link.peer.lines();

    sendRun(link, lines.at(3)); // 0 to 2 done, 3 to 5 in flight
    QVERIFY(run.runs.wait(support::waitBoundMs));
    QCOMPARE(Run::values(run.dones), (QList<int> { 0, 1, 2 }));
    for (int i = 0; i < 6; ++i)
        link.peer.reply(lines.at(i), i == 4 ? "error:20" : "ok");
    QVERIFY(run.finish());

    // The failed line and the one sent after it never count as done.
    QCOMPARE(Run::values(run.dones), (QList<int> { 0, 1, 2, 3 }));
    QCOMPARE(program.responseCommandIndex(), 5);
}

void TestExecutionIndexes::doneMarksFollowTheAnswers_data()
{
    QTest::addColumn<QByteArray>("state");
    QTest::addColumn<QByteArray>("fields");
    QTest::addColumn<bool>("runReports");
    // How far the done mark lags the line answered last.
    QTest::addColumn<int>("lag");
    // The planner holds 15 blocks unless the controller reports more free.
    QTest::newRow("running-line reports") << QByteArray("Run") << QByteArray() << true << 1;
    QTest::newRow("no reports, moving") << QByteArray("Run") << QByteArray() << false << 16;
    QTest::newRow("no reports, moving, larger planner")
        << QByteArray("Run") << QByteArray("|Bf:23,128") << false << 24;
    QTest::newRow("no reports, checking") << QByteArray("Check") << QByteArray() << false << 0;
}

// A controller that reports the line it runs makes the lines before it
// done; one that does not, the answers do, once the planner has drained
// past them.
void TestExecutionIndexes::doneMarksFollowTheAnswers()
{
    QFETCH(QByteArray, state);
    QFETCH(QByteArray, fields);
    QFETCH(bool, runReports);
    QFETCH(int, lag);

    ControllerLink link;
    link.extraFields = fields;
    QVERIFY(link.open());
    QVERIFY(link.report(state));
    link.peer.setAutoOk(false);
    GCodeProgram program;
    constexpr int lineCount = 60;
    Run run(&program, numberedLines(lineCount));
    support::MessageLog log;
    program.start(link.context());
    QTRY_VERIFY(!link.peer.lines().isEmpty());
    // Counted, not spied: a spy would hold the commands, and the queue
    // takes the next line only once one is released.
    int answered = 0;
    QObject::connect(program.mainExecutor().toStrongRef().data(), &ProgramExecutor::commandAnswered,
        [&answered] { ++answered; });

    for (int k = 0; k < lineCount; ++k) {
        QTRY_VERIFY(link.peer.lines().size() > k);
        const Line line = link.peer.lines().at(k);
        if (runReports)
            sendRun(link, line);
        link.peer.reply(line, "ok");
        QTRY_COMPARE(answered, k + 1);
        if (k < lineCount - 1)
            QCOMPARE(program.doneCommandIndex(), qMax(-1, k - lag));
    }
    QVERIFY(run.finish());
    QCOMPARE(program.doneCommandIndex(), lineCount - 1);
    QCOMPARE(log.warnings().filter("[eic]"), QStringList());
}

// What the controller answered is done once it reports rest with nothing
// on its way, whatever the planner holds.
void TestExecutionIndexes::restAfterTheAnswersMarksThemDone()
{
    ControllerLink link;
    GCodeProgram program;
    Run run(&program, numberedLines(5));
    QVERIFY(startUnanswered(link, program, 5));
    // Held: the run does not end with its last answer.
    ProgramExecutor::SPtr held = program.mainExecutor().toStrongRef();
    QVERIFY(held);

    for (int k = 0; k < 4; ++k)
        link.peer.reply(link.peer.lines().at(k), "ok");
    QTRY_COMPARE(program.responseCommandIndex(), 3);
    // At rest, but the last line is on its way.
    QVERIFY(link.peer.waitPolls(3));
    QCOMPARE(program.doneCommandIndex(), -1);

    link.peer.reply(link.peer.lines().at(4), "ok");
    QTRY_COMPARE(program.doneCommandIndex(), 4);
    QCOMPARE(Run::values(run.dones), (QList<int> { 0, 1, 2, 3, 4 }));
    QVERIFY(run.done.isEmpty());
    held.reset();
    QVERIFY(run.finish());
}

void TestExecutionIndexes::candidatesWarnOnce_data()
{
    QTest::addColumn<bool>("firstLineReported");
    QTest::addColumn<int>("warnings");
    QTest::addColumn<int>("firstDone");
    QTest::newRow("no running-line reports: none in flight for long") << false << 0 << 0;
    // From then on only reports mark lines done, and none comes.
    QTest::newRow("one report, then none: the oldest dropped, one warning") << true << 1 << 5;
}

void TestExecutionIndexes::candidatesWarnOnce()
{
    QFETCH(bool, firstLineReported);
    QFETCH(int, warnings);
    QFETCH(int, firstDone);

    ControllerLink link;
    QVERIFY(link.open());
    QVERIFY(link.report("Run"));
    link.peer.setResponder([&](const Line &line) {
        if (firstLineReported && line.text == "G1X0")
            sendRun(link, line);
        link.peer.reply(line, "ok");
    });
    GCodeProgram program;
    Run run(&program, numberedLines(260));
    support::MessageLog log;
    program.start(link.context());
    QVERIFY(run.finish());

    const QStringList overflows = log.warnings().filter("[eic]");
    QCOMPARE(overflows.size(), warnings);
    if (warnings > 0)
        QCOMPARE(overflows.first(), QStringLiteral("[eic] m_doneCmdCandidates overflow 255"));
    // Dropped lines are never marked; the normal end marks the others.
    const QList<int> dones = Run::values(run.dones);
    QCOMPARE(dones.first(), firstDone);
    QCOMPARE(dones.size(), 260 - firstDone);
    QCOMPARE(program.doneCommandIndex(), 259);
}

void TestExecutionIndexes::replacedLineRunsWhileItsExecutorDoes()
{
    ControllerLink link;
    QVERIFY(link.open());
    // Like the controller: each line reported running, then answered.
    QList<QByteArray> runningWhenSent;
    CallingProgram program;
    link.peer.setResponder([&](const Line &line) {
        sendRun(link, line);
        link.peer.reply(line, "ok");
    });
    QStringList lines = numberedLines(7);
    lines << "CALL"
          << "G0X9";
    Run run(&program, lines);
    program.start(link.context());
    QVERIFY(run.finish());

    QCOMPARE(link.writtenLines().mid(7), (QList<QByteArray> { "G1X5", "G1X6", "G0X9" }));
    QCOMPARE(Run::values(run.runs), (QList<int> { 0, 1, 2, 3, 4, 5, 6, 7, 8 }));
    QCOMPARE(Run::values(run.dones), (QList<int> { 0, 1, 2, 3, 4, 5, 6, 7, 8 }));
}

void TestExecutionIndexes::foreignActiveCommandMovesNothing()
{
    ControllerLink link;
    QVERIFY(link.open());
    link.peer.setAutoOk(false);
    GCodeProgram first;
    Run firstRun(&first, numberedLines(2));
    GCodeProgram second;
    Run secondRun(&second, { "G0Y0" });
    // In this order on the wire, as the controller will report them.
    first.start(link.context());
    QTRY_COMPARE(link.peer.lines().size(), 2);
    second.start(link.context());
    QTRY_COMPARE(link.peer.lines().size(), 3);
    QSignalSpy active(link.queue()->events(), &controller::QueueEvents::activeCommandChanged);
    const auto runLine = [&](const QByteArray &text) {
        for (const Line &line : link.peer.lines()) {
            if (line.text == text)
                sendRun(link, line);
        }
        return active.wait(support::waitBoundMs);
    };

    QVERIFY(runLine("G1X1"));
    QCOMPARE(first.runCommandIndex(), 1);
    QCOMPARE(second.runCommandIndex(), -1);
    const int firstOwner
        = ProgramCommand::fromProperties(link.queue()->activeCommandProperties()).ownerId();
    QVERIFY(runLine("G0Y0"));
    QCOMPARE(second.runCommandIndex(), 0);
    QCOMPARE(first.runCommandIndex(), 1);

    // The first program's id without a line, and a line under another id.
    const QList<QPair<QByteArray, QPair<int, int>>> foreign {
        { "G4P1", { firstOwner, -1 } },
        { "G4P2", { firstOwner + 1000, 0 } },
    };
    for (const auto &command : foreign) {
        const auto pushed = controller::command::Command::create(command.first);
        ProgramCommand record = ProgramCommand::fromCommand(pushed.data());
        record.setOwnerId(command.second.first);
        record.setLineIndex(command.second.second);
        link.queue()->push(pushed);
    }
    QTRY_COMPARE(link.peer.lines().size(), 5);
    QVERIFY(runLine("G4P1"));
    QVERIFY(runLine("G4P2"));
    QCOMPARE(first.runCommandIndex(), 1);
    QCOMPARE(first.doneCommandIndex(), 0);
    QCOMPARE(second.runCommandIndex(), 0);

    for (const Line &line : link.peer.lines())
        link.peer.reply(line, "ok");
    QVERIFY(firstRun.finish());
    QVERIFY(secondRun.finish());
}

void TestExecutionIndexes::recordReading()
{
    QObject command;
    const ProgramCommand empty = ProgramCommand::fromCommand(&command);
    QCOMPARE(empty.lineIndex(), -1);
    QCOMPARE(empty.ownerId(), 0);

    ProgramCommand record = ProgramCommand::fromCommand(&command);
    record.setOwnerId(4);
    record.setLineIndex(12);
    const ProgramCommand stored = ProgramCommand::fromCommand(&command);
    QCOMPARE(stored.lineIndex(), 12);
    QCOMPARE(stored.ownerId(), 4);

    QVariantMap properties { { "program_meta", command.property("program_meta") } };
    QCOMPARE(ProgramCommand::fromProperties(properties).lineIndex(), 12);
    QCOMPARE(ProgramCommand::fromProperties({}).lineIndex(), -1);
    properties.insert("program_meta", QStringLiteral("not a record"));
    QCOMPARE(ProgramCommand::fromProperties(properties).lineIndex(), -1);
}

QTEST_MAIN(TestExecutionIndexes)
#include "tst_executionindexes.moc"
