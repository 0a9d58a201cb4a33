// Streams short lines through the real send queue and TCP connection to a
// fake controller that answers each line at once, on its own thread, over
// loopback. The controller first passes the gates a real one passes before
// the station streams to it: a framed answer to its identification and a
// status report at rest. The station runs its event loop as the program
// does, sleeping while it waits for replies. Reports lines per second and
// the station's CPU time per line (the GUI thread's only: the fake
// controller's work is not counted), beside the goals; every line must be
// answered "ok", or the run fails and no figures are given.
#include "controller/command/command.h"
#include "controller/connection/connection.h"
#include "controller/connection/tcpconnection.h"
#include "controller/identificationqueries.h"
#include "controller/sendqueue.h"
#include "controller/status/cncstatus.h"
#include "peerthread.h"
#include "streamcheck.h"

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
    qint64 answeredOk = 0;
} measured;

void streamLines(benchmark::State &state)
{
    const int lineCount = int(state.range(0));
    PeerThread peer;
    peer.answerAsBoard(support::BoardScript());
    connection::Connection link;
    link.replaceSettings(new connection::TcpSettings);
    link.registerType<connection::ConnectionImpl, connection::TCPConnection,
        connection::Connection *>();
    link.setSettings(new connection::TcpSettings(QStringLiteral("127.0.0.1"), peer.port));
    CncStatus status;
    SendQueue queue(&status);
    QObject::connect(&queue, &SendQueue::actualSend, &link,
        [&link](const QByteArray &bytes) { link.write(bytes); });
    // As the controller wires it: status reports to the status, the rest to
    // the queue.
    QObject::connect(&link, &connection::Connection::onLine, &queue, [&](const QString &line) {
        if (line.startsWith(QLatin1Char('<')))
            status.handleResponseLine(line);
        else
            queue.handleResponseLine(line);
    });
    while (!link.isOpen() || !peer.hasClient())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 100);

    // The identification, answered in the station's framing, and a poll,
    // answered with a report at rest.
    queue.push(command::Command::create(identification::versionQuery()));
    link.write(QByteArrayLiteral("?"));
    QElapsedTimer gates;
    gates.start();
    while ((queue.framing() != SendQueue::Framing::Taken || !status.isValid())
        && gates.elapsed() < StreamCheck::stallMs)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 100);
    StreamCheck check(&queue);
    if (queue.framing() != SendQueue::Framing::Taken || !status.isValid()) {
        check.fail(QStringLiteral("the fake controller did not pass the gates: no framed answer "
                                  "to its identification or no status report"));
        check.judge(state);
        return;
    }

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
            const command::Command *line = command.data();
            QObject::connect(line, &command::Command::done, &loop, [&, line] {
                check.take(*line);
                if (++finished == lineCount)
                    loop.quit();
            });
            queue.push(command);
        }
        if (finished < lineCount)
            check.exec(loop, [&finished] { return qint64(finished); });
        const double cpu = threadCpuSeconds() - cpuStart;
        const double seconds = double(wall.nsecsElapsed()) * 1e-9;
        state.SetIterationTime(seconds);
        measured = { lineCount / seconds, cpu * 1e6 / lineCount, 0 };
    }
    if (!check.judge(state, qint64(lineCount) * state.iterations())) {
        measured = {};
        return;
    }
    measured.answeredOk = check.answeredOk();
    state.counters["answered_ok"] = double(measured.answeredOk);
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
    if (StreamCheck::exitStatus() != 0) {
        std::printf("goal: >= %.0f lines/s, < %.0f us CPU per line; not measured: the stream "
                    "failed\n",
            goalLinesPerSecond, goalCpuMicrosecondsPerLine);
        return StreamCheck::exitStatus();
    }
    const bool met = measured.linesPerSecond >= goalLinesPerSecond
        && measured.cpuMicrosecondsPerLine < goalCpuMicrosecondsPerLine;
    std::printf("goal: >= %.0f lines/s, < %.0f us CPU per line; measured: %.0f lines/s, "
                "%.2f us CPU per line (%lld lines, each answered \"ok\", none refused): %s\n",
        goalLinesPerSecond, goalCpuMicrosecondsPerLine, measured.linesPerSecond,
        measured.cpuMicrosecondsPerLine, static_cast<long long>(measured.answeredOk),
        met ? "met" : "MISSED");
    return 0;
}
