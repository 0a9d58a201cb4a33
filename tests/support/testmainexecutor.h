#pragma once

#include "machine/imainexecutor.h"

#include <QList>
#include <QUuid>

namespace support {

// A main executor whose run and hold the test sets; it records what it is
// asked to stop and run. Include it only where the machine library is linked.
class TestMainExecutor : public IMainExecutor
{
public:
    MainExecutorEvents *events() override { return &m_events; }
    bool isExecuting() const override { return executing; }
    bool isExecutingProgram() const override { return executing; }
    bool isProgramOnHold() const override { return programOnHold; }
    void stop(bool remember) override { stops << remember; }
    void runMacro(const QUuid &id) override { macroRuns << id; }

    bool executing = false;
    bool programOnHold = false;
    QList<bool> stops;
    QList<QUuid> macroRuns;

private:
    MainExecutorEvents m_events;
};

} // namespace support
