// Streams short lines through the real send queue and TCP connection to a
// fake controller that answers each line at once, on its own thread, over
// loopback. The station runs its event loop as the program does, sleeping
// while it waits for replies. Reports lines per second and the station's CPU
// time per line (the GUI thread's only: the fake controller's work is not
// counted), beside the goals.
#include "controller/command/command.h"
#include "controller/connection/connection.h"
#include "controller/connection/tcpconnection.h"
#include "controller/sendqueue.h"
#include "controller/status/cncstatus.h"
#include "peerthread.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QVector>

#include <benchmark/benchmark.h>

#include <cstdio>

using namespace controller;

namespace {

constexpr double goalLinesPerSecond = 100000;
constexpr double goalCpuMicrosecondsPerLine = 8;

struct Figures
{
    double linesPerSecond = 0;
    double cpuMicrosecondsPerLine = 0;
} measured;

void streamLines(benchmark::State &state)
{
    const int lineCount = int(state.range(0));
    PeerThread peer;
    connection::Connection link;
    link.replaceSettings(new connection::TcpSettings);
    link.registerType<connection::ConnectionImpl, connection::TCPConnection,
        connection::Connection *>();
    link.setSettings(new connection::TcpSettings(QStringLiteral("127.0.0.1"), peer.port));
    CncStatus status;
    SendQueue queue(&status);
    QObject::connect(&queue, &SendQueue::actualSend, &link,
        [&link](const QByteArray &bytes) { link.write(bytes); });
    QObject::connect(&link, &connection::Connection::onLine, &queue,
        [&queue](const QString &line) { queue.handleResponseLine(line); });
    while (!link.isOpen())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);

    // A program's lines are text in memory before they are streamed.
    QVector<QString> texts;
    texts.reserve(lineCount);
    for (int i = 0; i < lineCount; ++i)
        texts.append(QStringLiteral("G1X%1Y%2").arg(i % 500).arg(i % 300));

    for (auto _ : state) {
        int finished = 0;
        QEventLoop loop;
        QElapsedTimer wall;
        wall.start();
        const double cpuStart = threadCpuSeconds();
        for (const QString &text : texts) {
            const command::TCommand command = command::Command::create(text);
            QObject::connect(command.data(), &command::Command::done, &loop, [&] {
                if (++finished == lineCount)
                    loop.quit();
            });
            queue.push(command);
        }
        if (finished < lineCount)
            loop.exec();
        const double cpu = threadCpuSeconds() - cpuStart;
        const double seconds = double(wall.nsecsElapsed()) * 1e-9;
        state.SetIterationTime(seconds);
        measured = { lineCount / seconds, cpu * 1e6 / lineCount };
    }
    state.counters["lines_per_s"] = measured.linesPerSecond;
    state.counters["cpu_us_per_line"] = measured.cpuMicrosecondsPerLine;
    state.counters["goal_lines_per_s"] = goalLinesPerSecond;
    state.counters["goal_cpu_us_per_line"] = goalCpuMicrosecondsPerLine;
}

} // namespace

BENCHMARK(streamLines)->Arg(100000)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    const bool met = measured.linesPerSecond >= goalLinesPerSecond
        && measured.cpuMicrosecondsPerLine < goalCpuMicrosecondsPerLine;
    std::printf("goal: >= %.0f lines/s, < %.0f us CPU per line; measured: %.0f lines/s, "
                "%.2f us CPU per line: %s\n",
        goalLinesPerSecond, goalCpuMicrosecondsPerLine, measured.linesPerSecond,
        measured.cpuMicrosecondsPerLine, met ? "met" : "MISSED");
    return 0;
}
