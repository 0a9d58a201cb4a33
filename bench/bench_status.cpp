// The status poll answers every 40 to 100 ms and the parser runs on the GUI
// thread, so one report must stay well below a frame: what one line costs to
// decode and apply, with the storage's grouped notice delivered. Each figure
// with a goal prints it beside the time as the counter goal_us.
#include "controller/status/cncstatus.h"

#include <QCoreApplication>
#include <QLoggingCategory>

#include <benchmark/benchmark.h>

namespace {

// Warnings about damaged reports would otherwise measure the terminal.
void dropMessages(QtMsgType, const QMessageLogContext &, const QString &) { }

void deliverPosted() { QCoreApplication::sendPostedEvents(nullptr, 0); }

void setGoal(benchmark::State &state, double microseconds)
{
    state.counters["goal_us"] = benchmark::Counter(microseconds);
}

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
    setGoal(state, 1);
}
BENCHMARK(steadyIdleReport)->Unit(benchmark::kMicrosecond);

// A running job: the position moves on every report, the input pins stay.
void movingRunReport(benchmark::State &state)
{
    controller::CncStatus status;
    const QString lines[] = {
        QStringLiteral("<Run|MPos:10.000,20.000,-5.000|FS:1200,8000|Ov:100,100,100|A:S|Pn:XP>"),
        QStringLiteral("<Run|MPos:10.250,20.000,-5.000|FS:1200,8000|Ov:100,100,100|A:S|Pn:XP>"),
    };
    alternate(state, status, lines);
    setGoal(state, 3);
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
    setGoal(state, 10);
}
BENCHMARK(fullChangingReport)->Unit(benchmark::kMicrosecond);

// A controller gone wrong: count different pin tokens ("A0" ... "Z0", "A1"
// ...), a few of them pins of the table, about 3.7 bytes each.
QString longPinReport(int count)
{
    QString line = QStringLiteral("<Idle|Pn:");
    line.reserve(line.size() + count * 4 + 1);
    for (int i = 0; i < count; ++i)
        line += QChar('A' + i % 26) + QString::number(i / 26);
    return line + QLatin1Char('>');
}

QString longAnalogReport(int count)
{
    QString line = QStringLiteral("<Idle|Adc:");
    for (int i = 0; i < count; ++i)
        line += QStringLiteral("%1.25,").arg(i % 10);
    line.chop(1);
    return line + QLatin1Char('>');
}

// The cost of a long list must grow with its length, not faster; each turn
// also applies an empty report, so that the list changes every time.
void longPinList(benchmark::State &state)
{
    controller::CncStatus status;
    const QString lines[] = { longPinReport(int(state.range(0))), QStringLiteral("<Idle>") };
    alternate(state, status, lines);
    state.SetComplexityN(state.range(0));
}
BENCHMARK(longPinList)
    ->RangeMultiplier(2)
    ->Range(3000, 24000)
    ->Complexity(benchmark::oN)
    ->Unit(benchmark::kMicrosecond);

void longAnalogList(benchmark::State &state)
{
    controller::CncStatus status;
    const QString lines[] = { longAnalogReport(int(state.range(0))), QStringLiteral("<Idle>") };
    alternate(state, status, lines);
    state.SetComplexityN(state.range(0));
}
BENCHMARK(longAnalogList)
    ->RangeMultiplier(2)
    ->Range(3000, 24000)
    ->Complexity(benchmark::oN)
    ->Unit(benchmark::kMicrosecond);

// Ordinary reports whose input pins change, on a fresh model and on one that
// has taken a long pin list and a long analog list before: the two should cost
// the same, since nothing of the long lists may stay behind.
void pinChangingReport(benchmark::State &state, bool afterLongLists)
{
    controller::CncStatus status;
    if (afterLongLists) {
        status.handleResponseLine(longPinReport(24000));
        status.handleResponseLine(longAnalogReport(24000));
        deliverPosted();
    }
    const QString lines[] = {
        QStringLiteral("<Idle|MPos:10.000,20.000,-5.000|FS:0,0|Pn:X>"),
        QStringLiteral("<Idle|MPos:10.000,20.000,-5.000|FS:0,0|Pn:Y>"),
    };
    alternate(state, status, lines);
}
BENCHMARK_CAPTURE(pinChangingReport, fresh, false)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(pinChangingReport, afterLongLists, true)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    qInstallMessageHandler(dropMessages);
    // Nobody logs debug text here; what it costs to format belongs to logging.
    QLoggingCategory::setFilterRules(QStringLiteral("default.debug=false"));
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    return 0;
}
