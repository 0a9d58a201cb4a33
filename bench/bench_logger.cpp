// What a component pays for one log line on its own thread: the logger's
// message handler must stay cheap enough to log every streamed command. The
// log thread runs meanwhile, filtering, batching and writing to files in a
// temporary data folder.
#include "logger/logger.h"

#include <QCoreApplication>
#include <QDebug>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

namespace {

void ignoreMessage(QtMsgType, const QMessageLogContext &, const QString &) { }

// What Qt itself costs for the same line, without the logger: the rest is
// the logger's share.
void qtAloneInfo(benchmark::State &state)
{
    const QtMessageHandler logger = qInstallMessageHandler(ignoreMessage);
    int line = 0;
    for (auto _ : state)
        qInfo() << "[queue] sent line" << ++line;
    qInstallMessageHandler(logger);
}
BENCHMARK(qtAloneInfo);

// Debug is below the default severity, so the log thread drops it.
void filteredOutDebug(benchmark::State &state)
{
    int line = 0;
    for (auto _ : state)
        qDebug() << "[queue] sent line" << ++line;
}
BENCHMARK(filteredOutDebug);

void loggedInfo(benchmark::State &state)
{
    int line = 0;
    for (auto _ : state)
        qInfo() << "[queue] sent line" << ++line;
}
BENCHMARK(loggedInfo);

} // namespace

int main(int argc, char **argv)
{
    QTemporaryDir data;
    qputenv("XDG_DATA_HOME", QFile::encodeName(data.path()));
    QCoreApplication app(argc, argv);
    logger::Logger *logger = logger::Logger::instance(&app);
    logger->start();

    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
