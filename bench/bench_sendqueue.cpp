// Streams short lines through the real send queue and TCP connection to a
// fake controller that answers each line at once, on its own thread, over
// loopback. Reports lines per second and the station's CPU time per line
// (the GUI thread's only: the fake controller's work is not counted).
#include "controller/command/command.h"
#include "controller/connection/connection.h"
#include "controller/connection/tcpconnection.h"
#include "controller/sendqueue.h"
#include "controller/status/cncstatus.h"
#include "support/fakecontroller.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>

#include <benchmark/benchmark.h>

#include <ctime>

using namespace controller;

namespace {

double threadCpuSeconds()
{
    timespec now {};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) + double(now.tv_nsec) * 1e-9;
}

// The fake controller, living in a thread of its own.
struct PeerThread
{
    QThread thread;
    support::FakeController *peer = new support::FakeController;
    quint16 port = 0;

    PeerThread()
    {
        peer->moveToThread(&thread);
        thread.start();
        QMetaObject::invokeMethod(
            peer, [this] { port = peer->listenTcp(); }, Qt::BlockingQueuedConnection);
    }
    ~PeerThread()
    {
        QMetaObject::invokeMethod(
            peer, [this] { delete peer; }, Qt::BlockingQueuedConnection);
        thread.quit();
        thread.wait();
    }
};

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
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 100);

    for (auto _ : state) {
        int finished = 0;
        QElapsedTimer wall;
        wall.start();
        const double cpuStart = threadCpuSeconds();
        for (int i = 0; i < lineCount; ++i) {
            const command::TCommand command
                = command::Command::create(QStringLiteral("G1X%1Y%2").arg(i % 500).arg(i % 300));
            QObject::connect(command.data(), &command::Command::done, [&finished] { ++finished; });
            queue.push(command);
        }
        while (finished < lineCount)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 100);
        const double cpu = threadCpuSeconds() - cpuStart;
        const double seconds = double(wall.nsecsElapsed()) * 1e-9;
        state.SetIterationTime(seconds);
        state.counters["lines_per_s"] = lineCount / seconds;
        state.counters["cpu_us_per_line"] = cpu * 1e6 / lineCount;
    }
}

} // namespace

BENCHMARK(streamLines)->Arg(100000)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
