/*
 * Tests how GcodeProgramParser walks a program: the order lines are read in across subprogram
 * calls, the moves they yield, and why the walk stops. Text is loaded into a ProgramData, a
 * ProgramDataReader feeds it to the parser, and parseNextLine is called until it returns false.
 * The helper walk records line numbers and end points of such a run, while trace turns the moves
 * into text so that two runs can be compared as lists. Limits are set on the parser before the
 * first step, and the error is read after the last. Line numbers in the tables are zero-based,
 * those in error texts one-based.
 */
#include "gcode/gcodeprogramparser.h"
#include "gcode/programdata.h"
#include "gcode/programdatareader.h"

#include "support/messagelog.h"
#include "util/threadtask.h"

#include <QtTest>

using Lines = QVector<int>;

namespace {

struct Walk
{
    Lines parsed; // lines read, in walk order
    float lastX = 0; // where the last move ended
    QVector<float> ends; // x, y, z where each move ended
    // Counts successful steps, including those that pass a line without reading it, so it can be
    // larger than parsed.size().
    int steps = 0;
    bool overran = false; // the next line lay beyond the program
    QString error;
};

// Walks the program; at most maxSteps steps, so a walk that does not end
// shows as a wrong step count instead of a hang.
Walk walk(const QString &program, int maxSteps = 10000, AsyncTask *task = nullptr)
{
    // The data, the reader and the parser refer to one another by pointer, so they are declared in
    // this order and the parser goes first at the end of the function.
    ProgramData data;
    // loadText returns a value on failure. The default Walk given back then has no steps and no
    // error text, so an empty error alone does not prove that a program ran.
    if (data.loadText(program))
        return {};
    ProgramDataReader reader(&data, task);
    GcodeProgramParser parser;
    parser.setSource(&reader);
    Walk result;
    for (;;) {
        // Both values are taken before the step, because parseNextLine moves the cursor on. A
        // skipCount other than 0 means the coming step passes a line of a definition without
        // reading it.
        const bool willParse = parser.cursor().skipCount == 0;
        const int line = parser.cursor().nextLine;
        // A walk cut off here leaves steps at maxSteps + 1, and its last step is not recorded.
        if (!parser.parseNextLine() || ++result.steps > maxSteps)
            break;
        if (willParse)
            result.parsed << line;
        // Standing exactly at lineCount() is the normal end of a walk. Only a cursor beyond that
        // counts, and once seen it stays set.
        result.overran = result.overran || parser.cursor().nextLine > data.lineCount();
        // The moves of a line are drained before the next step, since the cursor belongs to the
        // parser and is used again for the following line.
        while (parser.parser().moves().next()) {
            const auto *position = parser.parser().moves().current().position();
            result.lastX = position[0];
            result.ends << position[0] << position[1] << position[2];
        }
    }
    result.error = parser.error();
    return result;
}

QString numbers(const float *values, int count)
{
    QStringList texts;
    // Nine significant digits are enough to tell any two different floats apart, so equal texts
    // mean equal values.
    for (int i = 0; i < count; ++i)
        texts << QString::number(double(values[i]), 'g', 9);
    return texts.join(QLatin1Char(','));
}

// Every move of the walk as text, each with the line read for it when lines
// is set, each spending a piece of the budget as the views do, then why and
// where the walk stopped and the axes it used.
QStringList trace(const QString &program, qint64 keptBytes, qint64 maxPieces, bool lines)
{
    ProgramData data;
    if (data.loadText(program))
        return { QStringLiteral("not loaded") };
    ProgramDataReader reader(&data, nullptr);
    GcodeProgramParser parser;
    parser.setSource(&reader);
    // With 0 bytes nothing can be kept between passes, so a repeated body has to be read again
    // each time; a larger value lets lines be reused. The moves must not depend on it.
    parser.setMaxKeptBytes(keptBytes);
    parser.setMaxPieces(maxPieces);
    QStringList result;
    GcodeParser::MoveCursor &moves = parser.parser().moves();
    for (;;) {
        // Taken before the step, as in walk: afterwards the cursor already points at the line to
        // come.
        const int line = parser.cursor().nextLine;
        if (!parser.parseNextLine())
            break;
        // A dwell yields no move, so without its own entry a pass that lost its G4 would compare
        // equal.
        if (parser.parser().dwellTime() != 0)
            result << QStringLiteral("dwell %1").arg(parser.parser().dwellTime());
        while (moves.next()) {
            // A refused piece leaves just the inner loop. The walk itself ends when parseNextLine
            // next returns false, with the budget's message in error().
            if (!parser.takePieces(1))
                break;
            const MotionRecord &to = moves.current();
            const GeometryLineState &state = to.state();
            // Both ends are written with all six axes, so a wrong start shows even where the end
            // is right.
            QString move
                = QStringLiteral("%1 -> %2 flags %3 F%4 S%5 D%6")
                      .arg(numbers(moves.previous().position(), 6), numbers(to.position(), 6))
                      .arg(state.flags())
                      .arg(double(state.feed()))
                      .arg(double(state.spindleSpeed()))
                      .arg(state.offsetNumber());
            // The pointer is null for a move that is not an arc; such a move gets no arc text.
            if (const ArcWords *arc = to.arcWords()) {
                move += QStringLiteral(" arc %1 cw %2 abs %3")
                            .arg(numbers(arc->words(), 4))
                            .arg(arc->isClockwise())
                            .arg(arc->isCenterAbsolute());
            }
            result << (lines ? QStringLiteral("line %1: ").arg(line) + move : move);
        }
    }
    // Left out when a program is compared with its unrolled form, whose line numbers differ
    // although the moves are the same.
    if (lines) {
        result << QStringLiteral("stopped: %1 reached %2")
                      .arg(parser.error())
                      .arg(parser.reachedLine());
    }
    // Packs the use of the first four axes into one number, a bit for each: with the first three
    // used and the fourth not, 1 | 2 | 4 gives 7. This entry comes last, so the stop entry, when
    // present, is the last but one.
    result << QStringLiteral("axes ")
            + QString::number(parser.parser().axisUsage()[0] | parser.parser().axisUsage()[1] << 1
                | parser.parser().axisUsage()[2] << 2 | parser.parser().axisUsage()[3] << 3);
    return result;
}

} // namespace

// Qt Test runs the private slots in the order they are declared. A slot whose name ends in _data
// fills the table for the slot of the same name without that ending, which then runs once for each
// row.
class TestGcodeProgramParser : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void walksInExecutionOrder_data();
    void walksInExecutionOrder();
    void bothWidthsWalkAlike();
    void reportsProgressInProgramOrder();
    void stopsWhenCancelled();
    void selfCallEndsWithAnError();
    void refusedLinesStopTheWalk_data();
    void refusedLinesStopTheWalk();
    void longRepeatsEndWithAnError_data();
    void longRepeatsEndWithAnError();
    void bodyWithoutM17EndsAtTheLastLine();
    void subprogramsAreHandedOver();
    void manyLabelsAreFoundByNumber();
    void repeatedBodiesMoveAsUnrolled_data();
    void repeatedBodiesMoveAsUnrolled();
};

void TestGcodeProgramParser::walksInExecutionOrder_data()
{
    QTest::addColumn<QString>("program");
    QTest::addColumn<Lines>("parsed");
    QTest::addColumn<float>("lastX");
    QTest::newRow("no subprograms") << "G1 X1\nG1 X2\nG1 X3" << Lines { 0, 1, 2 } << 3.0f;
    QTest::newRow("call before the definition, twice")
        << "M98 P100 L2\nM30\nO100\nG91 G1 X1\nM17" << Lines { 0, 3, 4, 3, 4, 1 } << 2.0f;
    QTest::newRow("definition before the call")
        << "O7\nG91 G1 X1\nM17\nM98 P7 L3\nM30" << Lines { 0, 3, 1, 2, 1, 2, 1, 2, 4 } << 3.0f;
    // No move is made, so lastX keeps its initial 0.
    QTest::newRow("repeat count 0 does nothing")
        << "M98 P1 L0\nM30\nO1\nG1 X5\nM17" << Lines { 0, 1 } << 0.0f;
    QTest::newRow("nested call returns after the inner call")
        << "M98 P1\nM30\nO1\nM98 P2\nG91 G1 X1\nM17\nO2\nG91 G1 X10\nM17"
        << Lines { 0, 3, 7, 8, 4, 5, 1 } << 11.0f;
    // With no end to skip to, the O lines are read like other lines and the moves below them run
    // in place.
    QTest::newRow("labels without M17 are not stepped over")
        << "O1\nG1 X1\nO2\nG1 X2" << Lines { 0, 1, 2, 3 } << 2.0f;
    QTest::newRow("stray M17 changes nothing") << "M17\nG1 X1" << Lines { 0, 1 } << 1.0f;
    QTest::newRow("call on the last line")
        << "O1\nG91 G1 X1\nM17\nM98 P1 L2" << Lines { 0, 3, 1, 2, 1, 2 } << 2.0f;
    QTest::newRow("G65 calls too") << "G65 P3\nM30\nO3\nG1 X6\nM17" << Lines { 0, 3, 4, 1 } << 6.0f;
    QTest::newRow("M99 returns as M17 does")
        << "M98 P100 L2\nM30\nO100\nG91 G1 X1\nM99" << Lines { 0, 3, 4, 3, 4, 1 } << 2.0f;
    QTest::newRow("stray M99 changes nothing") << "M99\nG1 X1" << Lines { 0, 1 } << 1.0f;
    QTest::newRow("an O word inside a body is a line of it")
        << "M98 P1\nM30\nO1\nG91 G1 X1\nO2\nG91 G1 X2\nM99" << Lines { 0, 3, 4, 5, 6, 1 } << 3.0f;
    // The moves are absolute, so lastX names the body that ran last, O3, whatever order the
    // definitions stand in.
    QTest::newRow("calls before their definitions, out of order")
        << "M98 P2\nM98 P1\nM98 P3\nM30\nO1\nG1 X1\nM99\nO2\nG1 X2\nM99\nO3\nG1 X3\nM99"
        << Lines { 0, 8, 9, 1, 5, 6, 2, 11, 12, 3 } << 3.0f;
    QTest::newRow("body without an end repeats from the program's end")
        << "M98 P1 L2\nG0 X5\nO1\nG1 X1" << Lines { 0, 3, 3, 1, 2, 3 } << 1.0f;
    QTest::newRow("inner body without an end returns into the outer body")
        << "M98 P1\nM30\nO1\nM98 P2\nG91 G1 X1\nM99\nO2\nG91 G1 X10" << Lines { 0, 3, 7, 4, 5, 1 }
        << 11.0f;
    // The executor steps over each definition up to its own end.
    QTest::newRow("number defined twice, both stepped over")
        << "O1\nG91 G1 X1\nM99\nO1\nG91 G1 Y1\nM99\nM98 P1\nM30" << Lines { 0, 3, 6, 1, 2, 7 }
        << 1.0f;
    // The N words, the parenthesised comments and the text after the semicolon must not hide the
    // call, the label or the end, nor count as other words sharing their line.
    QTest::newRow("line numbers and comments beside a call, an O word and an end")
        << "N1 M98 P1 L2 (twice)\nM30\nN3 O1 (step)\nG91 G1 X1\nN5 M99 ; back"
        << Lines { 0, 3, 4, 3, 4, 1 } << 2.0f;
    // Leading, and no line calls it: the O line names the program.
    QTest::newRow("O line naming the program")
        << "O1000\nG1 X5\nM98 P2\nM30\nO2\nG91 G1 X1\nM99" << Lines { 0, 1, 2, 5, 6, 3 } << 6.0f;
    QTest::newRow("nothing after M2") << "G1 X1\nM2\nG1 X2" << Lines { 0, 1 } << 1.0f;
    QTest::newRow("nothing after M30 in a body")
        << "M98 P1\nG1 X9\nO1\nG1 X1\nM30\nG1 X2\nM99" << Lines { 0, 3, 4 } << 1.0f;
}

void TestGcodeProgramParser::walksInExecutionOrder()
{
    QFETCH(QString, program);
    QFETCH(Lines, parsed);
    QFETCH(float, lastX);
    const Walk result = walk(program);
    QCOMPARE(result.parsed, parsed);
    QCOMPARE(result.lastX, lastX);
    QVERIFY(!result.overran);
    QVERIFY(result.error.isEmpty());
}

void TestGcodeProgramParser::bothWidthsWalkAlike()
{
    // The same program held in 8 bits, and in 16 bits for a last comment
    // that does not fit in 8.
    const QString program = QString::fromUtf8("G21 G90 (café)\nM98 P7 L2\nG2 X10 Y0 I5 J0 F500\n"
                                              "g1 z-0.5\nX3 Y4 ; µ\nM30\nO7\nG91 G1 X1 Y1\nM17\n");
    const Walk narrow = walk(program);
    // The added comment holds Cyrillic letters, which lie outside Latin-1, while é and µ in the
    // shared part lie inside it. The comment forms a line of its own, so the earlier line numbers
    // stay the same.
    const Walk wide = walk(program + QString::fromUtf8("(При)"));
    QCOMPARE(narrow.parsed, wide.parsed.mid(0, narrow.parsed.size()));
    // Two empty walks would also compare equal. Each move adds three values, so more than 10 of
    // them means at least four moves.
    QVERIFY(narrow.ends.size() > 10);
    QCOMPARE(narrow.ends, wide.ends);
    QCOMPARE(narrow.error, wide.error);
}

// The five-line program takes eight steps: the call, two body lines in each of three passes, and
// M30. The reached line stays at 1 until M30 raises it to 2, while the task's progress ends at 5,
// the full line count.
void TestGcodeProgramParser::reportsProgressInProgramOrder()
{
    ProgramData data;
    QVERIFY(!data.loadText(QStringLiteral("M98 P1 L3\nM30\nO1\nG1 X1\nM17")));
    ThreadTask task(100);
    ProgramDataReader reader(&data, &task);
    GcodeProgramParser parser;
    parser.setSource(&reader);
    Lines reached;
    while (parser.parseNextLine())
        reached << parser.reachedLine();
    // The body's lines count toward the call line; the program's end
    // completes the progress.
    QCOMPARE(reached, (Lines { 1, 1, 1, 1, 1, 1, 1, 2 }));
    QCOMPARE(task.progress(), 5);
}

// The task reaches the parser through the reader. It is cancelled before the walk begins, so the
// very first step must already fail.
void TestGcodeProgramParser::stopsWhenCancelled()
{
    ThreadTask task(100);
    task.cancel();
    QCOMPARE(walk(QStringLiteral("G1 X1\nG1 X2"), 10, &task).steps, 0);
}

void TestGcodeProgramParser::selfCallEndsWithAnError()
{
    // Declared before the walk so that it is there when the warning is given. The count is checked
    // before the second walk, which may add a warning of its own.
    support::MessageLog log;
    const Walk direct = walk(QStringLiteral("M98 P1\nM30\nO1\nG91 G1 X1\nM98 P1\nM17"));
    // Each level reads two lines, so 64 levels take about 130 steps. The bound of 1000 lies well
    // below the 10000 steps at which walk itself would give up.
    QVERIFY(direct.steps < 1000);
    QVERIFY(direct.error.contains(QLatin1String("nested deeper than 64 levels")));
    QCOMPARE(log.warnings().size(), 1);

    // Neither body calls itself here, but O1 and O2 call each other, so the depth has to be
    // counted over all open calls and not for one number.
    const Walk mutual
        = walk(QStringLiteral("M98 P1\nM30\nO1\nM98 P2\nM17\nO2\nM98 P1\nM17\nG1 X1"));
    QVERIFY(mutual.steps < 1000);
    QVERIFY(!mutual.error.isEmpty());
}

void TestGcodeProgramParser::refusedLinesStopTheWalk_data()
{
    QTest::addColumn<QString>("program");
    QTest::addColumn<Lines>("parsed");
    QTest::addColumn<QString>("error");
    // Reading stops in the main program after the first call has returned: line index 1 is
    // refused, and a refused line is not listed in parsed.
    QTest::newRow("call and end on one line")
        << "M98 P1\nM98 P1 M99\nM30\nO1\nG91 G1 X1\nM99" << Lines { 0, 4, 5 }
        << "Line 2: \"M99\" shares the line";
    QTest::newRow("M99 and a call closing a body")
        << "M98 P1\nM30\nO1\nG91 G1 X1\nM99 M98 P1" << Lines { 0, 3 }
        << "Line 5: \"M98\" shares the line";
    QTest::newRow("M17 and a call closing a body")
        << "M98 P1\nM30\nO1\nG91 G1 X1\nM17 M98 P1" << Lines { 0, 3 }
        << "Line 5: \"M98\" shares the line";
    // The word named is the one that does not belong beside the call, although it comes first on
    // the line. The refusal comes before any move, so nothing is listed as parsed.
    QTest::newRow("move on a call line") << "G91 G1 X5 M98 P1\nM30\nO1\nG91 G1 X1\nM99" << Lines {}
                                         << "Line 1: \"G91\" shares the line";
    QTest::newRow("move on an O line") << "O1 G91 G1 X1\nG91 G1 Y1\nM99\nM98 P1\nM30" << Lines {}
                                       << "Line 1: \"G91\" shares the line";
    // The executor fails the run there.
    QTest::newRow("call of an unknown subprogram")
        << "G1 X1\nM98 P9\nG1 X4" << Lines { 0 } << "No subprogram O9 in the program";
    QTest::newRow("move on a closing line") << "M98 P1\nM30\nO1\nG91 G1 X1\nG1 X5 M99"
                                            << Lines { 0, 3 } << "Line 5: \"G1\" shares the line";
}

void TestGcodeProgramParser::refusedLinesStopTheWalk()
{
    QFETCH(QString, program);
    QFETCH(Lines, parsed);
    QFETCH(QString, error);
    support::MessageLog log;
    const Walk result = walk(program);
    QCOMPARE(result.parsed, parsed);
    // Only the beginning of the text is compared, so the rows stay valid if the rest of the
    // sentence changes.
    QVERIFY2(result.error.startsWith(error), qPrintable(result.error));
}

void TestGcodeProgramParser::longRepeatsEndWithAnError_data()
{
    QTest::addColumn<QString>("program");
    QTest::addColumn<int>("steps");
    QTest::addColumn<QString>("error");
    // The limit is the allowance plus the program's own lines: 1000 + 5 = 1005 here, and 1000 + 2
    // = 1002 in the next row. There the passes yield no step, so the limit is met inside the first
    // call of parseNextLine and the step count is 0.
    QTest::newRow("body with an end")
        << "M98 P1 L2000000000\nM30\nO1\nG1 X1\nM17" << 1005 << "more than 1005 lines";
    // Every pass ends at the program's end at once.
    QTest::newRow("empty body at the program's end")
        << "M98 P1 L2000000000\nO1" << 0 << "more than 1002 lines";
}

void TestGcodeProgramParser::longRepeatsEndWithAnError()
{
    QFETCH(QString, program);
    QFETCH(int, steps);
    QFETCH(QString, error);
    ProgramData data;
    QVERIFY(!data.loadText(program));
    ProgramDataReader reader(&data, nullptr);
    GcodeProgramParser parser;
    parser.setSource(&reader);
    // Lowered from the default so that the limit is met after about a thousand lines.
    parser.setMaxRepeatedLines(1000);
    support::MessageLog log;
    int stepped = 0;
    while (parser.parseNextLine())
        ++stepped;
    QCOMPARE(stepped, steps);
    QVERIFY2(parser.error().contains(error), qPrintable(parser.error()));
    QCOMPARE(log.warnings().size(), 1);
}

void TestGcodeProgramParser::bodyWithoutM17EndsAtTheLastLine()
{
    // The call leaves at the end of the program; the walk goes on after it.
    const Walk result = walk(QStringLiteral("M98 P1\nG0 X5\nO1\nG1 X1"));
    QCOMPARE(result.parsed, (Lines { 0, 3, 1, 2, 3 }));
    QVERIFY(!result.overran);
    QVERIFY(result.error.isEmpty());
}

void TestGcodeProgramParser::subprogramsAreHandedOver()
{
    ProgramData data;
    QVERIFY(!data.loadText(QStringLiteral("M98 P5\nM30\nO4\nM17\nO5\nG1 X1\nM17")));
    ProgramDataReader reader(&data, nullptr);
    GcodeProgramParser parser;
    parser.setSource(&reader);
    // The moves are left unread: the table of subprograms does not depend on them.
    while (parser.parseNextLine()) { }
    const SubprogramEntry *entry = parser.subprograms().findSubprogram(5);
    QVERIFY(entry);
    // firstLine is the O line itself, not the first line of the body, and endLine is the line of
    // the M17.
    QCOMPARE(entry->firstLine, 4);
    QCOMPARE(entry->endLine, 6);
    // The table is moved out of the parser, which finds no subprogram from then on. The fields of
    // entry are therefore checked before this line.
    const sequential_storage<SubprogramEntry> table = parser.subprograms().takeSubprograms();
    QCOMPARE(table.count(), 2);
    QCOMPARE(table[0].number, 4); // found on the way by the forward scan
    // Never reached in program order: the walk ends at M30.
    QCOMPARE(table[0].endLine, -1);
    QVERIFY(!parser.subprograms().findSubprogram(5));
}

void TestGcodeProgramParser::manyLabelsAreFoundByNumber()
{
    // Enough labels to grow the table several times over.
    QString program;
    for (int n = 1; n <= 300; ++n)
        program += QStringLiteral("O%1\nG90 G1 X%1\nM17\n").arg(n);
    // Called, the leading O line defines a subprogram too.
    program += QStringLiteral("M98 P1\nM98 P300\nM98 P7");
    ProgramData data;
    QVERIFY(!data.loadText(program));
    ProgramDataReader reader(&data, nullptr);
    GcodeProgramParser parser;
    parser.setSource(&reader);
    float lastX = 0;
    while (parser.parseNextLine()) {
        while (parser.parser().moves().next())
            lastX = parser.parser().moves().current().position()[0];
    }
    // The moves are absolute and P7 is called last, so X7 shows that the number led to the right
    // body.
    QCOMPARE(lastX, 7.0f);
    // Labels that were not called have to be in the table as well, with their ends known.
    for (int n = 1; n <= 300; ++n) {
        const SubprogramEntry *entry = parser.subprograms().findSubprogram(n);
        QVERIFY(entry);
        QCOMPARE(entry->firstLine, 3 * (n - 1));
        QCOMPARE(entry->endLine, 3 * (n - 1) + 2);
    }
    QVERIFY(!parser.subprograms().findSubprogram(301));
}

void TestGcodeProgramParser::repeatedBodiesMoveAsUnrolled_data()
{
    QTest::addColumn<QString>("program");
    QTest::addColumn<QString>("unrolled");
    QTest::addColumn<qint64>("maxPieces");
    QTest::addColumn<QString>("stopped"); // why and where the walk ended
    const qint64 all = PieceBudget::DefaultLimit;
    // With no error the text between "stopped:" and "reached" is empty, which leaves two spaces
    // there. The program has seven lines, so 7 means that it was walked to its end.
    QTest::newRow("relative moves repeated")
        << "G1 F100\nO1\nG91 G1 X1 Y2\nG1 Z-0.5 A90\nM17\nM98 P1 L3\nG90 G0 X0"
        << "G1 F100\n" + QStringLiteral("G91 G1 X1 Y2\nG1 Z-0.5 A90\n").repeated(3) + "G90 G0 X0"
        << all << "stopped:  reached 7";
    // The body's bare coordinates follow the motion the pass before left.
    QTest::newRow("modal motion carried between passes")
        << "G1 X0\nO1\nG91 X1\nG0 Y1\nM17\nM98 P1 L3"
        << "G1 X0\n" + QStringLiteral("G91 X1\nG0 Y1\n").repeated(3) << all
        << "stopped:  reached 6";
    // The same body line is read under different motions: X1 is a G1 move in the first pass, a G0
    // move in the second, after G0 Y1, and a G1 move again after the G1 X0 between the calls. A
    // kept line must not carry its earlier motion along.
    QTest::newRow("motion left by a body read again")
        << "G1 X0\nO1\nG91 X1\nG0 Y1\nM17\nM98 P1 L2\nG1 X0\nM98 P1\nX5"
        << "G1 X0\n" + QStringLiteral("G91 X1\nG0 Y1\n").repeated(2) + "G1 X0\nG91 X1\nG0 Y1\nX5"
        << all << "stopped:  reached 9";
    // Units, distance mode, feed and speed change within the body, and G4 adds a dwell to each
    // pass. The two literals join to "M98 P2 L3".
    QTest::newRow("modes and feed changed in the body")
        << "G90 G1 X5 F100\nO2\nG91 X1 F200\nG90 Y3 S900\nG20\nX1 M8\nG4 P0.5\nG21\nT3\nM17\nM98 "
           "P2 L3\nX1"
        << "G90 G1 X5 F100\n"
            + QStringLiteral("G91 X1 F200\nG90 Y3 S900\nG20\nX1 M8\nG4 P0.5\nG21\nT3\n").repeated(3)
            + "X1"
        << all << "stopped:  reached 12";
    QTest::newRow("arcs, comments and empty lines")
        << "O3\nG91 G2 X2 I1 F50 (half turn)\n\n; note\nG3 X-2 R1.5\nM17\nM98 P3 L3"
        << QStringLiteral("G91 G2 X2 I1 F50 (half turn)\n\n; note\nG3 X-2 R1.5\n").repeated(3)
        << all << "stopped:  reached 7";
    // O2 runs twice in each pass of O1 and once more from the main program, so its lines are
    // reused at different nesting depths.
    QTest::newRow("nested calls from two places")
        << "M98 P1 L3\nM98 P2\nM30\nO1\nG91 G1 X1\nM98 P2 L2\nG90\nM17\nO2\nG91 Y1\nM17"
        << QStringLiteral("G91 G1 X1\nG91 Y1\nG91 Y1\nG90\n").repeated(3) + "G91 Y1\nM30" << all
        << "stopped:  reached 3";
    // The body ends at its first M99 or M17; the lines after it belong to
    // the main program.
    QTest::newRow("M99 ends the body")
        << "O4\nG91 G1 X1\nM99\nY1\nM17\nM98 P4 L3"
        << "Y1\nM17\n" + QStringLiteral("G91 G1 X1\nM99\n").repeated(3) << all
        << "stopped:  reached 6";
    QTest::newRow("budget spent on a pass")
        << "S1000 F100\nO1\nG91 G1 X10 Y1\nG1 Z1\nM17\nM98 P1 L2000000000\nM30"
        << "S1000 F100\n" + QStringLiteral("G91 G1 X10 Y1\nG1 Z1\n").repeated(4) << qint64(7)
        << "stopped: Program needs more than 7 pieces at line 4 reached 6";
}

void TestGcodeProgramParser::repeatedBodiesMoveAsUnrolled()
{
    QFETCH(QString, program);
    QFETCH(QString, unrolled);
    QFETCH(qint64, maxPieces);
    QFETCH(QString, stopped);
    support::MessageLog log;
    // Every line split at every read, a few lines kept (a line's record is
    // some 100 bytes), every line kept.
    const QStringList read = trace(program, 0, maxPieces, true);
    // The last entry holds the axes, so the stop entry is the one before it.
    QCOMPARE(read.value(read.size() - 2), stopped);
    QCOMPARE(trace(program, 300, maxPieces, true), read);
    QCOMPARE(trace(program, LexedLines::DefaultMaxBytes, maxPieces, true), read);
    QCOMPARE(trace(program, LexedLines::DefaultMaxBytes, maxPieces, false),
        trace(unrolled, 0, maxPieces, false));
}

// These tests need no GUI, so a core application is enough. The class is declared in this .cpp,
// which is why the code moc generates for it is included below.
QTEST_GUILESS_MAIN(TestGcodeProgramParser)
#include "tst_gcodeprogramparser.moc"
