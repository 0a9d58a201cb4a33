// The status poll answers every 40 to 100 ms and the parser runs on the GUI
// thread, so one report must stay well below a frame: what one line costs to
// decode and apply, with the storage's grouped notice delivered.
#include "controller/status/cncstatus.h"

#include <QCoreApplication>

#include <benchmark/benchmark.h>

namespace {

// Reports that change a logged value would otherwise measure the terminal.
void dropMessages(QtMsgType, const QMessageLogContext &, const QString &) { }

void deliverPosted() { QCoreApplication::sendPostedEvents(nullptr, 0); }

// Two reports in turn, so that what they differ in changes every time.
void alternate(benchmark::State &state, controller::CncStatus &status, const QString (&lines)[2])
{
    int next = 0;
    for (auto _ : state) {
        status.handleResponseLine(lines[next]);
        deliverPosted();
        next ^= 1;
    }
}

// An idle machine: the same report again and again, nothing changes.
void steadyIdleReport(benchmark::State &state)
{
    controller::CncStatus status;
    const QString line
        = QStringLiteral("<Idle|MPos:10.000,20.000,-5.000|FS:0,0|Ov:100,100,100|Bf:15,128>");
    status.handleResponseLine(line);
    deliverPosted();
    for (auto _ : state) {
        status.handleResponseLine(line);
        deliverPosted();
    }
}
BENCHMARK(steadyIdleReport)->Unit(benchmark::kMicrosecond);

// A running job: the position moves on every report.
void movingRunReport(benchmark::State &state)
{
    controller::CncStatus status;
    const QString lines[] = {
        QStringLiteral("<Run|MPos:10.000,20.000,-5.000|FS:1200,8000|Ov:100,100,100|A:S>"),
        QStringLiteral("<Run|MPos:10.250,20.000,-5.000|FS:1200,8000|Ov:100,100,100|A:S>"),
    };
    alternate(state, status, lines);
}
BENCHMARK(movingRunReport)->Unit(benchmark::kMicrosecond);

// Every field the controller can send, with pins, analog inputs and the
// extension board changing on every report.
void fullChangingReport(benchmark::State &state)
{
    controller::CncStatus status;
    const QString lines[] = {
        QStringLiteral("<Run|MPos:1.000,2.000,3.000,0,0,0|WCO:0,0,0|FS:900,12000,11980|Bf:15,"
                       "128|MPG:0|UPTIME:1234|Sys:256|H:1,7|Ov:100,100,100|A:SF|THC:1,2,3,4,"
                       "5,120.5,AB|Pn:XP|Adc:0.5,1.5|EncPos:1,2|EncErr:0,0|EncVel:0,0|EncAlm:"
                       "0|T:3,1|Op:SF|Xs:Idle|Xi:I1I2|Xo:O3>"),
        QStringLiteral("<Run|MPos:1.500,2.000,3.000,0,0,0|WCO:0,0,0|FS:900,12000,11975|Bf:15,"
                       "128|MPG:0|UPTIME:1235|Sys:256|H:1,7|Ov:100,100,100|A:SF|THC:1,2,3,4,"
                       "5,121.0,AB|Pn:YP|Adc:0.6,1.5|EncPos:1,3|EncErr:0,0|EncVel:0,1|EncAlm:"
                       "0|T:3,1|Op:SM|Xs:Idle|Xi:I1|Xo:O3O4>"),
    };
    alternate(state, status, lines);
}
BENCHMARK(fullChangingReport)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    qInstallMessageHandler(dropMessages);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    return 0;
}
