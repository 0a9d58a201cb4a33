// Streams a program through a string executor, the controller's send queue
// and a TCP link to a fake controller that answers as a board, each line at
// once, on its own thread. Reports lines per second and the station's CPU
// time per line (the GUI thread's only: the fake controller's work is not
// counted); a run with a line refused or answered otherwise fails.
#include "boardstation.h"
#include "controller/executors/stringexecutor.h"

#include <QCoreApplication>
#include <QLoggingCategory>

#include <benchmark/benchmark.h>

#include <memory>
#include <optional>

namespace {

void streamProgram(benchmark::State &state)
{
    const int lineCount = int(state.range(0));
    BoardStation station;
    for (auto _ : state) {
        auto executor = SharedPtrDelayedDelete::makeShared<StringExecutor>();
        // Made as they are asked for, as a program read from a file would be.
        auto fed = std::make_shared<int>(0);
        executor->setCommandsProvider([lineCount, fed]() -> std::optional<QString> {
            if (*fed >= lineCount)
                return std::nullopt;
            const int i = (*fed)++;
            return QStringLiteral("G1 X%1 Y%2 F1500").arg(i % 500).arg(i % 300);
        });
        // The run ends when its last holder lets go: the link holds it once started.
        station.run(
            state, executor.data(), lineCount, [fed] { return qint64(*fed); },
            [fed, lineCount] { return *fed == lineCount; }, [&executor] { executor.reset(); });
    }
}

} // namespace

BENCHMARK(streamProgram)
    ->Arg(100000)
    ->Iterations(1)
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
