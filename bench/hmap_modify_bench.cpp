// The height-map correction of a program written again as text: 1,000,000
// lines of 1 mm moves in a serpentine over 100 x 100 mm under a map probed
// every 5 mm. The tool path is built once outside the measurement, as the
// 3D view has built it before the correction runs. Goal: under 2 s.
#include "gcode/gcodemodel.h"
#include "gcode/gcodeviewparse.h"
#include "gcode/heightmapprogramwriter.h"
#include "gcode/programdata.h"
#include "gcode/programdatareader.h"
#include "util/doubletable.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <memory>

namespace {

constexpr int LineCount = 1000000;
constexpr int MapPoints = 21; // 100 mm in steps of 5 mm

void dropDebugMessages(QtMsgType type, const QMessageLogContext &, const QString &text)
{
    if (type != QtDebugMsg)
        std::fprintf(stderr, "%s\n", qPrintable(text));
}

QString serpentine()
{
    QString text;
    text.reserve(LineCount * 16);
    text += QStringLiteral("G1 X0 Y0 Z-1 F1000\n");
    for (int i = 1; i < LineCount; ++i) {
        const int row = (i / 100) % 100;
        const int step = i % 100;
        const int x = row % 2 == 0 ? step : 100 - step;
        text += QStringLiteral("X%1 Y%2\n").arg(x).arg(row);
    }
    return text;
}

void BM_HeightMapModify(benchmark::State &state)
{
    qInstallMessageHandler(dropDebugMessages);
    ProgramData data;
    data.loadText(serpentine());
    ProgramDataReader reader(&data, nullptr);
    GcodeViewParse parser;
    parser.setAxisSigns(1, 1, 1);
    std::unique_ptr<GCodeModel> model(parser.parse(&reader));
    DoubleTable grid;
    grid.resize(MapPoints, MapPoints);
    for (int row = 0; row < MapPoints; ++row) {
        for (int column = 0; column < MapPoints; ++column)
            grid.setValue(row, column, 0.1 * std::sin(row * 0.7) * std::cos(column * 0.3));
    }
    const QRectF area(0, 0, 100, 100);
    const float step = float(area.width() / (MapPoints - 1));
    qint64 bytes = 0;
    for (auto _ : state) {
        HeightMapProgramWriter writer(area, step, step, &grid);
        QString text;
        if (!writer.write(data, *model, nullptr, text)) {
            state.SkipWithError("the correction refused the program");
            break;
        }
        bytes = text.size();
        benchmark::DoNotOptimize(text.data());
    }
    state.counters["lines"] = LineCount;
    state.counters["output_chars"] = double(bytes);
}

} // namespace

BENCHMARK(BM_HeightMapModify)->Unit(benchmark::kMillisecond)->Iterations(3);

BENCHMARK_MAIN();
