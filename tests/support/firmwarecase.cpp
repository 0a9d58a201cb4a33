#include "firmwarecase.h"

#include "support/simulatorbridge.h"
#include "support/simulatorstall.h"

#include <QTest>

#include <QtDebug>

namespace support {

const QString FirmwareCase::missedSetUp = QStringLiteral("The case's set-up missed: ");

namespace {

int currentAttempt = 1;

// The other sender's line is meant for a controller whose reports the
// station no longer gets.
QString missedOrder(const WireTrace &trace)
{
    const auto noteStarts = [&trace](const QByteArray &start) {
        for (const WireTrace::Event &event : trace.events) {
            if (event.kind == WireTrace::Event::Note && event.text.startsWith(start))
                return event.at;
        }
        return -1.0;
    };
    const double mutedAt = noteStarts("- MUTE");
    const double injectedAt = noteStarts("- INJECT");
    if (mutedAt < 0 || injectedAt < 0 || injectedAt >= mutedAt)
        return QString();
    return QStringLiteral("the other sender's line came at %1 s, before the silence at %2 s")
        .arg(injectedAt, 0, 'f', 3)
        .arg(mutedAt, 0, 'f', 3);
}

} // namespace

int FirmwareCase::attempt() { return currentAttempt; }

void FirmwareCase::addBackendColumn() { QTest::addColumn<FirmwareBackend::Kind>("backend"); }

void FirmwareCase::addBackendRows(const char *name, const std::function<void(QTestData &row)> &fill)
{
    for (const auto &[backend, backendName] :
        { std::pair { FirmwareBackend::Kind::Simulator, "firmware" },
            std::pair { FirmwareBackend::Kind::Fake, "fake" } }) {
        QTestData &row = QTest::addRow("%s, %s", name, backendName);
        row << backend;
        fill(row);
    }
}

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

QString FirmwareCase::run(FirmwareBackend::Kind backend, StationRig &rig, bool board,
    const QStringList &options, const Act &act, WireTrace *trace)
{
    // Where the machine stands a while after the station left, too: a
    // machine left moving shows it.
    QStringList all
        = options + QStringList { QStringLiteral("--final-again"), QStringLiteral("1") };
    if (board)
        all << QStringLiteral("--board") << QStringLiteral("--stop-byte");
    for (int attempt = 1;; ++attempt) {
        currentAttempt = attempt;
        const std::unique_ptr<FirmwareBackend> machine = FirmwareBackend::make(backend, all);
        const quint16 port = machine->start();
        if (port == 0)
            return machine->error();
        QString problem = rig.open(port, board)
            ? act(rig, *machine)
            : QStringLiteral("the station's link did not come up");
        rig.closeLink();
        if (!machine->finish())
            return machine->error();
        *trace = machine->trace();
        QString missed = simulatorStall(*trace) + missedOrder(*trace);
        if (problem.startsWith(missedSetUp))
            missed += std::exchange(problem, QString());
        if (missed.isEmpty()) {
            if (!problem.isEmpty())
                qWarning().noquote() << "The wire:\n" + trace->summary();
            return problem;
        }
        qWarning().noquote() << missed;
        if (attempt == 2)
            return QStringLiteral("twice: ") + missed;
    }
}

} // namespace support
