// The state panel follows every status report: on a moving machine each
// report changes the machine and the work position of the panel's boxes. One
// report, decoded, applied and shown in the panel, must stay far below the
// poll period; the goal is 60 microseconds, printed beside the time as the
// counter goal_us.
#include "controller/controller.h"
#include "controller/status/cncstatus.h"
#include "machine/aapplication.h"
#include "ui/panels/statepanel.h"

#include <QApplication>
#include <QDoubleSpinBox>

#include <benchmark/benchmark.h>

#include <memory>

namespace {

// Warnings and the panel's debug lines would otherwise measure the terminal.
void dropMessages(QtMsgType, const QMessageLogContext &, const QString &) { }

void deliverPosted() { QCoreApplication::sendPostedEvents(nullptr, 0); }

// The panel as the main view sets it up, on the application base's controller.
class Panel : public StatePanel
{
public:
    void start() { onInitDone(); }
};

void movingReport(benchmark::State &state)
{
    controller::CncStatus *status = MainProviderInheritable::cncStatus();
    Panel panel;
    panel.start();
    panel.show();
    const QString lines[] = {
        QStringLiteral("<Run|MPos:10.000,20.000,-5.000|WCO:1.000,2.000,3.000|FS:1200,8000>"),
        QStringLiteral("<Run|MPos:10.250,20.125,-5.050|WCO:1.000,2.000,3.000|FS:1200,8000>"),
    };
    int next = 0;
    for (auto _ : state) {
        status->handleResponseLine(lines[next]);
        deliverPosted();
        next ^= 1;
    }
    const double shown = panel.axisRows().front().machine.value->value();
    if (shown != 10.0 && shown != 10.25)
        state.SkipWithError("the panel does not show the reported position");
    state.counters["goal_us"] = benchmark::Counter(60);
}
BENCHMARK(movingReport)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    qInstallMessageHandler(dropMessages);
    QApplication application(argc, argv);
    auto base = std::make_unique<AApplication>(&application);
    // The base builds its controller on the event loop.
    while (!base->controller())
        QCoreApplication::processEvents();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
