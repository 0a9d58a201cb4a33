#include "controller/executors/bindableexecutor.h"
#include "gcode/gcodemodel.h"
#include "gcode/programline.h"
#include "gcode/programs/gcodeprogram.h"
#include "gcode/programs/programexecutioncontext.h"
#include "scripting/macromanager.h"
#include "scripting/scriptvars.h"
#include "services/commandbindingmanager.h"
#include "settings/database/commandbinding.h"
#include "settings/records/macroaction.h"
#include "support/controllerlink.h"
#include "support/gantryprogram.h"
#include "support/messagelog.h"
#include "support/wiremoves.h"
#include "tasks/gcodeexecutor.h"

#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using support::ControllerLink;
using support::toBytes;

namespace {

const QString subprogram100 = QStringLiteral("O100\nG1 X1\nG1 X2\nM99");

// The outcome of one run of a program.
struct Run
{
    bool succeeded = false;
    QString error;
};

Run runProgram(ControllerLink &link, GCodeProgram &program, ControllerExecutionContext *context)
{
    QSignalSpy done(program.signals(), &ExecutableSignals::done);
    QSignalSpy succeeded(program.signals(), &ExecutableSignals::doneSuccessfully);
    QSignalSpy errors(program.signals(), &ExecutableSignals::errorOccurred);
    program.start(context ? context : link.context());
    Run run;
    if (!done.wait(20000))
        return run;
    run.succeeded = succeeded.count() == 1;
    if (!errors.isEmpty())
        run.error = errors.first().first().value<error::Error>().message();
    return run;
}

QStringList lines(const char *text) { return QString::fromLatin1(text).split(QLatin1Char('\n')); }

// Where each piece of the tool path drawn for the program ends, in order, as
// "x,y"; nothing when its data did not load.
QStringList drawnPath(const ProgramData *data)
{
    const auto *toolPath = data->findChild<VisualizerProgramData *>();
    if (!data->isLoaded() || !toolPath || !toolPath->geometry())
        return {};
    const GeometryLines &pieces = toolPath->geometry()->lines();
    QStringList path;
    for (int i = 0; i < pieces.count(); ++i)
        path << QStringLiteral("%1,%2").arg(pieces.end(i)[0]).arg(pieces.end(i)[1]);
    return path;
}

} // namespace

class TestGCodeExecutor : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void subprogramCalls_data();
    void subprogramCalls();
    void drawnPathIsSentPath_data();
    void drawnPathIsSentPath();
    void carriageReturnsEndLines();
    void selfCallingSubprogramFailsTheRun();
    void programWithoutEndFails();
    void boundCommandRunsItsMacro_data();
    void boundCommandRunsItsMacro();
    void firstEnabledBindingWithAScriptWins();
};

void TestGCodeExecutor::initTestCase() { GCodeExecutor::installForGCodePrograms(); }

void TestGCodeExecutor::subprogramCalls_data()
{
    QTest::addColumn<QString>("main");
    QTest::addColumn<QStringList>("written");
    QTest::addColumn<QString>("error"); // empty: the run succeeds
    QTest::addColumn<QString>("warning");

    const QString fails = QStringLiteral("Bad subroutine repeat count");
    QTest::newRow("L3 sends the body three times")
        << "G0 X0\nM98 P100 L3\nG0 X9\nM30"
        << lines("G0 X0\nG1 X1\nG1 X2\nG1 X1\nG1 X2\nG1 X1\nG1 X2\nG0 X9\nM30") << QString()
        << QString();
    QTest::newRow("L0 sends nothing and the job goes on")
        << "G0 X0\nM98 P100 L0\nG0 X9\nM30" << lines("G0 X0\nG0 X9\nM30") << QString() << QString();
    QTest::newRow("L-1 fails") << "G0 X0\nM98 P100 L-1\nG0 X9\nM30" << lines("G0 X0") << fails
                               << QString();
    QTest::newRow("L before P fails")
        << "G0 X0\nM98 L2 P100\nG0 X9\nM30" << lines("G0 X0") << fails << QString();
    QTest::newRow("lower-case g65 calls once")
        << "G0 X0\ng65 p100\nG0 X9\nM30" << lines("G0 X0\nG1 X1\nG1 X2\nG0 X9\nM30") << QString()
        << QString();
    QTest::newRow("unknown subprogram goes out as it stands")
        << "G0 X0\nM98 P7\nG0 X9\nM30" << lines("G0 X0\nM98 P7\nG0 X9\nM30") << QString()
        << "[subprog] Can't find subprogram info \"7\"";
    QTest::newRow("empty body sends nothing")
        << "G0 X0\nM98 P200 L5\nG0 X9\nM30\nO200\nM99" << lines("G0 X0\nG0 X9\nM30") << QString()
        << QString();
}

void TestGCodeExecutor::subprogramCalls()
{
    QFETCH(QString, main);
    QFETCH(QStringList, written);
    QFETCH(QString, error);
    QFETCH(QString, warning);

    ControllerLink link;
    QVERIFY(link.open());
    GCodeProgram program;
    support::loadGantryProgram(&program, main + QLatin1Char('\n') + subprogram100);
    support::MessageLog log;
    const Run run = runProgram(link, program, nullptr);

    QCOMPARE(run.error, error);
    QCOMPARE(run.succeeded, error.isEmpty());
    QCOMPARE(link.writtenLines(), toBytes(written));
    // A subprogram body has no program end of its own.
    const QString warnings = log.warnings().join(QLatin1Char('\n'));
    QVERIFY2(!warnings.contains("program end was not sent"), qPrintable(warnings));
    if (!warning.isEmpty())
        QVERIFY2(log.warnings().contains(warning), qPrintable(log.warnings().join('|')));
}

void TestGCodeExecutor::drawnPathIsSentPath_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("path"); // where each move ends
    QTest::addColumn<QString>("refusal"); // the load's error, empty when it loads

    const QString calls = QStringLiteral("M98 P1\nM98 P2\nM30\n");
    QTest::newRow("bodies closed by M99") << calls + "O1\nG1 X10\nM99\nO2\nG1 Y10\nM99"
                                          << QStringList { "10,0", "10,10" } << QString();
    QTest::newRow("bodies closed by M17") << calls + "O1\nG1 X10\nM17\nO2\nG1 Y10\nM17"
                                          << QStringList { "10,0", "10,10" } << QString();
    QTest::newRow("nested calls")
        << "M98 P1\nM30\nO1\nG91 G1 X1\nM98 P2\nG91 G1 X2\nM99\nO2\nG91 G1 Y1\nM99"
        << QStringList { "1,0", "1,1", "3,1" } << QString();
    QTest::newRow("L repeats") << "M98 P1 L3\nM98 P2 L2\nM30\nO1\nG91 G1 X1\nM99\nO2\nG91 G1 "
                                  "Y1\nM17"
                               << QStringList { "1,0", "2,0", "3,0", "3,1", "3,2" } << QString();
    QTest::newRow("L repeats of nested calls")
        << "M98 P1 L2\nM30\nO1\nG91 G1 X1\nM98 P2 L2\nM99\nO2\nG91 G1 Y1\nM99"
        << QStringList { "1,0", "1,1", "1,2", "2,2", "2,3", "2,4" } << QString();
    // Sent as it stands; the run goes on with the next line.
    QTest::newRow("M99 in the main program")
        << "G91 G1 X1\nM99\nG91 G1 Y1\nM98 P1\nM30\nO1\nG91 G1 X1\nM99"
        << QStringList { "1,0", "1,1", "2,1" } << QString();
    QTest::newRow("body without its own end runs on to the next end")
        << calls + "O1\nG91 G1 X1\nO2\nG91 G1 Y1\nM99" << QStringList { "1,0", "1,1", "1,2" }
        << QString();
    // The body ends at the program's end; so does the run, without M30.
    QTest::newRow("body without an end") << "M98 P1 L2\nG91 G1 Y1\nO1\nG91 G1 X1"
                                         << QStringList { "1,0", "2,0", "2,1", "3,1" } << QString();
    QTest::newRow("definition before the main program")
        << "O1\nG91 G1 X1\nM99\nM98 P1\nM30" << QStringList { "1,0" } << QString();
    QTest::newRow("definitions between the main program's lines")
        << "G91 G1 Y1\nO1\nG91 G1 X1\nM99\nO2\nG91 G1 Y2\nM17\nM98 P1 L2\nM30"
        << QStringList { "0,1", "1,1", "2,1" } << QString();
    QTest::newRow("number defined twice, both stepped over")
        << "O1\nG91 G1 X1\nM99\nO1\nG91 G1 Y1\nM99\nM98 P1\nM30" << QStringList { "1,0" }
        << QString();
    QTest::newRow("line numbers and comments beside a call, an O word and an end")
        << "N1 M98 P1 L2 (twice)\nN2 M30\nN3 O1 (step)\nG91 G1 X1\nN5 M99 ; back"
        << QStringList { "1,0", "2,0" } << QString();
    QTest::newRow("call and end on one line") << "M98 P1\nM98 P1 M99\nM30\nO1\nG91 G1 X1\nM99"
                                              << QStringList() << "Line 2: \"M99\" shares the line";
    QTest::newRow("end and call closing a body")
        << "M98 P1\nM30\nO1\nG91 G1 X1\nM99 M98 P1" << QStringList()
        << "Line 5: \"M98\" shares the line";
    QTest::newRow("move on a call line") << "G91 G1 X5 M98 P1\nM30\nO1\nG91 G1 X1\nM99"
                                         << QStringList() << "Line 1: \"G91\" shares the line";
    QTest::newRow("move on an O line") << "M98 P1\nM30\nO1 G91 G1 X1\nG91 G1 Y1\nM99"
                                       << QStringList() << "Line 3: \"G91\" shares the line";
    QTest::newRow("move on a closing line") << "M98 P1\nM30\nO1\nG91 G1 X1\nG1 X5 M99"
                                            << QStringList() << "Line 5: \"G1\" shares the line";
}

void TestGCodeExecutor::drawnPathIsSentPath()
{
    QFETCH(QString, text);
    QFETCH(QStringList, path);
    QFETCH(QString, refusal);

    GCodeProgram program;
    ProgramData *data = support::loadGantryProgram(&program, text);
    QCOMPARE(drawnPath(data), path);
    const std::optional<QString> error = data->isLoaded() ? std::nullopt : data->load();
    QCOMPARE(error.value_or(QString()).left(refusal.isEmpty() ? -1 : refusal.size()), refusal);
    ControllerLink link;
    QVERIFY(link.open());
    support::MessageLog log;
    runProgram(link, program, nullptr);
    QCOMPARE(support::wireMoveEnds(link.writtenLines()), path);
    // A refused program sends nothing at all.
    QCOMPARE(link.writtenLines().isEmpty(), !refusal.isEmpty());
}

void TestGCodeExecutor::carriageReturnsEndLines()
{
    QTemporaryDir dir;
    const QString fileName = dir.filePath("cr.nc");
    QFile file(fileName);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("G21\rG91 G1 X1\rM98 P1\rM30\rO1\rG91 G1 Y1\rM99\r");
    file.close();

    GCodeProgram program;
    auto *data = new GCodeProgramData(&program, &program);
    program.setData(data);
    support::registerGantryModel(data);
    data->findOrCreateChild<VisualizerProgramData>();
    QCOMPARE(data->loadFile(fileName), std::nullopt);
    QStringList table;
    for (int i = 0; i < data->lineCount(); ++i)
        table << data->lineAt(i)->toString();
    QCOMPARE(table, lines("G21\nG91 G1 X1\nM98 P1\nM30\nO1\nG91 G1 Y1\nM99"));
    QCOMPARE(drawnPath(data), (QStringList { "1,0", "1,1" }));

    ControllerLink link;
    QVERIFY(link.open());
    QVERIFY(runProgram(link, program, nullptr).succeeded);
    QCOMPARE(link.writtenLines(), toBytes(lines("G21\nG91 G1 X1\nG91 G1 Y1\nM30")));
}

void TestGCodeExecutor::selfCallingSubprogramFailsTheRun()
{
    ControllerLink link;
    QVERIFY(link.open());
    GCodeProgram program;
    support::loadGantryProgram(&program, "G0 X0\nM98 P100\nG0 X9\nM30\nO100\nG1 X1\nM98 P100\nM99");
    const Run run = runProgram(link, program, nullptr);

    QVERIFY(!run.succeeded);
    QCOMPARE(run.error, QStringLiteral("Subprogram calls nested deeper than 64 levels"));
    const QList<QByteArray> written = link.writtenLines();
    QCOMPARE(written.size(), 1 + GCodeExecutor::MaxCallDepth);
    QVERIFY(!written.contains("G0 X9"));
}

void TestGCodeExecutor::programWithoutEndFails()
{
    ControllerLink link;
    QVERIFY(link.open());
    GCodeProgram program;
    support::loadGantryProgram(&program, "G0 X0\nG0 X1");
    support::MessageLog log;
    const Run run = runProgram(link, program, nullptr);

    QVERIFY(!run.succeeded);
    QCOMPARE(link.writtenLines(), (QList<QByteArray> { "G0 X0", "G0 X1" }));
    QVERIFY(log.warnings().join(QLatin1Char('\n')).contains("program end was not sent"));
}

void TestGCodeExecutor::boundCommandRunsItsMacro_data()
{
    QTest::addColumn<bool>("enabled");
    QTest::addColumn<QStringList>("written");
    QTest::addColumn<int>("nextTool");

    QTest::newRow("enabled") << true << lines("G0 X0\nG4 P0.5\nM30") << 12;
    QTest::newRow("disabled") << false << lines("G0 X0\nM6 T12\nM30") << 0;
}

void TestGCodeExecutor::boundCommandRunsItsMacro()
{
    QFETCH(bool, enabled);
    QFETCH(QStringList, written);
    QFETCH(int, nextTool);

    MacroManager macros;
    auto *pause = new MacroAction(QUuid::createUuid(), 0, 0, "pause", "", "G4 P0.5", {});
    auto *blank = new MacroAction(QUuid::createUuid(), 0, 1, "blank", "", "  ", {});
    macros.insertMacro(pause);
    macros.insertMacro(blank);
    CommandBindingManager bindings;
    bindings.addBinding(new CommandBinding(
        QUuid::createUuid(), 0, 0, "M6", { pause->id(), blank->id() }, enabled, true, 0));

    ControllerLink link;
    QVERIFY(link.open());
    ScriptVars vars;
    auto *context = new ProgramExecutionContext(&link.controller);
    context->setEntry(&vars);
    GCodeProgram program;
    support::loadGantryProgram(&program, "G0 X0\nM6 T12\nM30");
    const Run run = runProgram(link, program, context);

    QVERIFY(run.succeeded);
    QCOMPARE(link.writtenLines(), toBytes(written));
    QCOMPARE(vars.nextToolNumber(), nextTool);
}

void TestGCodeExecutor::firstEnabledBindingWithAScriptWins()
{
    MacroManager macros;
    const auto macroOf = [&macros](const QString &script) {
        auto *macro = new MacroAction(QUuid::createUuid(), 0, 0, "m", "", script, {});
        macros.insertMacro(macro);
        return macro->id();
    };
    CommandBindingManager bindings;
    const auto bind = [&bindings](const char *uuid, const QList<QUuid> &called, bool enabled) {
        bindings.addBinding(new CommandBinding(QUuid(uuid), 0, 0, "M6", called, enabled, true, 0));
    };
    // Added out of order: the uuid decides.
    bind("{00000000-0000-0000-0000-000000000004}", { macroOf("G4 P4") }, true);
    bind("{00000000-0000-0000-0000-000000000002}", { macroOf("G4 P2") }, false);
    bind("{00000000-0000-0000-0000-000000000003}", { QUuid::createUuid(), macroOf(" G4 P3 ") },
        true);
    bind("{00000000-0000-0000-0000-000000000001}", { macroOf(""), QUuid::createUuid() }, true);

    ControllerLink link;
    QVERIFY(link.open());
    GCodeProgram program;
    support::loadGantryProgram(&program, "M6 T1\nM30");
    const Run run = runProgram(link, program, nullptr);

    QVERIFY(run.succeeded);
    QCOMPARE(link.writtenLines(), (QList<QByteArray> { "G4 P3", "M30" }));
}

QTEST_MAIN(TestGCodeExecutor)
#include "tst_gcodeexecutor.moc"
