#include "controller/executors/bindableexecutor.h"
#include "gcode/gcodemodel.h"
#include "gcode/programdatareader.h"
#include "gcode/programline.h"
#include "gcode/programs/gcodeprogram.h"
#include "gcode/programs/programcommand.h"
#include "gcode/programs/programexecutioncontext.h"
#include "scripting/macromanager.h"
#include "scripting/scriptvars.h"
#include "services/commandbindingmanager.h"
#include "settings/database/commandbinding.h"
#include "settings/records/macroaction.h"
#include "support/controllerlink.h"
#include "support/gantryprogram.h"
#include "support/grblrefusal.h"
#include "support/messagelog.h"
#include "support/plannedminutes.h"
#include "support/waitbound.h"
#include "support/wiremoves.h"
#include "tasks/gcodeexecutor.h"

#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <cmath>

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
    if (!done.wait(support::waitBoundMs))
        return run;
    run.succeeded = succeeded.count() == 1;
    if (!errors.isEmpty())
        run.error = errors.first().first().value<error::Error>().message();
    return run;
}

// Open, with the fake answering as GRBL 1.1 does to the words of a
// program's layout (O words, M98, M99, M17, G65, '%').
bool openAsGrbl(ControllerLink &link)
{
    if (!link.open())
        return false;
    link.peer.setResponder(support::grblLayoutResponder(&link.peer));
    return true;
}

QStringList lines(const char *text) { return QString::fromLatin1(text).split(QLatin1Char('\n')); }

// The pieces of the tool path drawn for the program; null when its data did
// not load.
const GeometryLines *drawnPieces(const ProgramData *data)
{
    const auto *toolPath = data->findChild<VisualizerProgramData *>();
    if (!data->isLoaded() || !toolPath || !toolPath->geometry())
        return nullptr;
    return &toolPath->geometry()->lines();
}

// Where each piece of the tool path drawn for the program ends, in order, as
// "x,y"; nothing when its data did not load.
QStringList drawnPath(const ProgramData *data)
{
    const GeometryLines *pieces = drawnPieces(data);
    QStringList path;
    for (int i = 0; pieces && i < pieces->count(); ++i)
        path << QStringLiteral("%1,%2").arg(pieces->end(i)[0]).arg(pieces->end(i)[1]);
    return path;
}

// How the drawn tool path strays from the moves sent: the first piece end
// off their path, else the drawn length against theirs when it differs by
// more than the chords of arcs cut short; empty when it follows them.
QString strayFromWire(const ProgramData *data, const QVector<support::WireMove> &moves)
{
    const GeometryLines *pieces = drawnPieces(data);
    double drawn = 0;
    double sent = 0;
    for (const support::WireMove &move : moves)
        sent += move.length();
    for (int i = 0; pieces && i < pieces->count(); ++i) {
        const Vector3D &start = pieces->start(i);
        const Vector3D &end = pieces->end(i);
        drawn += std::hypot(end[0] - start[0], end[1] - start[1]);
        double off = moves.isEmpty() ? 1e9 : moves.first().distanceTo(end[0], end[1]);
        for (const support::WireMove &move : moves)
            off = std::min(off, move.distanceTo(end[0], end[1]));
        if (off > 1e-3)
            return QStringLiteral("piece %1 ends at %2,%3, %4 mm off the moves sent")
                .arg(i)
                .arg(end[0])
                .arg(end[1])
                .arg(off);
    }
    if (std::abs(drawn - sent) > 0.005 * sent + 1e-6)
        return QStringLiteral("drawn %1 mm, sent %2 mm").arg(drawn).arg(sent);
    return {};
}

// The program lines under which the view filed pieces of the tool path.
QList<int> drawnLines(const ProgramData *data)
{
    const auto *toolPath = data->findChild<VisualizerProgramData *>();
    QList<int> lines;
    for (int line = 0; toolPath && line < data->lineCount(); ++line) {
        if (toolPath->model()->lineGeometryRange(line).found)
            lines << line;
    }
    return lines;
}

// The job time the estimate plans for the lines, in minutes.
double plannedMinutes(const QList<QByteArray> &lines)
{
    QStringList texts;
    for (const QByteArray &line : lines)
        texts << QString::fromLatin1(line);
    ProgramData data;
    if (data.loadText(texts.join(QLatin1Char('\n'))))
        return -1;
    return support::plannedMinutes(&data);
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
    void aLineRefusedForSilenceHoldsTheRun_data();
    void aLineRefusedForSilenceHoldsTheRun();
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
    // Words in any order, as everywhere else on a line.
    QTest::newRow("L before P repeats as after it")
        << "G0 X0\nM98 L2 P100\nG0 X9\nM30"
        << lines("G0 X0\nG1 X1\nG1 X2\nG1 X1\nG1 X2\nG0 X9\nM30") << QString() << QString();
    QTest::newRow("lower-case g65 calls once")
        << "G0 X0\ng65 p100\nG0 X9\nM30" << lines("G0 X0\nG1 X1\nG1 X2\nG0 X9\nM30") << QString()
        << QString();
    // The controller would refuse it: the run ends before it.
    QTest::newRow("unknown subprogram fails the run")
        << "G0 X0\nM98 P7\nG0 X9\nM30" << lines("G0 X0") << "No subprogram O7 in the program"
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
    QVERIFY(openAsGrbl(link));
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
    QTest::addColumn<QString>("edited"); // the text after edits in the table, empty for none
    QTest::addColumn<QStringList>("path"); // where each move ends
    QTest::addColumn<QStringList>("sent"); // the lines on the wire, empty: not compared
    QTest::addColumn<QString>("refusal"); // why the program can't run, empty when it can

    const QString calls = QStringLiteral("M98 P1\nM98 P2\nM30\n");
    // Neither O line nor closing M99 goes out: the controller refuses both.
    QTest::newRow("bodies closed by M99") << calls + "O1\nG1 X10\nM99\nO2\nG1 Y10\nM99" << QString()
                                          << QStringList { "10,0", "10,10" }
                                          << QStringList { "G1 X10", "G1 Y10", "M30" } << QString();
    QTest::newRow("bodies closed by M17")
        << calls + "O1\nG1 X10\nM17\nO2\nG1 Y10\nM17" << QString()
        << QStringList { "10,0", "10,10" } << QStringList() << QString();
    QTest::newRow("nested calls")
        << "M98 P1\nM30\nO1\nG91 G1 X1\nM98 P2\nG91 G1 X2\nM99\nO2\nG91 G1 Y1\nM99" << QString()
        << QStringList { "1,0", "1,1", "3,1" } << QStringList() << QString();
    QTest::newRow("L repeats") << "M98 P1 L3\nM98 P2 L2\nM30\nO1\nG91 G1 X1\nM99\nO2\nG91 G1 "
                                  "Y1\nM17"
                               << QString() << QStringList { "1,0", "2,0", "3,0", "3,1", "3,2" }
                               << QStringList() << QString();
    QTest::newRow("L repeats of nested calls")
        << "M98 P1 L2\nM30\nO1\nG91 G1 X1\nM98 P2 L2\nM99\nO2\nG91 G1 Y1\nM99" << QString()
        << QStringList { "1,0", "1,1", "1,2", "2,2", "2,3", "2,4" } << QStringList() << QString();
    // Ends no body: stepped over, as the controller refuses it; the run goes
    // on with the next line.
    QTest::newRow("M99 in the main program")
        << "G91 G1 X1\nM99\nG91 G1 Y1\nM98 P1\nM30\nO1\nG91 G1 X1\nM99" << QString()
        << QStringList { "1,0", "1,1", "2,1" }
        << QStringList { "G91 G1 X1", "G91 G1 Y1", "G91 G1 X1", "M30" } << QString();
    QTest::newRow("lines after a body's second M99")
        << "O1\nG91 G1 X1\nM99\nG91 G1 Y1 F100\nM99\nM98 P1\nG91 G1 Y2\nM30" << QString()
        << QStringList { "0,1", "1,1", "1,3" }
        << QStringList { "G91 G1 Y1 F100", "G91 G1 X1", "G91 G1 Y2", "M30" } << QString();
    // A post-processor's layout: the header names the main program, which
    // ends at M30 before the first M99; '%' marks the tape's ends.
    QTest::newRow("O line naming the program")
        << "%\nO1000 (MAIN)\nG21 G90\nG1 X5 F100\nM98 P2000\nM30\nO2000\nG91 G1 Y1\nG90\nM99\n%"
        << QString() << QStringList { "5,0", "5,1" }
        << QStringList { "G21 G90", "G1 X5 F100", "G91 G1 Y1", "G90", "M30" } << QString();
    QTest::newRow("O line naming the program that ends with M2")
        << "%\nO1000 (MAIN)\nG21 G90\nG1 X5 F100\nM98 P2000\nM2\nO2000\nG91 G1 Y1\nG90\nM99\n%"
        << QString() << QStringList { "5,0", "5,1" }
        << QStringList { "G21 G90", "G1 X5 F100", "G91 G1 Y1", "G90", "M2" } << QString();
    QTest::newRow("O line naming the program, without a program end")
        << "O0001 (PART)\nG21 G90\nG1 X5 F100\nM98 P2\nG1 Y5\nO0002\nG91 G1 X1\nG90\nM99"
        << QString() << QStringList { "5,0", "6,0", "6,5" }
        << QStringList { "G21 G90", "G1 X5 F100", "G91 G1 X1", "G90", "G1 Y5" } << QString();
    QTest::newRow("O line naming a program ended by M99")
        << "O1000 (MAIN)\nG90 G1 X5 F100\nG1 Y5\nG1 X0 Y0\nM99" << QString()
        << QStringList { "5,0", "5,5", "0,0" }
        << QStringList { "G90 G1 X5 F100", "G1 Y5", "G1 X0 Y0" } << QString();
    QTest::newRow("O line naming the program, a subprogram among its lines")
        << "O1000 (MAIN)\nG90 G1 X1 F100\nO5\nG91 G1 Y1\nG90\nM99\nM98 P5 L2\nM30" << QString()
        << QStringList { "1,0", "1,1", "1,2" }
        << QStringList { "G90 G1 X1 F100", "G91 G1 Y1", "G90", "G91 G1 Y1", "G90", "M30" }
        << QString();
    // Units, plane and comment lines before the header belong to the program
    // it names.
    QTest::newRow("setup lines before the O line naming the program")
        << "(SETUP)\nG21 G90 G17\nO0001\nG1 X5 F100\nM98 P0002\nM30\nO0002\nG91 G1 Y1\nG90\nM99"
        << QString() << QStringList { "5,0", "5,1" }
        << QStringList { "G21 G90 G17", "G1 X5 F100", "G91 G1 Y1", "G90", "M30" } << QString();
    QTest::newRow("a units line before the O line naming the program")
        << "%\nG21\nO1000 (MAIN)\nG90 G1 X5 F100\nM98 P2000\nM30\nO2000\nG91 G1 Y1\nG90\nM99\n%"
        << QString() << QStringList { "5,0", "5,1" }
        << QStringList { "G21", "G90 G1 X5 F100", "G91 G1 Y1", "G90", "M30" } << QString();
    // A call or an end before the first O line: the main program is over,
    // what follows defines.
    QTest::newRow("a call before the first O line")
        << "G90 G1 X5 F100\nM98 P2\nO1\nG91 G1 X1\nM99\nO2\nG91 G1 Y1\nM99\nM30" << QString()
        << QStringList { "5,0", "5,1" } << QStringList { "G90 G1 X5 F100", "G91 G1 Y1", "M30" }
        << QString();
    QTest::newRow("a body's end before the first O line")
        << "G91 G1 X1 F100\nM99\nO5\nG91 G1 Y1\nM99\nM30" << QString() << QStringList { "1,0" }
        << QStringList { "G91 G1 X1 F100", "M30" } << QString();
    // Called, so a definition: its N word is no number of its own.
    QTest::newRow("leading definition with a line number")
        << "N10 O100\nG91 G1 X1 F100\nM99\nG90 G1 Y5 F100\nM98 P100\nM30" << QString()
        << QStringList { "0,5", "1,5" } << QStringList { "G90 G1 Y5 F100", "G91 G1 X1 F100", "M30" }
        << QString();
    QTest::newRow("leading definition called only by G65")
        << "O7\nG91 G1 X1 F100\nM99\nG90 G1 Y5 F100\nG65 P7\nM30" << QString()
        << QStringList { "0,5", "1,5" } << QStringList { "G90 G1 Y5 F100", "G91 G1 X1 F100", "M30" }
        << QString();
    // Calls read as the controller reads words: blanks dropped, P and L in
    // any order.
    const QString blankCall = QStringLiteral("G91 G1 X1 F100\n%1\nM30\nO5\nG91 G1 Y1\nM99");
    for (const char *call : { "M 98 P5", "M98 P 5", "G 65 P5", "G6 5 P5" }) {
        QTest::addRow("call spelled \"%s\"", call)
            << blankCall.arg(QLatin1String(call)) << QString() << QStringList { "1,0", "1,1" }
            << QStringList { "G91 G1 X1 F100", "G91 G1 Y1", "M30" } << QString();
    }
    QTest::newRow("L before P") << blankCall.arg(QLatin1String("M98 L 2 P5")) << QString()
                                << QStringList { "1,0", "1,1", "1,2" }
                                << QStringList { "G91 G1 X1 F100", "G91 G1 Y1", "G91 G1 Y1", "M30" }
                                << QString();
    // The run fails at the call: nothing after it is drawn either.
    QTest::newRow("negative repeat count")
        << "G91 G1 X1 F100\nM98 P5 L-1\nG91 G1 Y2\nM30\nO5\nG91 G1 Y1\nM99" << QString()
        << QStringList { "1,0" } << QStringList { "G91 G1 X1 F100" } << QString();
    // The suite's own reader of the wire, as the controller reads it.
    QTest::newRow("inches") << "G20 G91 G1 X1 F10\nG1 Y1\nM30" << QString()
                            << QStringList { "25.4,0", "25.4,25.4" } << QStringList() << QString();
    QTest::newRow("a blank inside a number")
        << "G90 G1 X1 0 F100\nM30" << QString() << QStringList { "10,0" } << QStringList()
        << QString();
    // Called: a definition, though it leads and its lines reach M2 first.
    QTest::newRow("leading definition of a subprogram that ends the job")
        << "O100\nG91 G1 X1 F100\nM2\nM99\nG90 G1 Y5 F100\nM98 P100\nG90 G1 X0 Y0\nM30" << QString()
        << QStringList { "0,5", "1,5" } << QStringList { "G90 G1 Y5 F100", "G91 G1 X1 F100", "M2" }
        << QString();
    // The executor sends nothing after the program's end.
    QTest::newRow("lines after M30")
        << "G91 G1 X1 F100\nM30\nG91 G1 Y1" << QString() << QStringList { "1,0" }
        << QStringList { "G91 G1 X1 F100", "M30" } << QString();
    QTest::newRow("lines after M2")
        << "G91 G1 X1 F100\nM2\nG91 G1 Y1" << QString() << QStringList { "1,0" }
        << QStringList { "G91 G1 X1 F100", "M2" } << QString();
    QTest::newRow("M030 after a move, without blanks")
        << "G91 G1 X1 F100\ng91g1y1m030\nG91 G1 X5" << QString() << QStringList { "1,0", "1,1" }
        << QStringList { "G91 G1 X1 F100", "G91G1Y1M030" } << QString();
    // Program ends as the controller reads them: it runs what follows, the
    // view would not show it.
    const QString endThenMove = QStringLiteral("G90 G1 X1 F100\n%1\nG1 Y5");
    for (const char *end : { "M 30", "M2.0", "M30.0" }) {
        QTest::addRow("%s followed by a move", end)
            << endThenMove.arg(QLatin1String(end)) << QString() << QStringList { "1,0" }
            << QStringList { "G90 G1 X1 F100", end } << QString();
    }
    QTest::newRow("M30 inside a body")
        << "M98 P1 L2\nG91 G1 Y5\nM30\nO1\nG91 G1 X1 F100\nM30\nG91 G1 X2\nM99" << QString()
        << QStringList { "1,0" } << QStringList { "G91 G1 X1 F100", "M30" } << QString();
    QTest::newRow("G2 with R") << "G2 X5 Y5 R5 F100\nG1 X10\nM30" << QString()
                               << QStringList { "5,5", "10,5" } << QStringList() << QString();
    QTest::newRow("G3 with R, the longer way")
        << "G3 X5 Y5 R-5 F100\nG1 X10\nM30" << QString() << QStringList { "5,5", "10,5" }
        << QStringList() << QString();
    QTest::newRow("G2 with IJ") << "G2 X10 Y0 I5 J0 F100\nG1 Y-5\nM30" << QString()
                                << QStringList { "10,0", "10,-5" } << QStringList() << QString();
    QTest::newRow("G3 with IJ, a whole turn")
        << "G3 X0 Y0 I5 J0 F100\nG1 X5\nM30" << QString() << QStringList { "0,0", "5,0" }
        << QStringList() << QString();
    QTest::newRow("arcs in a repeated body")
        << "M98 P1 L2\nM30\nO1\nG91 G3 X10 Y0 I5 J0 F100\nG91 G1 Y1\nM99" << QString()
        << QStringList { "10,0", "10,1", "20,1", "20,2" } << QStringList() << QString();
    QTest::newRow("body without its own end runs on to the next end")
        << calls + "O1\nG91 G1 X1\nO2\nG91 G1 Y1\nM99" << QString()
        << QStringList { "1,0", "1,1", "1,2" } << QStringList() << QString();
    // The body ends at the program's end; so does the run, without M30.
    QTest::newRow("body without an end")
        << "M98 P1 L2\nG91 G1 Y1\nO1\nG91 G1 X1" << QString()
        << QStringList { "1,0", "2,0", "2,1", "3,1" } << QStringList() << QString();
    QTest::newRow("definition before the main program")
        << "O1\nG91 G1 X1\nM99\nM98 P1\nM30" << QString() << QStringList { "1,0" } << QStringList()
        << QString();
    QTest::newRow("definitions between the main program's lines")
        << "G91 G1 Y1\nO1\nG91 G1 X1\nM99\nO2\nG91 G1 Y2\nM17\nM98 P1 L2\nM30" << QString()
        << QStringList { "0,1", "1,1", "2,1" } << QStringList() << QString();
    QTest::newRow("number defined twice, both stepped over")
        << "O1\nG91 G1 X1\nM99\nO1\nG91 G1 Y1\nM99\nM98 P1\nM30" << QString()
        << QStringList { "1,0" } << QStringList() << QString();
    QTest::newRow("line numbers and comments beside a call, an O word and an end")
        << "N1 M98 P1 L2 (twice)\nN2 M30\nN3 O1 (step)\nG91 G1 X1\nN5 M99 ; back" << QString()
        << QStringList { "1,0", "2,0" } << QStringList() << QString();
    QTest::newRow("call and end on one line")
        << "M98 P1\nM98 P1 M99\nM30\nO1\nG91 G1 X1\nM99" << QString() << QStringList()
        << QStringList() << "Line 2: \"M99\" shares the line";
    QTest::newRow("end and call closing a body")
        << "M98 P1\nM30\nO1\nG91 G1 X1\nM99 M98 P1" << QString() << QStringList() << QStringList()
        << "Line 5: \"M98\" shares the line";
    QTest::newRow("move on a call line")
        << "G91 G1 X5 M98 P1\nM30\nO1\nG91 G1 X1\nM99" << QString() << QStringList()
        << QStringList() << "Line 1: \"G91\" shares the line";
    QTest::newRow("move on an O line")
        << "M98 P1\nM30\nO1 G91 G1 X1\nG91 G1 Y1\nM99" << QString() << QStringList()
        << QStringList() << "Line 3: \"G91\" shares the line";
    QTest::newRow("move on a closing line")
        << "M98 P1\nM30\nO1\nG91 G1 X1\nG1 X5 M99" << QString() << QStringList() << QStringList()
        << "Line 5: \"G1\" shares the line";
    QTest::newRow("two calls on one line")
        << "M98 P1 M98 P2\nM30\nO1\nG91 G1 X1 F100\nM99\nO2\nG91 G1 Y1\nM99" << QString()
        << QStringList() << QStringList() << "Line 1: \"M98\" shares the line";
    QTest::newRow("lower case") << "m98 p1 g91 g1 x5 f100\nm30\no1\ng91 g1 x1\nm99" << QString()
                                << QStringList() << QStringList()
                                << "Line 1: \"G91\" shares the line";
    QTest::newRow("G65 with a move")
        << "G65 P1 G91 G1 X5 F100\nM30\nO1\nG91 G1 X1\nM99" << QString() << QStringList()
        << QStringList() << "Line 1: \"G91\" shares the line";
    // The view stops at the edited line; the run sends nothing and says why.
    QTest::newRow("mixed line edited in the table")
        << "M98 P1\nM30\nO1\nG91 G1 X1 F100\nM99"
        << "M98 P1 G91 G1 X5\nM30\nO1\nG91 G1 X1 F100\nM99" << QStringList() << QStringList()
        << "Line 1: \"G91\" shares the line";
}

void TestGCodeExecutor::drawnPathIsSentPath()
{
    QFETCH(QString, text);
    QFETCH(QString, edited);
    QFETCH(QStringList, path);
    QFETCH(QStringList, sent);
    QFETCH(QString, refusal);

    GCodeProgram program;
    ProgramData *data = support::loadGantryProgram(&program, text);
    if (edited.isEmpty()) {
        const std::optional<QString> error = data->isLoaded() ? std::nullopt : data->load();
        QCOMPARE(error.value_or(QString()).left(refusal.isEmpty() ? -1 : refusal.size()), refusal);
    } else {
        // As the table edits lines: the text changes in place, and the tool
        // path is built again.
        auto *toolPath = data->findChild<VisualizerProgramData *>();
        QSignalSpy rebuilt(toolPath, &VisualizerProgramData::modelChanged);
        const QStringList editedLines = edited.split(QLatin1Char('\n'));
        QCOMPARE(editedLines.size(), data->lineCount());
        for (int i = 0; i < editedLines.size(); ++i) {
            if (data->lineAt(i)->toString() != editedLines[i])
                data->setLine(i, editedLines[i]);
        }
        QVERIFY(rebuilt.wait());
        QCOMPARE(toolPath->model()->stopReason().left(refusal.size()), refusal);
    }

    ControllerLink link;
    QVERIFY(openAsGrbl(link));
    support::MessageLog log;
    QList<int> writtenFrom; // the program line of each line written
    QObject::connect(link.queue()->events(), &controller::QueueEvents::commandSent, &program,
        [&writtenFrom](const controller::command::TCommand &command) {
            writtenFrom << ProgramCommand::fromCommand(command.data()).lineIndex();
        });
    const Run run = runProgram(link, program, nullptr);
    const QList<QByteArray> written = link.writtenLines();
    if (!sent.isEmpty())
        QCOMPARE(written, toBytes(sent));
    const QVector<support::WireMove> moves = support::wireMoves(written);
    QCOMPARE(support::wireMoveEnds(written), path);
    // The view files each move under the line that sent it, a call's body
    // under the call; the job time is that of the lines sent.
    QList<int> movedFrom;
    for (const support::WireMove &move : moves) {
        const int line = writtenFrom.value(move.line, -1);
        if (!movedFrom.contains(line))
            movedFrom << line;
    }
    std::sort(movedFrom.begin(), movedFrom.end());
    QCOMPARE(drawnLines(data), movedFrom);
    if (refusal.isEmpty()) {
        const double planned = support::plannedMinutes(data);
        const double ofWire = plannedMinutes(written);
        QVERIFY2(std::abs(planned - ofWire) <= 1e-9 + 1e-6 * ofWire,
            qPrintable(QStringLiteral("planned %1 min, the lines sent %2 min")
                           .arg(planned, 0, 'g', 12)
                           .arg(ofWire, 0, 'g', 12)));
    }
    // Arcs are drawn as chords: their pieces lie on the arcs sent.
    if (std::none_of(moves.begin(), moves.end(), [](const auto &move) { return move.arc; }))
        QCOMPARE(drawnPath(data), path);
    const QString stray = strayFromWire(data, moves);
    QVERIFY2(stray.isEmpty(), qPrintable(stray));
    // The controller took every line sent.
    for (const QByteArray &line : written)
        QVERIFY2(support::grblLayoutRefusal(line).isEmpty(), line.constData());
    // A refused program sends nothing at all; an edited one says why.
    QCOMPARE(written.isEmpty(), !refusal.isEmpty());
    if (!edited.isEmpty())
        QCOMPARE(run.error.left(refusal.size()), refusal);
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
    QVERIFY(openAsGrbl(link));
    QVERIFY(runProgram(link, program, nullptr).succeeded);
    QCOMPARE(link.writtenLines(), toBytes(lines("G21\nG91 G1 X1\nG91 G1 Y1\nM30")));
}

void TestGCodeExecutor::selfCallingSubprogramFailsTheRun()
{
    ControllerLink link;
    QVERIFY(openAsGrbl(link));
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
    QVERIFY(openAsGrbl(link));
    GCodeProgram program;
    support::loadGantryProgram(&program, "G0 X0\nG0 X1");
    support::MessageLog log;
    const Run run = runProgram(link, program, nullptr);

    QVERIFY(!run.succeeded);
    QCOMPARE(link.writtenLines(), (QList<QByteArray> { "G0 X0", "G0 X1" }));
    QVERIFY(log.warnings().join(QLatin1Char('\n')).contains("program end was not sent"));
}

void TestGCodeExecutor::aLineRefusedForSilenceHoldsTheRun_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("sequential");
    QTest::addColumn<QStringList>("written");
    // The program line of each line written, in order; empty: not compared.
    QTest::addColumn<QList<int>>("doneLines");

    QStringList moves;
    QList<int> every;
    for (int i = 1; i <= 12; ++i) {
        moves << QStringLiteral("G1 X%1 F6000").arg(i);
        every << i - 1;
    }
    const QString program = moves.join(QLatin1Char('\n')) + QStringLiteral("\nM30");
    every << moves.size();
    // Each line answered before the next is fed: the refused line is the
    // one offered to the queue.
    QTest::newRow("refused as it is offered")
        << program << true << moves + QStringList { QStringLiteral("M30") } << every;
    // The controller's buffer full: the refused line waited in the queue,
    // and the executor had made the next one already.
    QTest::newRow("refused while it waits for room")
        << program << false << moves + QStringList { QStringLiteral("M30") } << every;
    QTest::newRow("refused inside a subprogram body")
        << QStringLiteral("G0 X0\nM98 P100\nG0 X9\nM30\nO100\n") + moves.join(QLatin1Char('\n'))
            + QStringLiteral("\nM99")
        << false
        << QStringList { QStringLiteral("G0 X0") } + moves
            + QStringList { QStringLiteral("G0 X9"), QStringLiteral("M30") }
        << QList<int>();
}

// A line refused only because the controller's reports fell silent is no
// error of the job: the run holds there, feeds nothing more, and once
// resumed sends that line and every line after it, each once and in order.
void TestGCodeExecutor::aLineRefusedForSilenceHoldsTheRun()
{
    QFETCH(QString, text);
    QFETCH(bool, sequential);
    QFETCH(QStringList, written);
    QFETCH(QList<int>, doneLines);

    ControllerLink link;
    QVERIFY(link.open());
    // Lines stay unanswered until the test answers them: they fill the
    // controller's buffer.
    QVector<support::FakeController::Line> unanswered;
    link.peer.setResponder(
        [&unanswered](const support::FakeController::Line &line) { unanswered << line; });
    GCodeProgram program;
    support::loadGantryProgram(&program, text);
    QList<int> done;
    connect(program.executionStateEvents(), &ProgramExecutionStateEvents::doneCommandIndexChanged,
        this, [&done](int line) { done << line; });
    QSignalSpy ended(program.signals(), &ExecutableSignals::done);
    QSignalSpy succeeded(program.signals(), &ExecutableSignals::doneSuccessfully);
    program.setExecutorFactory([sequential, &program](ExecutionContext *) {
        const QSharedPointer<ProgramExecutor> executor
            = SharedPtrDelayedDelete::makeShared<GCodeExecutor>(&program);
        executor->setSequential(sequential);
        program.addExecutor(executor);
    });
    const QPointer<ControllerExecutionContext> context = link.context();
    program.start(context);
    if (sequential)
        QTRY_COMPARE(link.writtenLines().size(), 1);
    else
        QTRY_COMPARE(link.queue()->queuedCount(nullptr), 1);

    // By the station's own poll ticks: a report already on its way when
    // they stop only starts the count again.
    // A line waiting in the queue is refused as the silence begins.
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("^\\[queue\\] ")));
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("^\\[prog\\] ")));
    link.reportsHeld = true;
    QTRY_VERIFY_WITH_TIMEOUT(link.status()->isSilent(), support::waitBoundMs);
    const int writtenBefore = link.writtenLines().size();
    for (const support::FakeController::Line &line : qAsConst(unanswered))
        link.peer.reply(line, "ok");
    unanswered.clear();
    QTRY_VERIFY(!ended.isEmpty() || (context && context->isFeedingHeld()));
    QVERIFY2(ended.isEmpty(), "the run ended at the refused line");
    QVERIFY(link.peer.waitPolls(5));
    QCOMPARE(link.writtenLines().size(), writtenBefore);

    link.peer.setResponder(nullptr);
    link.reportsHeld = false;
    QTRY_VERIFY(!link.status()->isSilent());
    context->resumeFeeding();
    QVERIFY(ended.wait(support::waitBoundMs));
    QCOMPARE(succeeded.count(), 1);
    QCOMPARE(link.writtenLines(), toBytes(written));
    if (!doneLines.isEmpty())
        QCOMPARE(done, doneLines);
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
    QVERIFY(openAsGrbl(link));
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
    QVERIFY(openAsGrbl(link));
    GCodeProgram program;
    support::loadGantryProgram(&program, "M6 T1\nM30");
    const Run run = runProgram(link, program, nullptr);

    QVERIFY(run.succeeded);
    QCOMPARE(link.writtenLines(), (QList<QByteArray> { "G4 P3", "M30" }));
}

QTEST_MAIN(TestGCodeExecutor)
#include "tst_gcodeexecutor.moc"
