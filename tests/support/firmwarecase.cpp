#include "firmwarecase.h"

#include "support/simulatorbridge.h"
#include "support/simulatorstall.h"

#include <QTest>

#include <QtDebug>

namespace support {

const QString FirmwareCase::missedSetUp = QStringLiteral("The case's set-up missed: ");

namespace {

int currentAttempt = 1;

// The other sender's last line is meant for a controller whose reports the
// station no longer gets (one before it may set the machine up).
QString missedOrder(const WireTrace &trace)
{
    const auto noteStarts = [&trace](const QByteArray &start, bool last) {
        double at = -1.0;
        for (const WireTrace::Event &event : trace.events) {
            if (event.kind != WireTrace::Event::Note || !event.text.startsWith(start))
                continue;
            at = event.at;
            if (!last)
                break;
        }
        return at;
    };
    const double mutedAt = noteStarts("- MUTE", false);
    const double injectedAt = noteStarts("- INJECT", true);
    if (mutedAt < 0 || injectedAt < 0 || injectedAt >= mutedAt)
        return QString();
    return QStringLiteral("the other sender's line came at %1 s, before the silence at %2 s")
        .arg(injectedAt, 0, 'f', 3)
        .arg(mutedAt, 0, 'f', 3);
}

} // namespace

int FirmwareCase::attempt() { return currentAttempt; }

bool FirmwareCase::runsBackend(FirmwareBackend::Kind backend)
{
    const QByteArray only = qgetenv("CNC_FIRMWARE_BACKEND");
    if (only.isEmpty())
        return true;
    return only == (backend == FirmwareBackend::Kind::Simulator ? "firmware" : "fake");
}

void FirmwareCase::addBackendColumn() { QTest::addColumn<FirmwareBackend::Kind>("backend"); }

void FirmwareCase::addBackendRows(const char *name, const std::function<void(QTestData &row)> &fill)
{
    for (const auto &[backend, backendName] :
        { std::pair { FirmwareBackend::Kind::Simulator, "firmware" },
            std::pair { FirmwareBackend::Kind::Fake, "fake" } }) {
        if (!runsBackend(backend))
            continue;
        QTestData &row = QTest::addRow("%s, %s", name, backendName);
        row << backend;
        fill(row);
    }
}

std::unique_ptr<StationRig> FirmwareCase::startStation(QString *missing)
{
    const QString reason = runsBackend(FirmwareBackend::Kind::Simulator)
        ? SimulatorBridge::unavailableReason()
        : QString();
    if (!reason.isEmpty()) {
        *missing = reason;
        return nullptr;
    }
    auto rig = std::make_unique<StationRig>();
    return rig->start() ? std::move(rig) : nullptr;
}

QString FirmwareCase::run(FirmwareBackend::Kind backend, StationRig &rig, bool board,
    const QStringList &options, const Act &act, const Judge &judge, WireTrace *trace)
{
    return run(
        [backend](int, const QStringList &all) { return FirmwareBackend::make(backend, all); }, rig,
        board, options, act, judge, trace);
}

QString FirmwareCase::run(const Maker &maker, StationRig &rig, bool board,
    const QStringList &options, const Act &act, const Judge &judge, WireTrace *trace)
{
    QStringList all = options;
    if (board)
        all << QStringLiteral("--board") << QStringLiteral("--stop-byte");
    for (int attempt = 1;; ++attempt) {
        currentAttempt = attempt;
        const std::unique_ptr<FirmwareBackend> machine = maker(attempt, all);
        const quint16 port = machine->start();
        if (port == 0)
            return machine->error();
        QString problem = rig.open(port, board)
            ? act(rig, *machine)
            : QStringLiteral("the station's link did not come up");
        // Nothing may be left planned on a controller the station could see,
        // or could have seen had it kept asking: another sender's cycle start
        // would run it. (The simulated board ignores the board's stop byte,
        // which drops the plan.)
        rig.closeLink();
        const bool withheld = options.contains(QStringLiteral("--mute-status-after"));
        if (!machine->finish(!board && (rig.sawReportsWhenLeaving() || !withheld))) {
            return problem.isEmpty() ? machine->error()
                                     : problem + QStringLiteral(" (") + machine->error() + ')';
        }
        *trace = machine->trace();
        // A set-up that missed its order voids the case's premise (the
        // station saw what it was not to see), and with it the verdict; a
        // stall voids nothing the station did.
        const QString order = missedOrder(*trace);
        QString missed = simulatorStall(*trace) + order;
        if (problem.startsWith(missedSetUp))
            missed += std::exchange(problem, QString());
        else if (problem.isEmpty() && order.isEmpty())
            problem = judge(*trace);
        if (!problem.isEmpty()) {
            qWarning().noquote() << "The wire:\n" + trace->summary();
            if (!missed.isEmpty())
                problem
                    += QStringLiteral(" (in an attempt where also ") + missed + QLatin1Char(')');
            return problem;
        }
        if (missed.isEmpty())
            return QString();
        qWarning().noquote() << missed;
        if (attempt == 2)
            return QStringLiteral("twice: ") + missed;
    }
}

} // namespace support
