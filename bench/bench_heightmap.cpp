// Every change of a height map (each probed point, each typed height, each
// settings change) is followed on the GUI thread by a check whether the map
// still matches its file; every change of its probe settings writes and loads
// its probing program there too. The map is the largest the editor allows,
// 1000 by 1000 points, every one measured. Each figure prints its goal beside
// the time as the counter goal_us.
#include "gcode/programdata.h"
#include "machine/heightmapdata.h"
#include "machine/heightmapprobeprogram.h"
#include "machine/heightmapsettings.h"
#include "util/doubletable.h"

#include <QCoreApplication>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>

namespace {

constexpr int points = 1000;

void setGoal(benchmark::State &state, double microseconds)
{
    state.counters["goal_us"] = benchmark::Counter(microseconds);
}

QTemporaryDir *folder = nullptr;

std::unique_ptr<HeightMapData> savedFullMap()
{
    auto map = std::make_unique<HeightMapData>();
    map->probeSettings().border.setValue(QRectF(0, 0, 300, 200));
    map->probeSettings().gridX.setValue(points);
    map->probeSettings().gridY.setValue(points);
    QCoreApplication::sendPostedEvents();
    for (int row = 0; row < points; ++row) {
        for (int column = 0; column < points; ++column)
            map->grid().setValue(row, column, 0.731 * std::sin(row * 0.013 + column * 0.007));
    }
    map->saveToFile(folder->filePath(QStringLiteral("full.map")));
    QCoreApplication::sendPostedEvents();
    return map;
}

// The usual case: the map matches its file, so every cell is compared.
void checkUnchangedMap(benchmark::State &state)
{
    setGoal(state, 100000);
    const auto map = savedFullMap();
    for (auto _ : state)
        map->checkContentSaved();
    if (!map->isContentSaved())
        state.SkipWithError("the map should count as saved");
}
BENCHMARK(checkUnchangedMap)->Unit(benchmark::kMillisecond);

// The worst case: every height moved by less than the file's 6 digits show,
// so every cell is formatted twice and found equal.
void checkEveryCellMovedUnseen(benchmark::State &state)
{
    setGoal(state, 100000);
    const auto map = savedFullMap();
    DoubleTable &grid = map->grid();
    for (int row = 0; row < points; ++row) {
        for (int column = 0; column < points; ++column)
            grid.setValue(row, column, grid.valueAt(row, column) * (1 + 1e-12));
    }
    for (auto _ : state)
        map->checkContentSaved();
    if (!map->isContentSaved())
        state.SkipWithError("the map should count as saved");
}
BENCHMARK(checkEveryCellMovedUnseen)->Unit(benchmark::kMillisecond);

// The whole file text, as a save writes it.
void fileText(benchmark::State &state)
{
    const auto map = savedFullMap();
    for (auto _ : state)
        benchmark::DoNotOptimize(map->toText());
}
BENCHMARK(fileText)->Unit(benchmark::kMillisecond);

// The probing program of the largest grid, 3,000,004 lines, written and
// loaded as program data; the GUI waits for it.
void generateProbeProgram(benchmark::State &state)
{
    setGoal(state, 400000);
    HeightMapProbeProgram program;
    ProbeSettings &settings = program.heightMapData().probeSettings();
    settings.feed.setValue(100);
    settings.border.setValue(QRectF(-150.25, -100.5, 300.5, 201));
    settings.gridX.setValue(points);
    settings.gridY.setValue(points);
    settings.zTop.setValue(2);
    settings.zBottom.setValue(-1.5);
    QCoreApplication::sendPostedEvents();
    for (auto _ : state)
        program.generate();
    const auto *lines = qobject_cast<const ProgramData *>(program.data());
    if (!lines || lines->lineCount() != 3 * points * points + 4)
        state.SkipWithError("the program should have 3,000,004 lines");
}
BENCHMARK(generateProbeProgram)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QTemporaryDir dir;
    folder = &dir;

    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
