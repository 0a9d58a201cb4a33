#pragma once

#include "app/application.h"
#include "app/managers.h"
#include "controller/controller.h"
#include "controller/controllersession.h"
#include "settings/mainsettings.h"
#include "support/speedsync.h"
#include "support/tempapplicationdirectory.h"
#include "support/tempdatalocation.h"
#include "ui/mainwindow/frmmain.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>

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

// Points the station at a fake controller listening on this loopback port,
// without periodic parser-state reads, and waits for the session; then lets what the session start
// sends go out, sleeping in the event loop. False without a session in 20 s.
inline bool startSession(quint16 port)
{
    support::stopParserStateReads();
    controller::Controller *cnc = Managers::controller();
    bool session = false;
    QObject::connect(cnc, &controller::Controller::newSession, cnc, [&session] { session = true; });
    MainSettings *settings = Managers::mainSettings();
    settings->tcpIP.setValue(QStringLiteral("127.0.0.1"));
    settings->tcpPort.setValue(port);
    settings->connProtocol.setValue(MainSettings::TCP);
    QElapsedTimer waited;
    waited.start();
    while (!session && waited.elapsed() < 20000)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 100);
    if (session) {
        QEventLoop settle;
        QTimer::singleShot(2000, &settle, &QEventLoop::quit);
        settle.exec();
    }
    return session;
}

} // namespace applicationbench
