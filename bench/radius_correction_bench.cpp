// Passes the 100,000 compensated lines of a program, and 32,000 lines at one
// X Y, through the radius-correction transformer as the program's executor
// does: each line handed out by the program, then corrected against its
// neighbours in the tool path.
// The controller is the fake one on loopback, reporting milling ($32=0).
#include "controller/executors/stringexecutor.h"
#include "gcode/gcodeprogramdata.h"
#include "gcode/gcodeviewparse.h"
#include "gcode/programs/gcodeprogram.h"
#include "gcode/programs/programexecutioncontext.h"
#include "settings/database/toolradiusprovider.h"
#include "support/controllerlink.h"
#include "tasks/radiuscorrectiontransformer.h"
#include "tasks/visualizerprogramdata.h"
#include "util/sharedptrdelayeddelete.h"

#include <QApplication>
#include <QLoggingCategory>

#include <benchmark/benchmark.h>

#include <cmath>

namespace {

class FixedRadius : public IToolRadiusProvider
{
public:
    using IToolRadiusProvider::IToolRadiusProvider;

    std::optional<float> toolRadius(unsigned) override { return 2.0f; }
};

// Corners of every angle along a wavy ring, every fifth move an R arc.
QString programText(int lineCount)
{
    QStringList lines { QStringLiteral("G21G90G17"), QStringLiteral("G0X60Y0"),
        QStringLiteral("G41D1G1X60Y0F1000") };
    for (int i = 3; i < lineCount - 2; ++i) {
        const double angle = i * 0.17;
        const double radius = 60 + 10 * std::sin(i * 0.05);
        const QString x = QString::number(radius * std::cos(angle), 'f', 3);
        const QString y = QString::number(radius * std::sin(angle), 'f', 3);
        lines << (i % 5 == 0 ? QStringLiteral("G3X%1Y%2R%3").arg(x, y).arg(radius, 0, 'f', 3)
                             : QStringLiteral("G1X%1Y%2").arg(x, y));
    }
    lines << QStringLiteral("G40G0X0Y0") << QStringLiteral("M30");
    return lines.join(QLatin1Char('\n'));
}

// One move, then lines that keep the tool at the same X Y under G41 (a
// plunge cut in steps, say): each looks past all of them for its neighbours.
QString sameXYText(int lineCount)
{
    QStringList lines { QStringLiteral("G21G90G17"), QStringLiteral("G0X0Y0"),
        QStringLiteral("G41D1G1X10Y0F1000") };
    for (int i = 3; i < lineCount - 3; ++i)
        lines << QStringLiteral("G1X10Y0Z-%1").arg(double(i) / lineCount, 0, 'f', 4);
    lines << QStringLiteral("G1X10Y20") << QStringLiteral("G40G0X0Y0") << QStringLiteral("M30");
    return lines.join(QLatin1Char('\n'));
}

// Every line of the text handed out by the program and corrected, as a run
// would; the counter is the time per line.
void correctLines(benchmark::State &state, const QString &text, int lineCount)
{
    support::ControllerLink link;
    link.board.answers.insert("$$", { "$0=10", "$32=0", "ok" });
    if (!link.open()) {
        state.SkipWithError("no link to the fake controller");
        return;
    }
    GCodeProgram program;
    auto *data = new GCodeProgramData(&program, &program);
    program.setData(data);
    data->setChildInitializer<VisualizerProgramData>([](VisualizerProgramData *model) {
        model->setParserInitializer([](GcodeViewParse *parser) { parser->setAxisSigns(1, 1, 1); });
    });
    data->findOrCreateChild<VisualizerProgramData>();
    data->loadText(text);

    auto executor = SharedPtrDelayedDelete::makeShared<StringExecutor>();
    program.addExecutor(executor);
    RadiusCorrectionTransformer transformer(&program);
    // The run's start activates the correction; the lines are not sent.
    auto *context = new ProgramExecutionContext(&link.controller);
    context->setEntry<IToolRadiusProvider>(new FixedRadius(context));
    Q_EMIT executor->signals()->started(context);

    int corrected = 0;
    for (auto _ : state) {
        program.resetIndexes();
        corrected = 0;
        while (const std::optional<QString> line = program.nextCommand()) {
            const QString out = transformer.transform(*line);
            corrected += out.contains(QLatin1Char('.')) ? 1 : 0;
            benchmark::DoNotOptimize(out.constData());
        }
    }
    // Nearly every line carries new 4-decimal words.
    if (corrected < lineCount - 10)
        state.SkipWithError("lines were not corrected");
    state.counters["time_per_line"] = benchmark::Counter(double(lineCount),
        benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
    delete context;
}

void correctCompensatedLines(benchmark::State &state)
{
    const int lineCount = int(state.range(0));
    correctLines(state, programText(lineCount), lineCount);
}

// Goal: 32,000 lines in under 100 ms.
void correctSameXYLines(benchmark::State &state)
{
    const int lineCount = int(state.range(0));
    correctLines(state, sameXYText(lineCount), lineCount);
}

} // namespace

BENCHMARK(correctCompensatedLines)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(correctSameXYLines)->Arg(32000)->Unit(benchmark::kMillisecond);

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    // Debug text would be the cost measured otherwise.
    QLoggingCategory::setFilterRules(QStringLiteral("*.debug=false"));
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
