#pragma once

#include "support/firmwarebackend.h"
#include "support/wiretrace.h"

#include <QByteArray>
#include <QStringList>
#include <QTemporaryDir>

#include <memory>

class QProcess;

namespace support {

// The GRBL 1.1 firmware under its simulator, behind the station's framing:
// one bridge process per case (board_bridge.py with the simulator it
// starts), on 127.0.0.1. The bridge and its simulator end with this object,
// also when a case fails. The simulator is not pinned to a core: the
// firmware suites run side by side, and simulators pinned to one core
// starved each other a hundredfold.
class SimulatorBridge : public FirmwareBackend
{
public:
    // Why this build cannot run the simulator and its bridge (the shared
    // tools or python3 missing, the simulator not built); empty when it can.
    static QString unavailableReason();
    // The shared tools' folder was there when this build was made: the
    // firmware suites are meant to run, and a simulator missing is a fault.
    static bool toolsFound();

    // The bridge's options besides --sim, --port and --trace: "--board",
    // "--preset", "$110=3000", "--inject", "1.5", "G0 X150" ...
    explicit SimulatorBridge(const QStringList &options);
    ~SimulatorBridge() override;

    // Starts the bridge and waits for its port; 0 when it did not come, with
    // the bridge's output in error().
    quint16 start() override;
    bool finish(bool cycleStart) override;

    const WireTrace &trace() const override { return m_trace; }
    WireTrace traceSoFar() const override;
    bool hasInjected() const override;
    // Appended to the bridge's control file, which it reads every 5 ms.
    void control(const QByteArray &action) override;
    QString error() const override { return m_error; }

private:
    void stop();
    // Asks where the machine stands until it stands (standsAtTheEnd) or
    // settleBoundMs ran out.
    void settle(const QByteArray &after);

    QStringList m_options;
    // The stations the case has the bridge take.
    int m_stations;
    QTemporaryDir m_folder;
    std::unique_ptr<QProcess> m_process;
    QByteArray m_output;
    WireTrace m_trace;
    QString m_error;
};

} // namespace support
