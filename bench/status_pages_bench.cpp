// The status and I/O pages as a report reaches them, and the I/O rows as a
// configuration change rebuilds them, under the application base with a
// controller connected to the fake controller over loopback. Reports are
// handed to the controller's status directly, so the time is the parsing and
// the pages' updates, widgets painted as the offscreen platform paints them.
// Prints the goals beside the figures.
#include "controller/config/config.h"
#include "services/controlbench.h"
#include "ui/panels/cncstatussystem.h"
#include "ui/panels/extentionboardstatus.h"
#include "ui/panels/iostatus.h"
#include "ui/panels/pinstatus.h"

#include <QApplication>
#include <QHBoxLayout>

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <memory>

namespace {

constexpr double goalReportMicroseconds = 80;
constexpr double goalRebuildMilliseconds = 5;

struct Figures
{
    double reportMicroseconds = 0;
    double rebuildMilliseconds = 0;
} measured;

// The application base, a connected board and both kinds of page on show.
struct Station
{
    ControlBench bench;
    QWidget window;
    CncStatusSystem *status = new CncStatusSystem;
    IOStatus *io = new IOStatus;
    ExtentionBoardStatus *board = new ExtentionBoardStatus;

    bool start()
    {
        if (!bench.start())
            return false;
        auto *layout = new QHBoxLayout(&window);
        layout->addWidget(status);
        layout->addWidget(io);
        layout->addWidget(board);
        bench.hand(status);
        bench.hand(io);
        bench.hand(board);
        window.resize(1800, 900);
        window.show();
        if (qEnvironmentVariableIsSet("HIDE"))
            window.hide();
        return bench.connectBoard(
            { "$32=0", "$345=1", "$372=0", "$453=3", "$500=1", "$501=1", "$510=0", "$511=1" },
            { "[ENCODERS:2]", "[ADC_CHAN:2]" });
    }
};

Station *station = nullptr;

using Clock = std::chrono::steady_clock;

// Of the last run, which is the one the library reports.
double microsecondsPerIteration(Clock::duration measuredTime, const benchmark::State &state)
{
    const std::chrono::duration<double, std::micro> elapsed = measuredTime;
    return state.iterations() > 0 ? elapsed.count() / double(state.iterations()) : 0;
}

void reportReachesThePages(benchmark::State &state)
{
    // Two reports that differ in the positions, two input pins and every
    // encoder field, so each one changes what the pages show.
    const QString reports[] = {
        QStringLiteral("<Run|MPos:1.000,2.000,3.000|FS:500,1000|Pn:XY|Op:S"
                       "|EncPos:1.5,2.5|EncErr:0.01,0.02|EncVel:100,200|EncAlm:0>"),
        QStringLiteral("<Run|MPos:1.100,2.200,3.000|FS:500,1000|Pn:ZP|Op:S"
                       "|EncPos:1.6,2.6|EncErr:0.03,0.04|EncVel:110,210|EncAlm:1>"),
    };
    controller::CncStatus *status = station->bench.cncStatus();
    int next = 0;
    Clock::duration updating {};
    for (auto _ : state) {
        const auto start = Clock::now();
        status->handleResponseLine(reports[next]);
        updating += Clock::now() - start;
        next ^= 1;
        // What the event loop would do before the next report (the repaint
        // among it) is not the report's.
        state.PauseTiming();
        QCoreApplication::sendPostedEvents();
        state.ResumeTiming();
    }
    measured.reportMicroseconds = microsecondsPerIteration(updating, state);
}

void rebuildSixteenAndSixteenRows(benchmark::State &state)
{
    PinStatus *pins = station->board->findChild<PinStatus *>(QStringLiteral("w_pinStatus"));
    const controller::config::Config *config = station->bench.config();
    Clock::duration rebuilding {};
    for (auto _ : state) {
        const auto start = Clock::now();
        pins->updateConfig(config);
        // The rows replaced go on the next turn of the event loop, where the
        // new rows' posted show comes too; the page's paint is not counted.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::MetaCall);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        rebuilding += Clock::now() - start;
    }
    measured.rebuildMilliseconds = microsecondsPerIteration(rebuilding, state) / 1000;
}

} // namespace

BENCHMARK(reportReachesThePages)->Unit(benchmark::kMicrosecond);
BENCHMARK(rebuildSixteenAndSixteenRows)->Unit(benchmark::kMillisecond);

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    auto owned = std::make_unique<Station>();
    station = owned.get();
    if (!station->start()) {
        std::fprintf(stderr, "status_pages_bench: the fake controller did not connect\n");
        return 1;
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    const bool met = measured.reportMicroseconds < goalReportMicroseconds
        && measured.rebuildMilliseconds < goalRebuildMilliseconds;
    std::printf("goal: a report < %.0f us, 16 + 16 rows rebuilt < %.0f ms; measured: %.1f us, "
                "%.2f ms: %s\n",
        goalReportMicroseconds, goalRebuildMilliseconds, measured.reportMicroseconds,
        measured.rebuildMilliseconds, met ? "met" : "MISSED");
    return 0;
}
