#pragma once

#include "support/firmwarebackend.h"
#include "support/wiretrace.h"

#include <QByteArray>
#include <QJsonObject>
#include <QStringList>
#include <QTemporaryDir>

#include <memory>

class QProcess;

namespace support {

// The GRBL 1.1 firmware under its simulator, behind the station's framing:
// one bridge process per case (board_bridge.py with the simulator it
// starts), on 127.0.0.1. The bridge and its simulator end with this object,
// also when a case fails; the simulator runs on a core of its own where the
// process may use three or more.
class SimulatorBridge : public FirmwareBackend
{
public:
    // Where the simulator and its bridge are; empty when this build has them
    // not (the shared tools or python3 missing), with the reason.
    static QString unavailableReason();

    // The bridge's options besides --sim, --port and --trace: "--board",
    // "--preset", "$110=3000", "--inject", "1.5", "G0 X150" ...
    explicit SimulatorBridge(const QStringList &options);
    ~SimulatorBridge() override;

    // Starts the bridge and waits for its port; 0 when it did not come, with
    // the bridge's output in error().
    quint16 start() override;
    // Once the station has closed its link: waits for the bridge's end and
    // reads its trace and its figures. False when the bridge did not end.
    bool finish() override;

    const WireTrace &trace() const override { return m_trace; }
    bool hasInjected() const override;
    // The bridge's figures ("STATS"): lines, replies, final_status ...
    const QJsonObject &stats() const { return m_stats; }
    QString error() const override { return m_error; }

private:
    void stop();

    QStringList m_options;
    QTemporaryDir m_folder;
    std::unique_ptr<QProcess> m_process;
    QByteArray m_output;
    WireTrace m_trace;
    QJsonObject m_stats;
    QString m_error;
};

} // namespace support
