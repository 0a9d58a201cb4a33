// The program table following a run: a program streamed through the whole
// application to a fake controller that, on its own thread, answers as a
// board, reporting each line as running and answering it at once (a run
// with a line refused or answered otherwise fails), with the table attached
// and Autoscroll on, so every line is marked Sent, answered, Running and
// Completed and the current row follows it (the table scrolls at most once
// per follow period). Reports the GUI thread's CPU
// time per line (the fake controller's work is not counted) as the time.
// Goal: under 10 us of GUI time per line, flat from 10,000 to 1,000,000
// lines. Runs offscreen.
#include "app/application.h"
#include "app/managers.h"
#include "applicationbench.h"
#include "controller/controller.h"
#include "controller/controllersession.h"
#include "gcode/programdata.h"
#include "gcode/programs/activeprogramholder.h"
#include "gcode/programs/programwithdata.h"
#include "machine/imainexecutor.h"
#include "peerthread.h"
#include "settings/mainsettings.h"
#include "streamcheck.h"
#include "support/boardscript.h"
#include "support/speedsync.h"
#include "ui/mainview/mainview.h"
#include "ui/mainwindow/frmmain.h"
#include "ui/panels/programcontrolpanel.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTableView>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <memory>

namespace {

frmMain *window() { return Application::instance()->mainWindow(); }

ProgramWithData *program() { return window()->activeProgramHolder()->activeProgram(); }

void loadProgram(int lineCount)
{
    ActiveProgramHolder *holder = window()->activeProgramHolder();
    holder->setActiveProgram(nullptr);
    auto *data = dynamic_cast<ProgramData *>(holder->activeProgram()->data());
    data->unload();
    QString text;
    text.reserve(lineCount * 24);
    for (int i = 0; i < lineCount - 1; ++i)
        text += QStringLiteral("G1 X%1 Y%2 F1500\n").arg(i % 500).arg(i % 300);
    // A job ends with its program end, or it fails.
    text += QStringLiteral("M30\n");
    data->loadText(std::move(text));
}

void trackedRun(benchmark::State &state)
{
    const int lineCount = int(state.range(0));
    MainView *view = window()->mainView();
    view->widgets()->programControlWidget->setAutoScroll(state.range(1) != 0);
    Managers::mainSettings()->showProgramCommands.setValue(state.range(2) != 0);
    IMainExecutor *executor = window()->mainExecutor();
    for (auto _ : state) {
        state.PauseTiming();
        loadProgram(lineCount);
        for (int i = 0; i < 20; ++i)
            QCoreApplication::processEvents();
        state.ResumeTiming();
        StreamCheck check(Managers::sendQueue());
        QEventLoop loop;
        QObject::connect(executor->events(), &MainExecutorEvents::executionDone, &loop,
            [&check, &loop](Executable *run) {
                if (run->error().isSet())
                    check.fail(QStringLiteral("the run failed: ") + run->error().message());
                loop.quit();
            });
        const double cpuStart = threadCpuSeconds();
        executor->start();
        check.exec(loop, [] { return qint64(program()->doneCommandIndex()); });
        const double cpu = threadCpuSeconds() - cpuStart;
        if (program()->doneCommandIndex() != lineCount - 1)
            check.fail(QStringLiteral("not all %1 lines ran").arg(lineCount));
        if (!check.judge(state))
            return;
        state.SetIterationTime(cpu);
        state.counters["gui_us_per_line"] = cpu * 1e6 / lineCount;
        state.counters["current_row"] = view->widgets()->tblProgram->currentIndex().row();
    }
}

} // namespace

// Lines, Autoscroll, then the console showing the program's lines: Autoscroll
// off shows what following the line adds, the console what its log adds (it
// has a bench of its own).
BENCHMARK(trackedRun)
    ->Args({ 10000, 1, 0 })
    ->Args({ 10000, 0, 0 })
    ->Args({ 10000, 1, 1 })
    ->Args({ 100000, 1, 0 })
    ->Args({ 1000000, 1, 0 })
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime();

int main(int argc, char **argv)
{
    // Made once the application runs, and kept until the benchmarks end.
    std::unique_ptr<PeerThread> peer;
    support::BoardScript script;
    script.answers.insert("$$", { "$22=1", "$32=0", "ok" });
    const int status = applicationbench::run(argc, argv, [&] {
        peer = std::make_unique<PeerThread>();
        peer->answerAsBoard(script, true);
        return applicationbench::startSession(peer->port);
    });
    return status != 0 ? status : StreamCheck::exitStatus();
}
