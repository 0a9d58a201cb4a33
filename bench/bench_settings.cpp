// The settings are loaded once at start and saved whenever the settings
// dialog closes or a dialog stores its values: both run on the GUI thread.
// The file holds every key and ten window geometries. Each figure prints its
// goal beside the time as the counter goal_us.
#include "settings/mainsettings.h"
#include "util/applicationdirectory.h"

#include <QCoreApplication>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <memory>

namespace {

void setGoal(benchmark::State &state, double microseconds)
{
    state.counters["goal_us"] = benchmark::Counter(microseconds);
}

// Every key with a value of its own kind, and ten geometry blocks as large
// as QWidget::saveGeometry makes them.
void writeFullFile()
{
    std::unique_ptr<MainSettings> settings(MainSettings::defaults());
    QMap<QString, QByteArray> geometries;
    for (int i = 0; i < 10; ++i)
        geometries.insert(QStringLiteral("frmDialog%1").arg(i), QByteArray(66, char(i)));
    settings->WindowGeometry.setValue(geometries);
    settings->recentFileList.setValue({ QStringLiteral("/home/op/jobs/part 1.nc"),
        QStringLiteral("/home/op/jobs/part;2.nc"), QStringLiteral("/home/op/jobs/part,3.nc") });
    settings->probeMacro.setValue(
        QStringLiteral("var z = $.state.mpos_z;\n$.send(\"G38.2Z-50F150\");"));
    // Load binds the keys; the defaults instance has none.
    settings->load();
    settings->save();
}

void createFromFullFile(benchmark::State &state)
{
    setGoal(state, 5000);
    for (auto _ : state) {
        std::unique_ptr<MainSettings> settings(MainSettings::create());
        benchmark::DoNotOptimize(settings.get());
    }
}
BENCHMARK(createFromFullFile)->Unit(benchmark::kMicrosecond);

void saveFullSettings(benchmark::State &state)
{
    setGoal(state, 50000);
    std::unique_ptr<MainSettings> settings(MainSettings::create());
    for (auto _ : state)
        settings->save();
}
BENCHMARK(saveFullSettings)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QTemporaryDir folder;
    setApplicationDirectory(folder.path());
    writeFullFile();

    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
