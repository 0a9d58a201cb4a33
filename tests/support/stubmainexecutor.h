#pragma once

#include "machine/imainexecutor.h"

#include <QUuid>

namespace support {

// A main executor that runs nothing: suites that only need its state set
// executing and paused themselves; every request is ignored.
struct StubMainExecutor : IMainExecutor
{
    MainExecutorEvents signalsObject;
    bool executing = false;
    bool paused = false;

    bool isMachineReady() const override { return false; }
    bool canToggleMacro() const override { return false; }
    void toggleMacro(int) override { }
    void runMacro(int) override { }
    void runMacro(const QString &) override { }
    void runMacro(const QUuid &) override { }
    void stopMacro() override { }
    bool isMacroRunning() const override { return false; }
    bool canPause() const override { return executing; }
    bool isExecuting() const override { return executing; }
    bool isExecutingProgram() const override { return executing; }
    bool isPaused() const override { return paused; }
    void start(Executable * = nullptr) override { }
    void abort() override { }
    void stop(bool) override { }
    void pauseOrResume() override { }
    void startOrContinue() override { }
    MainExecutorEvents *events() override { return &signalsObject; }
};

} // namespace support
