#include "simulatorbridge.h"

#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QTest>
#include <QtDebug>

#include <csignal>
#include <sys/prctl.h>
#include <unistd.h>

namespace support {

namespace {

// Seconds the bridge lives at most, whatever becomes of the suite: far past
// any case.
constexpr int bridgeLifeSeconds = 1200;
// A bridge's start (the simulator's banner and presets), and the station's
// leaving it, take seconds on busy cores; these only end a wait for a
// bridge that broke.
constexpr int bridgeStartBoundMs = 120000;
constexpr int bridgeEndBoundMs = 180000;
// How often the machine is asked where it stands once the station left.
constexpr int settlePollMs = 500;

// The stations the case's options have the bridge take.
int stationsOf(const QStringList &options)
{
    const int at = options.indexOf(QStringLiteral("--serve-again"));
    return 1 + (at >= 0 ? options.value(at + 1).toInt() : 0);
}

// A process group of its own, so that the bridge and the simulator it
// starts end together, and killed with this process should that end first.
class BridgeProcess : public QProcess
{
protected:
    void setupChildProcess() override
    {
        setsid();
        prctl(PR_SET_PDEATHSIG, SIGKILL);
    }
};

} // namespace

QString SimulatorBridge::unavailableReason()
{
    if (!toolsFound())
        return QStringLiteral("the GRBL simulator's tools (../shared/tools/grbl-sim) were not "
                              "found when this build was made");
    const QString simulator = QStringLiteral(CNC_GRBL_SIM);
    if (simulator.isEmpty())
        return QStringLiteral("python3 or the tools' build.sh was not found when this build was "
                              "made");
    if (!QFileInfo::exists(simulator))
        return QStringLiteral("the GRBL simulator was not built: ") + simulator;
    return QString();
}

bool SimulatorBridge::toolsFound() { return !QStringLiteral(CNC_GRBL_SIM_TOOLS).isEmpty(); }

SimulatorBridge::SimulatorBridge(const QStringList &options)
    : m_options(options)
    , m_stations(stationsOf(options))
{
    // One station more than the case's, which never comes: the bridge stays
    // with its simulator once the last station left, and answers the
    // reports asked for then.
    if (const int at = m_options.indexOf(QStringLiteral("--serve-again")); at >= 0)
        m_options.erase(m_options.begin() + at, m_options.begin() + at + 2);
    m_options << QStringLiteral("--serve-again") << QString::number(m_stations);
}

SimulatorBridge::~SimulatorBridge() { stop(); }

quint16 SimulatorBridge::start()
{
    m_process = std::make_unique<BridgeProcess>();
    m_process->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    m_process->start(QStringLiteral(CNC_PYTHON3),
        QStringList { QStringLiteral(CNC_GRBL_BRIDGE), QStringLiteral("--sim"),
            QStringLiteral(CNC_GRBL_SIM), QStringLiteral("--port"), QStringLiteral("0"),
            QStringLiteral("--timeout"), QString::number(bridgeLifeSeconds),
            QStringLiteral("--trace"), m_folder.filePath(QStringLiteral("wire.trace")),
            QStringLiteral("--control"), m_folder.filePath(QStringLiteral("control")) }
            + m_options);
    static const QRegularExpression listening(QStringLiteral("^LISTENING (\\d+)$"));
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < bridgeStartBoundMs) {
        if (m_process->canReadLine() || m_process->waitForReadyRead(1000)) {
            while (m_process->canReadLine()) {
                const QByteArray line = m_process->readLine().trimmed();
                m_output += line + '\n';
                const QRegularExpressionMatch match = listening.match(QString::fromLatin1(line));
                if (match.hasMatch())
                    return quint16(match.captured(1).toUInt());
            }
        }
        if (m_process->state() == QProcess::NotRunning)
            break;
    }
    m_error = QStringLiteral("the bridge gave no port: ") + QString::fromLatin1(m_output)
        + m_process->errorString();
    return 0;
}

bool SimulatorBridge::finish(bool cycleStart)
{
    // In the event loop: the station's end of the link may still be closing.
    const auto leavings = [this] {
        int count = 0;
        for (const WireTrace::Event &event : traceSoFar().events)
            count += event.kind == WireTrace::Event::Note && event.text.startsWith("- EOF");
        return count;
    };
    if (!m_process
        || !QTest::qWaitFor([&] { return leavings() >= m_stations; }, bridgeEndBoundMs)) {
        m_error = QStringLiteral("the bridge did not see the station leave");
        return false;
    }
    settle(QByteArray());
    if (cycleStart) {
        control("RAW 0x7e");
        settle("- RAW 0x7e");
    }
    stop();
    m_trace = WireTrace::read(m_folder.filePath(QStringLiteral("wire.trace")));
    return true;
}

void SimulatorBridge::settle(const QByteArray &after)
{
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < settleBoundMs && m_process->state() != QProcess::NotRunning) {
        control("RAW 0x3f");
        QTest::qWait(settlePollMs);
        if (traceSoFar().standsAtTheEnd(after))
            return;
    }
}

WireTrace SimulatorBridge::traceSoFar() const
{
    return WireTrace::read(m_folder.filePath(QStringLiteral("wire.trace")));
}

bool SimulatorBridge::hasInjected() const
{
    QFile trace(m_folder.filePath(QStringLiteral("wire.trace")));
    return trace.open(QIODevice::ReadOnly) && trace.readAll().contains(" - INJECT ");
}

void SimulatorBridge::control(const QByteArray &action)
{
    QFile file(m_folder.filePath(QStringLiteral("control")));
    if (!file.open(QIODevice::Append) || file.write(action + '\n') != action.size() + 1)
        qWarning() << "The bridge's control file took no" << action;
}

void SimulatorBridge::stop()
{
    if (!m_process || m_process->state() == QProcess::NotRunning)
        return;
    // The bridge ends its simulator on SIGTERM; the group's kill is for a
    // bridge that hangs.
    const pid_t group = pid_t(m_process->processId());
    ::kill(-group, SIGTERM);
    if (!m_process->waitForFinished(10000)) {
        ::kill(-group, SIGKILL);
        m_process->waitForFinished(10000);
    }
}

} // namespace support
