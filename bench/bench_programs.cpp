// Streams a 100,000-line G-code program through a program's main executor,
// with its execution indexes followed, and the same lines through a bare
// string executor, to a fake controller on its own thread that reports each
// line running and answers it at once. The difference of the station's CPU
// time per line between the two is the cost of tracking the indexes.
#include "controller/connection/connection.h"
#include "controller/controller.h"
#include "controller/executors/controllerexecutioncontext.h"
#include "controller/executors/stringexecutor.h"
#include "controller/sendqueue.h"
#include "gcode/gcodeprogramdata.h"
#include "gcode/programs/gcodeprogram.h"
#include "peerthread.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QLoggingCategory>

#include <benchmark/benchmark.h>

#include <functional>
#include <optional>

namespace {

QString programLine(int i) { return QStringLiteral("G1 X%1 Y%2 F1500").arg(i % 500).arg(i % 300); }

// A controller linked to the peer, with the reset through.
struct Station
{
    PeerThread peer;
    controller::Controller controller;

    Station()
    {
        peer.setResetBanner("Grbl 1.1h ['$' for help]");
        support::FakeController *fake = peer.peer;
        QMetaObject::invokeMethod(
            fake,
            [fake] {
                fake->setResponder([fake](const support::FakeController::Line &line) {
                    fake->sendLine("run" + support::FakeController::frame(line.number));
                    fake->reply(line, "ok");
                });
            },
            Qt::BlockingQueuedConnection);
        controller.setTcpConnection(QStringLiteral("127.0.0.1"), peer.port);
        // The peer sends no status, so the identification never starts and
        // leaves the wire to the program.
        const auto *queue
            = dynamic_cast<const controller::SendQueue *>(controller.sendQueue.object());
        while (!controller.connection->isOpen() || queue->isBlocked())
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 100);
    }

    // Runs the step to its end; reports wall and CPU time per line.
    void run(benchmark::State &state, Executable *step, int lineCount,
        const std::function<void()> &afterStart = {})
    {
        QEventLoop loop;
        QObject::connect(step->signals(), &ExecutableSignals::done, &loop, &QEventLoop::quit);
        QElapsedTimer wall;
        wall.start();
        const double cpuStart = threadCpuSeconds();
        step->start(new ControllerExecutionContext(&controller));
        if (afterStart)
            afterStart();
        loop.exec();
        const double cpu = threadCpuSeconds() - cpuStart;
        const double seconds = double(wall.nsecsElapsed()) * 1e-9;
        state.SetIterationTime(seconds);
        state.counters["lines_per_s"] = lineCount / seconds;
        state.counters["cpu_us_per_line"] = cpu * 1e6 / lineCount;
    }
};

void streamGCodeProgram(benchmark::State &state)
{
    const int lineCount = int(state.range(0));
    Station station;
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
        station.run(state, &program, lineCount);
        if (program.doneCommandIndex() != lineCount - 1)
            state.SkipWithError("the done index did not reach the last line");
    }
}

void streamStringExecutor(benchmark::State &state)
{
    const int lineCount = int(state.range(0));
    Station station;
    for (auto _ : state) {
        auto executor = SharedPtrDelayedDelete::makeShared<StringExecutor>();
        executor->setCommandsProvider([lineCount, index = 0]() mutable -> std::optional<QString> {
            if (index >= lineCount)
                return std::nullopt;
            return programLine(index++);
        });
        // The run ends when its last holder lets go: the link holds it once started.
        station.run(state, executor.data(), lineCount, [&executor] { executor.reset(); });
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
    return 0;
}
