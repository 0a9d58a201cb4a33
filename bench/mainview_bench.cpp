// The main view's refresh: a status report that changes the machine's state
// reaches the main window, which posts one update of every panel's state
// through its coalescing channel; the turn of the event loop that follows
// runs it down to the last panel hook. One report per turn measures an
// update; a hundred reports in one turn must still run a single update, so
// their turn costs about the same. Runs the whole application offscreen.
// Goal: under 200 us per update (measured again once every panel is whole).
#include "app/application.h"
#include "app/managers.h"
#include "controller/status/cncstatus.h"
#include "support/tempapplicationdirectory.h"
#include "support/tempdatalocation.h"
#include "ui/mainwindow/frmmain.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <benchmark/benchmark.h>

#include <memory>

namespace {

void dropMessages(QtMsgType, const QMessageLogContext &, const QString &) { }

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

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    qputenv("QT_QUICK_BACKEND", "software");
    support::TemporaryApplicationDirectory folder;
    support::TemporaryDataLocation data;
    auto application = std::make_unique<Application>(argc, argv);
    if (!application->isStarted())
        return 1;
    while (!application->mainWindow() || !application->mainWindow()->mainView())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 100);
    // Drains the start's posted work before measuring.
    for (int i = 0; i < 20; ++i)
        QCoreApplication::processEvents();
    qInstallMessageHandler(dropMessages);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    return 0;
}
