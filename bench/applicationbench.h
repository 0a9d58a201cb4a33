#pragma once

#include "app/application.h"
#include "support/tempapplicationdirectory.h"
#include "support/tempdatalocation.h"
#include "ui/mainwindow/frmmain.h"

#include <QCoreApplication>

#include <benchmark/benchmark.h>

#include <functional>
#include <memory>

namespace applicationbench {

inline void dropMessages(QtMsgType, const QMessageLogContext &, const QString &) { }

// Runs the benchmarks inside the whole application, started offscreen on
// temporary folders, once its main view is there and the start's posted work
// is done. setUp runs before the benchmarks; false ends with 1.
inline int run(int argc, char **argv, const std::function<bool()> &setUp = {})
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    qputenv("QT_QUICK_BACKEND", "software");
    support::TemporaryApplicationDirectory folder;
    support::TemporaryDataLocation data;
    auto application = std::make_unique<Application>(argc, argv);
    if (!application->isStarted())
        return 1;
    while (!application->mainWindow() || !application->mainWindow()->mainView())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 100);
    for (int i = 0; i < 20; ++i)
        QCoreApplication::processEvents();
    if (setUp && !setUp())
        return 1;
    qInstallMessageHandler(dropMessages);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    return 0;
}

} // namespace applicationbench
