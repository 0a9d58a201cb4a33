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
#include <QEvent>
#include <QEventLoop>
#include <QTimer>
#include <QWidget>

#include <benchmark/benchmark.h>

#include <functional>
#include <memory>

namespace applicationbench {

// Takes a leading "--shot FILE" off the arguments: the file a benchmark
// saves the screen to; empty when not asked for.
inline QString takeShotArgument(int &argc, char **&argv)
{
    if (argc <= 2 || qstrcmp(argv[1], "--shot") != 0)
        return {};
    const QString shot = QString::fromLocal8Bit(argv[2]);
    argv[2] = argv[0];
    argv += 2;
    argc -= 2;
    return shot;
}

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

// The whole application on temporary folders, under the display the
// environment names, once its main view is there.
struct StartedApplication
{
    explicit StartedApplication(char **argv)
        : application(std::make_unique<Application>(argc, argv))
    {
        while (
            isStarted() && (!application->mainWindow() || !application->mainWindow()->mainView()))
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 100);
    }
    // False when it did not start: the program ends.
    bool isStarted() const { return application && application->isStarted(); }

    support::TemporaryApplicationDirectory folder;
    support::TemporaryDataLocation data;
    int argc = 1;
    std::unique_ptr<Application> application;
};

// Points the station at a fake controller listening on this loopback port
// and waits for the session; then lets what the session start sends go out,
// sleeping in the event loop. False without a session in 20 s.
inline bool connectSession(quint16 port)
{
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

// As connectSession, without the main window's periodic parser-state reads.
inline bool startSession(quint16 port)
{
    support::stopParserStateReads();
    return connectSession(port);
}

// The 3D view's GL surface in the main view, of either kind; null without.
inline QWidget *glSurface(QWidget *view)
{
    for (QWidget *child : view->findChildren<QWidget *>()) {
        if (child->inherits("QGLWidget") || child->inherits("QOpenGLWidget"))
            return child;
    }
    return nullptr;
}

// Counts the paints of the widget it filters.
class PaintCounter : public QObject
{
public:
    int paints = 0;

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::Paint)
            ++paints;
        return false;
    }
};

} // namespace applicationbench
