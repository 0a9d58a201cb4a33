// Streams a 100,000-line G-code program through a program's main executor,
// with its execution indexes followed, and the same lines through a bare
// string executor, to a fake controller on its own thread that answers as a
// board, reporting each line running and answering it at once. The
// difference of the station's CPU time per line between the two is the cost
// of tracking the indexes. A run with a line refused or answered otherwise
// fails.
#include "boardstation.h"
#include "controller/executors/stringexecutor.h"
#include "gcode/gcodeprogramdata.h"
#include "gcode/programs/gcodeprogram.h"

#include <QCoreApplication>
#include <QLoggingCategory>

#include <benchmark/benchmark.h>

#include <memory>
#include <optional>

namespace {

QString programLine(int i) { return QStringLiteral("G1 X%1 Y%2 F1500").arg(i % 500).arg(i % 300); }

void streamGCodeProgram(benchmark::State &state)
{
    const int lineCount = int(state.range(0));
    BoardStation station(true);
    QStringList lines;
    lines.reserve(lineCount);
    for (int i = 0; i < lineCount; ++i)
        lines.append(programLine(i));
    GCodeProgram program;
    auto *data = new GCodeProgramData(&program, &program);
    program.setData(data);
    data->loadText(lines.join(QLatin1Char('\n')));
    lines.clear();

    for (auto _ : state) {
        station.run(
            state, &program, lineCount, [&program] { return qint64(program.doneCommandIndex()); },
            [&program, lineCount] { return program.doneCommandIndex() == lineCount - 1; });
    }
}

void streamStringExecutor(benchmark::State &state)
{
    const int lineCount = int(state.range(0));
    BoardStation station(true);
    for (auto _ : state) {
        auto executor = SharedPtrDelayedDelete::makeShared<StringExecutor>();
        auto fed = std::make_shared<int>(0);
        executor->setCommandsProvider([lineCount, fed]() -> std::optional<QString> {
            if (*fed >= lineCount)
                return std::nullopt;
            return programLine((*fed)++);
        });
        // The run ends when its last holder lets go: the link holds it once started.
        station.run(
            state, executor.data(), lineCount, [fed] { return qint64(*fed); },
            [fed, lineCount] { return *fed == lineCount; }, [&executor] { executor.reset(); });
    }
}

} // namespace

BENCHMARK(streamStringExecutor)
    ->Arg(100000)
    ->Iterations(1)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(streamGCodeProgram)
    ->Arg(100000)
    ->Iterations(1)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    // Debug text of every line would be the cost measured otherwise.
    QLoggingCategory::setFilterRules(QStringLiteral("*.debug=false"));
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return StreamCheck::exitStatus();
}
