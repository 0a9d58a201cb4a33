// The height-map editor with its point table shown, over the largest map the
// editor allows, 1000 by 1000 points, every one measured: reading the file
// into the editor until the table is drawn (goal 200 ms), and selecting every
// point in the table until the map's selection holds them (goal 100 ms). The
// probing program that a map of another grid writes is measured by
// bench_heightmap; here every load keeps the grid. Each figure prints its goal
// beside the time as the counter goal_us.
#include "gcode/programs/activeprogramholder.h"
#include "machine/heightmapdata.h"
#include "machine/heightmapprobeprogram.h"
#include "machine/heightmapsettings.h"
#include "machine/selectedpoints.h"
#include "services/mainproviderinheritable.h"
#include "settings/mainsettings.h"
#include "ui/panels/heightmapdatawidget.h"
#include "util/doubletable.h"

#include <QApplication>
#include <QTabWidget>
#include <QTableView>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>

namespace {

constexpr int points = 1000;

// Warnings and debug lines would otherwise measure the terminal.
void dropMessages(QtMsgType, const QMessageLogContext &, const QString &) { }

void deliverPosted()
{
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
}

void setGoal(benchmark::State &state, double microseconds)
{
    state.counters["goal_us"] = benchmark::Counter(microseconds);
}

// What the main view does: hands the probe program's holder to the editor.
class Host : public MainProviderInheritable
{
public:
    Host()
        : holder(new HeightMapProbeProgram)
    {
        setServices(nullptr, nullptr, nullptr, &holder, nullptr);
    }

    HeightMapData &map() const
    {
        return static_cast<HeightMapProbeProgram *>(holder.probeProgram())->heightMapData();
    }

    ActiveProgramHolder holder;
};

// A measured map of that many points a side.
QString writeMap(const QTemporaryDir &folder, int side)
{
    HeightMapData map;
    map.probeSettings().border.setValue(QRectF(0, 0, 300, 200));
    map.probeSettings().gridX.setValue(side);
    map.probeSettings().gridY.setValue(side);
    QCoreApplication::sendPostedEvents();
    for (int row = 0; row < side; ++row) {
        for (int column = 0; column < side; ++column)
            map.setValue(row, column, 0.731 * std::sin(row * 0.013 + column * 0.007));
    }
    const QString path = folder.filePath(QStringLiteral("map%1.map").arg(side));
    return map.saveToFile(path) ? path : QString();
}

// The editor on its Points tab, shown, with the full map loaded once.
struct Editor
{
    Host host;
    HeightMapDataWidget widget;
    QTableView *table = widget.findChild<QTableView *>(QStringLiteral("tblHeightMap"));

    explicit Editor(const QString &path)
    {
        host.initChild(&widget);
        widget.findChild<QTabWidget *>(QStringLiteral("tabWidget"))->setCurrentIndex(1);
        widget.resize(800, 600);
        widget.show();
        widget.loadFile(path);
        deliverPosted();
    }

    // Loads the file and draws the table as the screen would show it.
    bool loadShown(const QString &path)
    {
        const bool loaded = widget.loadFile(path);
        deliverPosted();
        table->viewport()->repaint();
        return loaded;
    }

    bool holdsFullMap() const
    {
        return table->model()->rowCount() == points && table->model()->columnCount() == points
            && host.map().grid().hasValues();
    }
};

QString fullMap;
QString smallMap;

void loadFullMap(benchmark::State &state)
{
    setGoal(state, 200000);
    Editor editor(fullMap);
    for (auto _ : state) {
        if (!editor.loadShown(fullMap))
            state.SkipWithError("the map should load");
    }
    if (!editor.holdsFullMap())
        state.SkipWithError("the table should show the whole map");
}
BENCHMARK(loadFullMap)->Unit(benchmark::kMillisecond);

// The same load over a map of another grid: the map lays out its grid anew
// and the probe program writes its 3,000,004 lines, which bench_heightmap
// holds to its own goal; printed for the whole picture.
void loadFullMapOverAnotherGrid(benchmark::State &state)
{
    Editor editor(fullMap);
    for (auto _ : state) {
        state.PauseTiming();
        editor.widget.loadFile(smallMap);
        deliverPosted();
        state.ResumeTiming();
        if (!editor.loadShown(fullMap))
            state.SkipWithError("the map should load");
    }
    if (!editor.holdsFullMap())
        state.SkipWithError("the table should show the whole map");
}
BENCHMARK(loadFullMapOverAnotherGrid)->Unit(benchmark::kMillisecond);

void selectEveryPoint(benchmark::State &state)
{
    setGoal(state, 100000);
    Editor editor(fullMap);
    const SelectedPoints &selection = editor.host.map().selection();
    for (auto _ : state) {
        editor.table->selectAll();
        deliverPosted();
        editor.table->viewport()->repaint();
        state.PauseTiming();
        const bool all = selection.contains(0, 0) && selection.contains(points - 1, points - 1);
        editor.table->clearSelection();
        deliverPosted();
        state.ResumeTiming();
        if (!all)
            state.SkipWithError("the map should hold every point as selected");
    }
}
BENCHMARK(selectEveryPoint)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    qInstallMessageHandler(dropMessages);
    QApplication application(argc, argv);
    const std::unique_ptr<MainSettings> settings(MainSettings::defaults());
    MainProviderInheritable::setMainSettings(settings.get());
    QTemporaryDir dir;
    fullMap = writeMap(dir, points);
    smallMap = writeMap(dir, 2);

    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
