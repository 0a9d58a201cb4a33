#include "simulatorbridge.h"

#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QProcess>
#include <QRegularExpression>
#include <QTest>

#include <csignal>
#include <sched.h>
#include <sys/prctl.h>
#include <unistd.h>

namespace support {

namespace {

// Seconds the bridge lives at most, whatever becomes of the suite: far past
// any case.
constexpr int bridgeLifeSeconds = 1200;
// A bridge's start (the simulator's banner and presets), and its end once
// the station left (two final reports, each within two seconds of the
// simulator's time), take seconds on busy cores; these only end a wait for
// a bridge that broke.
constexpr int bridgeStartBoundMs = 120000;
constexpr int bridgeEndBoundMs = 180000;

// The last processor this process may use, for the simulator, when it may
// use three or more; the station keeps the others. -1 otherwise.
int simulatorCore()
{
    static const int core = [] {
        cpu_set_t allowed;
        CPU_ZERO(&allowed);
        if (sched_getaffinity(0, sizeof allowed, &allowed) != 0 || CPU_COUNT(&allowed) < 3)
            return -1;
        int last = -1;
        for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu) {
            if (CPU_ISSET(cpu, &allowed))
                last = cpu;
        }
        CPU_CLR(last, &allowed);
        sched_setaffinity(0, sizeof allowed, &allowed);
        return last;
    }();
    return core;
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
        if (m_core >= 0) {
            cpu_set_t one;
            CPU_ZERO(&one);
            CPU_SET(m_core, &one);
            sched_setaffinity(0, sizeof one, &one);
        }
    }

private:
    const int m_core = simulatorCore();
};

} // namespace

QString SimulatorBridge::unavailableReason()
{
    const QString simulator = QStringLiteral(CNC_GRBL_SIM);
    if (simulator.isEmpty())
        return QStringLiteral("the GRBL simulator's tools (../shared/tools/grbl-sim) or python3 "
                              "were not found when this build was made");
    if (!QFileInfo::exists(simulator))
        return QStringLiteral("the GRBL simulator was not built: ") + simulator;
    return QString();
}

SimulatorBridge::SimulatorBridge(const QStringList &options)
    : m_options(options)
{ }

SimulatorBridge::~SimulatorBridge() { stop(); }

quint16 SimulatorBridge::start()
{
    m_process = std::make_unique<BridgeProcess>();
    m_process->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    m_process->start(QStringLiteral(CNC_PYTHON3),
        QStringList { QStringLiteral(CNC_GRBL_BRIDGE), QStringLiteral("--sim"),
            QStringLiteral(CNC_GRBL_SIM), QStringLiteral("--port"), QStringLiteral("0"),
            QStringLiteral("--timeout"), QString::number(bridgeLifeSeconds),
            QStringLiteral("--trace"), m_folder.filePath(QStringLiteral("wire.trace")) }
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

bool SimulatorBridge::finish()
{
    // In the event loop: the station's end of the link may still be closing.
    if (!m_process
        || !QTest::qWaitFor(
            [this] { return m_process->state() == QProcess::NotRunning; }, bridgeEndBoundMs)) {
        m_error = QStringLiteral("the bridge did not end after the station left");
        return false;
    }
    m_output += m_process->readAll();
    for (const QByteArray &line : m_output.split('\n')) {
        if (line.startsWith("STATS "))
            m_stats = QJsonDocument::fromJson(line.mid(6)).object();
    }
    m_trace = WireTrace::read(m_folder.filePath(QStringLiteral("wire.trace")));
    const QByteArray final = m_stats.value(QStringLiteral("final_status")).toString().toLatin1();
    if (!final.isEmpty())
        m_trace.finalStatus = final;
    return true;
}

bool SimulatorBridge::hasInjected() const
{
    QFile trace(m_folder.filePath(QStringLiteral("wire.trace")));
    return trace.open(QIODevice::ReadOnly) && trace.readAll().contains(" - INJECT ");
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
