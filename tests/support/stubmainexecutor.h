#pragma once

#include "machine/imainexecutor.h"

#include <QList>
#include <QUuid>

namespace support {

// A main executor that runs nothing: suites set executing and paused
// themselves; it records the stops and the macro runs by uuid it is asked
// for and ignores every other request.
struct StubMainExecutor : IMainExecutor
{
    MainExecutorEvents signalsObject;
    bool executing = false;
    bool paused = false;
    QList<bool> stops;
    QList<QUuid> macroRuns;

    bool isMachineReady() const override { return false; }
    bool canToggleMacro() const override { return false; }
    void toggleMacro(int) override { }
    void runMacro(int) override { }
    void runMacro(const QString &) override { }
    void runMacro(const QUuid &id) override { macroRuns << id; }
    void stopMacro() override { }
    bool isMacroRunning() const override { return false; }
    bool canPause() const override { return executing; }
    bool isExecuting() const override { return executing; }
    bool isExecutingProgram() const override { return executing; }
    bool isPaused() const override { return paused; }
    void start(Executable * = nullptr) override { }
    void abort() override { }
    void stop(bool remember) override { stops << remember; }
    void pauseOrResume() override { }
    void startOrContinue() override { }
    void stopForExit(const std::function<void()> &stopped) override { stopped(); }
    MainExecutorEvents *events() override { return &signalsObject; }
};

} // namespace support
