#include "firmwarecase.h"

#include "support/simulatorstall.h"

#include <QtDebug>

namespace support {

std::unique_ptr<StationRig> FirmwareCase::startStation(QString *missing)
{
    const QString reason = SimulatorBridge::unavailableReason();
    if (!reason.isEmpty()) {
        *missing = QStringLiteral("No firmware suite: ") + reason;
        return nullptr;
    }
    auto rig = std::make_unique<StationRig>();
    return rig->start() ? std::move(rig) : nullptr;
}

QString FirmwareCase::run(
    StationRig &rig, bool board, const QStringList &options, const Act &act, WireTrace *trace)
{
    // Where the machine stands a while after the station left, too: a
    // machine left moving shows it.
    QStringList all
        = options + QStringList { QStringLiteral("--final-again"), QStringLiteral("2") };
    if (board)
        all << QStringLiteral("--board") << QStringLiteral("--stop-byte");
    for (int attempt = 1;; ++attempt) {
        SimulatorBridge bridge(all);
        const quint16 port = bridge.start();
        if (port == 0)
            return bridge.error();
        QString problem = rig.open(port, board)
            ? act(rig)
            : QStringLiteral("the station's link did not come up");
        rig.closeLink();
        if (!bridge.finish())
            return bridge.error();
        *trace = bridge.trace();
        const QString stall = simulatorStall(*trace);
        if (stall.isEmpty()) {
            if (!problem.isEmpty())
                qWarning().noquote() << "The wire:\n" + trace->summary();
            return problem;
        }
        qWarning().noquote() << stall;
        if (attempt == 2)
            return QStringLiteral("twice: ") + stall;
    }
}

} // namespace support
