#include "controller/executors/bindableexecutor.h"
#include "gcode/gcodeprogramdata.h"
#include "gcode/programs/gcodeprogram.h"
#include "gcode/programs/programcommand.h"
#include "support/controllerlink.h"
#include "support/messagelog.h"
#include "support/programbinder.h"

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
    bool finish() { return !done.isEmpty() || done.wait(30000); }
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

} // namespace

class TestExecutionIndexes : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void lineIsDoneOnceALaterOneRuns_data();
    void lineIsDoneOnceALaterOneRuns();
    void errorCutsTheCandidates();
    void overflowDropsTheOldestCandidate();
    void replacedLineRunsWhileItsExecutorDoes();
    void foreignActiveCommandMovesNothing();
    void recordReading();
};

void TestExecutionIndexes::lineIsDoneOnceALaterOneRuns_data()
{
    QTest::addColumn<bool>("aborted");
    QTest::addColumn<QList<int>>("doneAtEnd");
    QTest::newRow("normal end steps through every sent line") << false << QList<int> { 0, 1, 2 };
    QTest::newRow("abort leaves the running line undone") << true << QList<int> { 0 };
}

void TestExecutionIndexes::lineIsDoneOnceALaterOneRuns()
{
    QFETCH(bool, aborted);
    QFETCH(QList<int>, doneAtEnd);

    ControllerLink link;
    QVERIFY(link.open());
    link.peer.setAutoOk(false);
    GCodeProgram program;
    Run run(&program, numberedLines(3));
    program.start(link.context());
    QTRY_COMPARE(link.peer.lines().size(), 3);

    sendRun(link, link.peer.lines().at(1));
    QVERIFY(run.runs.wait(5000));
    QCOMPARE(Run::values(run.runs), QList<int> { 1 });
    QCOMPARE(Run::values(run.dones), QList<int> { 0 });
    QCOMPARE(program.runCommandIndex(), 1);
    QCOMPARE(program.doneCommandIndex(), 0);

    if (aborted)
        program.abort(true);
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
    QVERIFY(link.open());
    link.peer.setAutoOk(false);
    GCodeProgram program;
    Run run(&program, numberedLines(6));
    program.start(link.context());
    QTRY_COMPARE(link.peer.lines().size(), 6);
    const QVector<Line> lines = link.peer.lines();

    sendRun(link, lines.at(3)); // 0 to 2 done, 3 to 5 in flight
    QVERIFY(run.runs.wait(5000));
    QCOMPARE(Run::values(run.dones), (QList<int> { 0, 1, 2 }));
    for (int i = 0; i < 6; ++i)
        link.peer.reply(lines.at(i), i == 4 ? "error:20" : "ok");
    QVERIFY(run.finish());

    // The failed line and the one sent after it never count as done.
    QCOMPARE(Run::values(run.dones), (QList<int> { 0, 1, 2, 3 }));
    QCOMPARE(program.responseCommandIndex(), 5);
}

void TestExecutionIndexes::overflowDropsTheOldestCandidate()
{
    ControllerLink link;
    QVERIFY(link.open());
    GCodeProgram program;
    Run run(&program, numberedLines(260));
    support::MessageLog log;
    program.start(link.context());
    QVERIFY(run.finish());

    QStringList overflows;
    for (const QString &warning : log.warnings()) {
        if (warning.startsWith("[eic]"))
            overflows.append(warning);
    }
    QCOMPARE(overflows.size(), 5);
    QCOMPARE(overflows.first(), QStringLiteral("[eic] m_doneCmdCandidates overflow 255"));
    // Lines 0 to 4 were dropped; the normal end makes the others done.
    QCOMPARE(Run::values(run.dones).first(), 5);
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
        return active.wait(5000);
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
