// The console's log of a shown command: the command written to the
// controller (shown on the next turn of the event loop), its reply and the
// closing ".", with the log full at its 1000 lines, so every new line also
// drops the oldest. Runs the whole application offscreen; the commands go
// through the send queue's signal, as written lines do.
// Goals: under 30 us per shown command; memory flat over 100,000 commands
// (the counters give the growth of the resident size and the log's lines).
#include "app/application.h"
#include "app/managers.h"
#include "applicationbench.h"
#include "controller/command/command.h"
#include "controller/isendqueue.h"
#include "ui/mainview/mainview.h"
#include "ui/mainwindow/frmmain.h"
#include "ui/panels/console.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>

#include <benchmark/benchmark.h>

#include <memory>

namespace {

Console *console()
{
    return Application::instance()->mainWindow()->mainView()->findChild<Console *>();
}

double residentKiB()
{
    QFile statm(QStringLiteral("/proc/self/statm"));
    if (!statm.open(QIODevice::ReadOnly))
        return 0;
    const QList<QByteArray> fields = statm.readAll().split(' ');
    return fields.size() > 1 ? fields.at(1).toDouble() * 4 : 0;
}

void fillLog()
{
    for (int i = 0; i < Console::maximumLogLines; ++i)
        console()->appendLine(QStringLiteral("line %1").arg(i));
}

// One command from the send queue's signal to its closing ".".
void showOne(controller::ISendQueue *queue, int index)
{
    using controller::command::Command;
    const controller::command::TCommand command
        = Command::create(QStringLiteral("G1 X%1 Y2.5 F1000").arg(index));
    Q_EMIT queue->events()->commandSent(command);
    QCoreApplication::processEvents();
    command->addFinalResponse(QStringLiteral("ok"));
    command->release();
}

void shownCommand(benchmark::State &state)
{
    controller::ISendQueue *queue = Managers::sendQueue();
    fillLog();
    const double before = residentKiB();
    int index = 0;
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        showOne(queue, index++);
        state.SetIterationTime(double(timer.nsecsElapsed()) * 1e-9);
        // The commands' delayed deletion runs outside the measured part.
        if (index % 1000 == 0)
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    state.counters["logLines"] = console()->log()->document()->blockCount();
    state.counters["residentGrowthKiB"] = residentKiB() - before;
}

} // namespace

BENCHMARK(shownCommand)->Unit(benchmark::kMicrosecond)->UseManualTime();
BENCHMARK(shownCommand)
    ->Name("shownCommand/memory")
    ->Iterations(100000)
    ->Unit(benchmark::kMicrosecond)
    ->UseManualTime();

int main(int argc, char **argv) { return applicationbench::run(argc, argv); }
