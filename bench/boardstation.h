#pragma once

// A controller streaming to the fake controller on its own thread, which
// answers as a board: the controller's session is open (the reset, the
// framed identification, a report at rest, the settings read) before a run
// starts, as it is before an operator's. A run's figures count only when all
// its lines were answered "ok" (StreamCheck).
#include "controller/controller.h"
#include "controller/executors/controllerexecutioncontext.h"
#include "peerthread.h"
#include "streamcheck.h"
#include "support/sessionstart.h"
#include "util/executable.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>

#include <benchmark/benchmark.h>

#include <functional>

struct BoardStation
{
    PeerThread peer;
    controller::Controller controller;
    bool open = false;

    explicit BoardStation(bool noticesRunningLines = false)
    {
        peer.answerAsBoard(support::BoardScript(), noticesRunningLines);
        support::SessionStart start(&controller);
        controller.setTcpConnection(QStringLiteral("127.0.0.1"), peer.port);
        if (!start.wait())
            return;
        QElapsedTimer settling;
        settling.start();
        while (controller.isReadingConfig() && settling.elapsed() < StreamCheck::stallMs)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 100);
        open = !controller.isReadingConfig();
    }

    // Runs the step to its end and reports wall and CPU time per line; the
    // run fails instead where the session did not open, a line was refused
    // or answered otherwise (the step's error), the stream stalled (progress,
    // the lines fed or done, stood still) or lineCount lines did not all run
    // (ranAll, asked at the end).
    void run(benchmark::State &state, Executable *step, int lineCount,
        const std::function<qint64()> &progress, const std::function<bool()> &ranAll,
        const std::function<void()> &afterStart = {})
    {
        StreamCheck check(controller.sendQueue.object());
        if (!open) {
            check.fail(QStringLiteral("no session with the fake board"));
            check.judge(state);
            return;
        }
        QEventLoop loop;
        QObject::connect(step->signals(), &ExecutableSignals::errorOccurred, &loop,
            [&check](const error::Error &error) {
                check.fail(QStringLiteral("the run failed: ") + error.message());
            });
        QObject::connect(step->signals(), &ExecutableSignals::done, &loop, &QEventLoop::quit);
        QElapsedTimer wall;
        wall.start();
        const double cpuStart = threadCpuSeconds();
        step->start(new ControllerExecutionContext(&controller));
        if (afterStart)
            afterStart();
        check.exec(loop, progress);
        const double cpu = threadCpuSeconds() - cpuStart;
        const double seconds = double(wall.nsecsElapsed()) * 1e-9;
        if (!ranAll())
            check.fail(QStringLiteral("not all %1 lines ran").arg(lineCount));
        if (!check.judge(state))
            return;
        state.SetIterationTime(seconds);
        state.counters["lines_per_s"] = lineCount / seconds;
        state.counters["cpu_us_per_line"] = cpu * 1e6 / lineCount;
    }
};
