// Streams a program through a string executor, the controller's send queue
// and a TCP link to a fake controller that answers each line at once, on its
// own thread. Reports lines per second and the station's CPU time per line
// (the GUI thread's only: the fake controller's work is not counted).
#include "controller/connection/connection.h"
#include "controller/controller.h"
#include "controller/executors/controllerexecutioncontext.h"
#include "controller/executors/stringexecutor.h"
#include "controller/sendqueue.h"
#include "peerthread.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>

#include <benchmark/benchmark.h>

#include <optional>

namespace {

void streamProgram(benchmark::State &state)
{
    const int lineCount = int(state.range(0));
    PeerThread peer;
    peer.setResetBanner("Grbl 1.1h ['$' for help]");
    controller::Controller controller;
    controller.setTcpConnection(QStringLiteral("127.0.0.1"), peer.port);
    // Streams once the reset is through. The peer sends no status, so the
    // identification never starts and leaves the wire to the program.
    const auto *queue = dynamic_cast<const controller::SendQueue *>(controller.sendQueue.object());
    while (!controller.connection->isOpen() || queue->isBlocked())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 100);

    for (auto _ : state) {
        auto executor = SharedPtrDelayedDelete::makeShared<StringExecutor>();
        // Made as they are asked for, as a program read from a file would be.
        executor->setCommandsProvider([lineCount, index = 0]() mutable -> std::optional<QString> {
            if (index >= lineCount)
                return std::nullopt;
            const int i = index++;
            return QStringLiteral("G1 X%1 Y%2 F1500").arg(i % 500).arg(i % 300);
        });
        QEventLoop loop;
        QObject::connect(executor->signals(), &ExecutableSignals::done, &loop, &QEventLoop::quit);
        QElapsedTimer wall;
        wall.start();
        const double cpuStart = threadCpuSeconds();
        executor->start(new ControllerExecutionContext(&controller));
        executor.reset();
        loop.exec();
        const double cpu = threadCpuSeconds() - cpuStart;
        const double seconds = double(wall.nsecsElapsed()) * 1e-9;
        state.SetIterationTime(seconds);
        state.counters["lines_per_s"] = lineCount / seconds;
        state.counters["cpu_us_per_line"] = cpu * 1e6 / lineCount;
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
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
