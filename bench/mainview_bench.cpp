// The main view's refresh: a status report that changes the machine's state
// reaches the main window, which posts one update of every panel's state
// through its coalescing channel; the turn of the event loop that follows
// runs it down to the last panel hook. One report per turn measures an
// update; a hundred reports in one turn must still run a single update, so
// their turn costs about the same. Runs the whole application offscreen.
// Goal: under 200 us per update (measured again once every panel is whole).
#include "app/application.h"
#include "app/managers.h"
#include "applicationbench.h"
#include "controller/status/cncstatus.h"
#include "ui/mainwindow/frmmain.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <benchmark/benchmark.h>

#include <memory>

namespace {

// Alternates the reported state, so every report is a change.
void report(int index)
{
    Managers::cncStatus()->handleResponseLine(
        index % 2 ? QStringLiteral("<Run|MPos:0,0,0>") : QStringLiteral("<Idle|MPos:0,0,0>"));
}

void reportsPerTurn(benchmark::State &state)
{
    const int reports = int(state.range(0));
    int index = 0;
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        for (int i = 0; i < reports; ++i)
            report(index++);
        QCoreApplication::processEvents();
        state.SetIterationTime(double(timer.nsecsElapsed()) * 1e-9);
    }
}

} // namespace

BENCHMARK(reportsPerTurn)->Arg(1)->Arg(100)->Unit(benchmark::kMicrosecond)->UseManualTime();

int main(int argc, char **argv) { return applicationbench::run(argc, argv); }
