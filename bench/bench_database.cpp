// Opening the machine database, which every start of the station does: an
// up-to-date file only has its tables listed and its nine upgrade columns
// checked, each statement reopening the file. The goal is under 20 ms.
#include "settings/database/settingsbase.h"
#include "util/applicationdirectory.h"

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <memory>

namespace {

const QString fileName = QStringLiteral("config.db");
const QString connectionName = QStringLiteral("main");

void openUpToDate(benchmark::State &state)
{
    QTemporaryDir dir;
    setApplicationDirectory(dir.path());
    delete SettingsBase::open(fileName, connectionName, true);
    for (auto _ : state) {
        std::unique_ptr<SettingsBase> db(SettingsBase::open(fileName, connectionName, true));
        if (!db)
            state.SkipWithError("the database did not open");
    }
    setApplicationDirectory(QString());
}
BENCHMARK(openUpToDate)->Unit(benchmark::kMillisecond);

// The first start: the template written, eleven tables created and filled.
void firstStart(benchmark::State &state)
{
    QTemporaryDir dir;
    setApplicationDirectory(dir.path());
    for (auto _ : state) {
        std::unique_ptr<SettingsBase> db(SettingsBase::open(fileName, connectionName, true));
        state.PauseTiming();
        db.reset();
        QFile::remove(dir.filePath(fileName));
        state.ResumeTiming();
    }
    setApplicationDirectory(QString());
}
BENCHMARK(firstStart)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
