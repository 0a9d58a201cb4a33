// The tool path in the plain, rotary and lathe views and the job-time
// estimate of about 1 MB of G-code in shapes that once cost far more than
// their size: one line of some 450,000 words, as a file whose lines end in
// CR alone reads; a long line followed by lines of growing length; 100,000
// subprogram labels; 100,000 calls of subprograms defined after them. Each
// runs beside the same moves in ordinary lines; compare bytes_per_second.
// Goal: every shape within 3x the time per byte of ordinary lines.
//
// A few bytes that repeat a turning move two billion times stop at the
// pieces budget; time_per_piece of that row against ordinary lines is the
// cost of a budget-sized program in each view. Goal: within 2x, and the
// whole row under 3 s.
//
// cancel/<view> rows start the tool path of such a program, or of moves
// turning by a billion degrees, on a thread as the 3D view does, cancel it
// once it is busy and time how long the thread takes to end. Goal: under
// 100 ms.
#include "gcode/gcodemodel.h"
#include "gcode/gcodeviewparse.h"
#include "gcode/programdata.h"
#include "gcode/programdatareader.h"
#include "util/threadtask.h"

#include "jobtimeestimate.h"
#include "programbench.h"

#include <QCoreApplication>

#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <limits>
#include <malloc.h>
#include <memory>
#include <string>
#include <thread>
#include <utility>

namespace {

constexpr int ProgramBytes = 1024 * 1024;

enum Shape { OrdinaryLines, CrLineEnds, OneLine, MixedLengths, Labels, Calls, Budget, LongTurns };

// Short moves of three words each, "G1X3Y7", appended until the text holds
// size characters; the separator goes after each move.
void appendMoves(QString &text, int size, QChar separator)
{
    for (int i = 0; text.size() < size; ++i) {
        text += QStringLiteral("G1X") + QChar(u'0' + i % 10) + QLatin1Char('Y')
            + QChar(u'0' + (i / 10) % 10) + separator;
    }
}

QString moves(QChar separator)
{
    QString text;
    appendMoves(text, ProgramBytes, separator);
    return text;
}

// A quarter in one line, a quarter in lines each a move longer than the one
// before, from 700 characters on, then ordinary lines.
QString mixedLengths()
{
    QString text;
    appendMoves(text, ProgramBytes / 4, QLatin1Char(' '));
    text += QLatin1Char('\n');
    for (int length = 700; text.size() < ProgramBytes / 2; length += 7) {
        appendMoves(text, text.size() + length, QLatin1Char(' '));
        text += QLatin1Char('\n');
    }
    appendMoves(text, ProgramBytes, QLatin1Char('\n'));
    return text;
}

// A call of the last subprogram, whose forward scan meets every label, then
// the definitions, each stepped over where it stands.
QString labels()
{
    QString text = QStringLiteral("M98P100000\n");
    for (int n = 1; n <= 100000; ++n)
        text += QStringLiteral("O%1\nG1X1\nM17\n").arg(n);
    return text;
}

// Each subprogram called once, before the definitions, which close with M99
// as post-processors write them: every label is found once, every body read
// at its call and stepped over where it stands.
QString calls()
{
    QString text;
    for (int n = 1; n <= 100000; ++n)
        text += QStringLiteral("M98P%1\n").arg(n);
    text += QStringLiteral("M30\n");
    for (int n = 1; n <= 100000; ++n)
        text += QStringLiteral("O%1\nG1X%2Y7\nM99\n").arg(n).arg(n % 10);
    return text;
}

QString programOf(Shape shape)
{
    switch (shape) {
    case OrdinaryLines:
        return moves(QLatin1Char('\n'));
    case CrLineEnds:
        return moves(QLatin1Char('\r'));
    case OneLine:
        return moves(QLatin1Char(' '));
    case MixedLengths:
        return mixedLengths();
    case Labels:
        return labels();
    case Calls:
        return calls();
    case Budget:
        // 1 piece a repeat in the plain view, 720 turned ones in the rotary
        // and the lathe view (100 turns of the spindle).
        return QStringLiteral("S1000 F100\nO1\nG91 G1 X10 A3600\nM17\nM98 P1 L2000000000\nM30");
    case LongTurns:
        // A million pieces a move in the rotary view.
        return QStringLiteral("G1 X1 A1000000000\nG1 A0\nG1 A1000000000\nG1 A0");
    }
    return {};
}

qint64 piecesInView(ProgramDataReader &reader, int mode)
{
    GcodeViewParse view;
    view.setAxisSigns(1, 1, 1);
    view.setMode(mode);
    view.setRotaryAxisVector(1, 0, 0);
    view.setSpindleSpeed(1000);
    const std::unique_ptr<GCodeModel> model(view.parse(&reader));
    return model->geometry()->lines().count();
}

qint64 toolPathPieces(ProgramDataReader &reader)
{
    return piecesInView(reader, GcodeViewParse::Plain);
}

qint64 rotaryPieces(ProgramDataReader &reader)
{
    return piecesInView(reader, GcodeViewParse::Rotary);
}

qint64 lathePieces(ProgramDataReader &reader)
{
    return piecesInView(reader, GcodeViewParse::Lathe);
}

qint64 jobTimeBlocks(ProgramDataReader &reader)
{
    const JobTimeEstimate estimate = estimateJobTime(reader);
    benchmark::DoNotOptimize(estimate.minutes);
    return estimate.blocks;
}

struct Work
{
    const char *name;
    qint64 (*run)(ProgramDataReader &reader);
    const char *made; // the counter of what it makes
};

// Loads the program and does the work on it, once per iteration.
void measure(benchmark::State &state, const Work &work, Shape shape)
{
    const QString text = programOf(shape);
    qint64 made = 0;
    for (auto _ : state) {
        ProgramData data;
        data.loadText(text);
        ProgramDataReader reader(&data, nullptr);
        made = work.run(reader);
    }
    state.SetBytesProcessed(state.iterations() * text.size());
    state.counters[work.made] = double(made);
    state.counters["time_per_piece"] = benchmark::Counter(
        double(made), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

// The time from the cancel of a busy build to the end of its thread.
void measureCancel(benchmark::State &state, int mode, Shape shape)
{
    const QString text = programOf(shape);
    for (auto _ : state) {
        ProgramData data;
        data.loadText(text);
        ThreadTask task(data.lineCount());
        ProgramDataReader reader(&data, &task);
        std::atomic<bool> busy { false };
        task.run([&](AsyncTask *) {
            busy = true;
            piecesInView(reader, mode);
        });
        while (!busy)
            std::this_thread::yield();
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        const auto cancelled = std::chrono::steady_clock::now();
        task.cancel();
        task.wait();
        state.SetIterationTime(
            std::chrono::duration<double>(std::chrono::steady_clock::now() - cancelled).count());
    }
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    qInstallMessageHandler(dropDebugMessages);
    // Freed blocks stay with the process, so that every row measures the
    // work, not how long this machine takes to hand out fresh pages; left to
    // itself the allocator makes that depend on the rows run before.
    mallopt(M_MMAP_THRESHOLD, 32 * 1024 * 1024);
    mallopt(M_TRIM_THRESHOLD, std::numeric_limits<int>::max());
    const std::pair<const char *, Shape> shapes[] = { { "ordinary_lines", OrdinaryLines },
        { "cr_line_ends", CrLineEnds }, { "one_line", OneLine }, { "mixed_lengths", MixedLengths },
        { "labels_100000", Labels }, { "calls_100000", Calls }, { "budget", Budget } };
    const Work works[]
        = { { "toolPath", toolPathPieces, "pieces" }, { "rotaryToolPath", rotaryPieces, "pieces" },
              { "latheToolPath", lathePieces, "pieces" }, { "jobTime", jobTimeBlocks, "blocks" } };
    for (const Work &work : works) {
        for (const auto &[name, shape] : shapes) {
            // The views differ only in how moves are cut: the other shapes
            // read the same in each.
            const bool viewShape = shape == OrdinaryLines || shape == Budget;
            if (work.run != toolPathPieces && work.run != jobTimeBlocks && !viewShape)
                continue;
            benchmark::RegisterBenchmark(
                (std::string(work.name) + '/' + name).c_str(), measure, work, shape)
                ->Unit(benchmark::kMillisecond);
        }
    }
    const std::pair<const char *, int> views[] = { { "plain", GcodeViewParse::Plain },
        { "rotary", GcodeViewParse::Rotary }, { "lathe", GcodeViewParse::Lathe } };
    for (const auto &[name, mode] : views) {
        benchmark::RegisterBenchmark(
            (std::string("cancel/budget/") + name).c_str(), measureCancel, mode, Budget)
            ->UseManualTime()
            ->Iterations(5)
            ->Unit(benchmark::kMillisecond);
    }
    benchmark::RegisterBenchmark(
        "cancel/long_turns/rotary", measureCancel, int(GcodeViewParse::Rotary), LongTurns)
        ->UseManualTime()
        ->Iterations(5)
        ->Unit(benchmark::kMillisecond);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
