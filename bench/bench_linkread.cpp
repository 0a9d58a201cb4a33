// What reading costs the station when the controller floods the link, through
// the real TCP connection, with the fake controller sending from its own
// thread over loopback; the figures are the GUI thread's.
// - 16 MiB without a line end, 8 KiB a millisecond: dropped as it comes, with
//   one warning, in a read buffer that stays about a line's limit plus one
//   read chunk, in well under a second of CPU time.
// - "ok" lines, a short stream and a 16 MiB one: delivered one per turn, all
//   of them and in order, each line costing what it costs in the short stream.
#include "controller/connection/connection.h"
#include "controller/connection/connectionimpl.h"
#include "controller/connection/tcpconnection.h"
#include "peerthread.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <memory>

using namespace controller::connection;

namespace {

// Ends every stream: whatever came before it has been read by then.
const QByteArray endLine = QByteArrayLiteral("end\r\n");
// A flood comes at about 8 MB/s, a piece a millisecond, so that the station
// reads it in many chunks, each of which used to search all that came before.
constexpr int floodPieceSize = 8 * 1024;
constexpr int streamTimeoutMs = 120000;

int droppedLineWarnings = 0;
QtMessageHandler previousHandler = nullptr;

void countDroppedLines(QtMsgType type, const QMessageLogContext &context, const QString &text)
{
    if (type == QtWarningMsg && text.startsWith(QLatin1String("[ctrl] "))) {
        ++droppedLineWarnings;
        return;
    }
    previousHandler(type, context, text);
}

struct Link
{
    PeerThread peer;
    Connection connection;

    Link()
    {
        connection.replaceSettings(new TcpSettings);
        connection.registerType<ConnectionImpl, TCPConnection, Connection *>();
        connection.setSettings(new TcpSettings(QStringLiteral("127.0.0.1"), peer.port));
        // Open here is not yet taken there, and what the peer sends before
        // it has taken the connection goes nowhere.
        while (!connection.isOpen() || !peer.hasClient())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }

    struct Received
    {
        qint64 okLines = 0;
        qint64 otherLines = 0;
        bool ended = false;
        double cpuSeconds = 0;
    };

    // Has the peer send the bytes (with pieceSize, a piece every millisecond;
    // otherwise all at once), then the end line; counts what arrives until
    // the end line does.
    Received stream(const QByteArray &bytes, int pieceSize = 0)
    {
        Received received;
        QEventLoop loop;
        QObject::connect(&connection, &Connection::onLine, &loop, [&](const QString &line) {
            if (line == QLatin1String("ok") && !received.ended)
                ++received.okLines;
            else if (line == QLatin1String("end"))
                received.ended = true;
            else
                ++received.otherLines;
            if (received.ended)
                loop.quit();
        });
        QTimer::singleShot(streamTimeoutMs, &loop, &QEventLoop::quit);
        const double cpuStart = threadCpuSeconds();
        support::FakeController *sender = peer.peer;
        const QByteArray all = bytes + endLine;
        QMetaObject::invokeMethod(sender, [sender, all, pieceSize] {
            if (pieceSize <= 0) {
                sender->sendRaw(all);
                return;
            }
            // As a controller's packets come: the station reads many chunks.
            auto *pacer = new QTimer(sender);
            pacer->setTimerType(Qt::PreciseTimer);
            auto sent = std::make_shared<int>(0);
            QObject::connect(
                pacer, &QTimer::timeout, sender, [sender, all, pieceSize, pacer, sent] {
                    sender->sendRaw(all.mid(*sent, pieceSize));
                    *sent += pieceSize;
                    if (*sent >= all.size())
                        pacer->deleteLater();
                });
            pacer->start(1);
        });
        loop.exec();
        received.cpuSeconds = threadCpuSeconds() - cpuStart;
        return received;
    }

    int readBufferPeak() const { return connection.implementation()->readBufferCapacity(); }
};

void floodWithoutLineEnd(benchmark::State &state)
{
    Link link;
    // The "\r\n" after the flood ends the dropped line; the end line follows.
    const QByteArray flood = QByteArray(int(state.range(0)), 'x') + "\r\n";
    droppedLineWarnings = 0;
    Link::Received received;
    for (auto _ : state) {
        received = link.stream(flood, floodPieceSize);
        state.SetIterationTime(received.cpuSeconds);
    }
    if (!received.ended || received.okLines + received.otherLines != 0)
        state.SkipWithError("the line after the flood did not arrive alone");
    state.counters["gui_cpu_ms"] = received.cpuSeconds * 1e3;
    state.counters["read_buffer_peak_bytes"] = link.readBufferPeak();
    state.counters["warnings"] = droppedLineWarnings;
}

std::map<qint64, double> cpuPerLineBySize;

void okLines(benchmark::State &state)
{
    Link link;
    const qint64 lineCount = state.range(0) / 4;
    QByteArray lines;
    lines.reserve(int(state.range(0)));
    for (qint64 i = 0; i < lineCount; ++i)
        lines += "ok\r\n";
    Link::Received received;
    for (auto _ : state) {
        received = link.stream(lines);
        state.SetIterationTime(received.cpuSeconds);
    }
    const bool complete
        = received.ended && received.okLines == lineCount && received.otherLines == 0;
    if (!complete)
        state.SkipWithError("lines were lost or changed");
    const double cpuPerLine = received.cpuSeconds * 1e6 / double(lineCount);
    cpuPerLineBySize[state.range(0)] = cpuPerLine;
    state.counters["lines"] = double(received.okLines);
    state.counters["all_in_order"] = complete ? 1 : 0;
    state.counters["gui_cpu_us_per_line"] = cpuPerLine;
    state.counters["read_buffer_peak_bytes"] = link.readBufferPeak();
}

} // namespace

BENCHMARK(floodWithoutLineEnd)
    ->Arg(16 << 20)
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(okLines)->Arg(64 << 10)->Arg(16 << 20)->Iterations(1)->UseManualTime()->Unit(
    benchmark::kMillisecond);

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    previousHandler = qInstallMessageHandler(countDroppedLines);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    const auto shortStream = cpuPerLineBySize.find(64 << 10);
    const auto longStream = cpuPerLineBySize.find(16 << 20);
    if (shortStream != cpuPerLineBySize.end() && longStream != cpuPerLineBySize.end())
        std::printf("per line: %.2f us in 16 MiB of lines, %.2f us in 64 KiB: ratio %.2f "
                    "(linear: about 1)\n",
            longStream->second, shortStream->second, longStream->second / shortStream->second);
    return 0;
}
