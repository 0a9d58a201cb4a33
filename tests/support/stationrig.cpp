#include "stationrig.h"

#include "controller/connection/connection.h"
#include "controller/controller.h"
#include "controller/sendqueue.h"
#include "controller/status/cncstatus.h"
#include "machine/aapplication.h"
#include "machine/jogcontroller.h"
#include "services/control/controlfunctions.h"
#include "support/fakemachine.h"
#include "support/sessionstart.h"
#include "support/waitbound.h"
#include "tasks/gcodeexecutor.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <QtDebug>

namespace support {

namespace {

// The exit's stop waits for braking from the top rate, at a third of real
// time on busy cores; this only ends a wait for a stop that broke.
constexpr int stopBoundMs = 300000;

} // namespace

StationRig::StationRig()
{
    MainProviderInheritable::setMainSettings(&m_settings);
    m_application = std::make_unique<AApplication>(QCoreApplication::instance());
}

StationRig::~StationRig()
{
    closeLink();
    m_controlFunctions.reset();
    m_jog.reset();
    m_executor.reset();
    m_application.reset();
    MainProviderInheritable::setMainSettings(nullptr);
}

bool StationRig::start()
{
    if (!QTest::qWaitFor([this] { return controller() != nullptr; }, waitBoundMs))
        return false;
    // Programs run as the application runs them: through the executor that
    // holds a job at a line refused while the reports are silent.
    GCodeExecutor::installForGCodePrograms();
    m_executor = std::make_unique<MainExecutor>(nullptr, nullptr);
    m_jog = std::make_unique<JogController>(controller(), m_executor.get());
    m_controlFunctions = std::make_unique<ControlFunctions>(m_jog.get(), nullptr);
    m_executor->initServices(m_controlFunctions.get(), &m_scriptVars);
    m_executor->initChild(m_controlFunctions.get());
    QObject::connect(status(), &controller::CncStatus::reported, m_executor.get(),
        [this] { m_lastReport.start(); });
    QObject::connect(controller()->connection.object(), &controller::connection::Connection::opened,
        m_executor.get(), [this] { m_opened.start(); });
    return true;
}

controller::Controller *StationRig::controller() const { return m_application->controller(); }

controller::CncStatus *StationRig::status() const { return controller()->status.object(); }

controller::SendQueue *StationRig::queue() const
{
    return dynamic_cast<controller::SendQueue *>(controller()->sendQueue.object());
}

bool StationRig::open(quint16 port, bool board)
{
    // The station's identification as it is shipped: its queries' times
    // and attempts are the controller's own.
    controller::Controller *cnc = controller();
    m_reportsWhenLeaving = false;
    m_opened.start();
    return openLink(cnc, port, board)
        && QTest::qWaitFor(
            [this] { return status()->isValid() && status()->isIdle(); }, waitBoundMs);
}

bool StationRig::reopen(bool board, bool remake)
{
    controller::Controller *cnc = controller();
    SessionStart start(cnc);
    QSignalSpy refused(cnc, &controller::Controller::identificationFailed);
    if (remake)
        cnc->connection->recreate();
    const bool started
        = board ? start.wait() : refused.wait(SessionStart::boundMs) || !refused.isEmpty();
    // A reset that cut a motion leaves the controller in its alarm: the
    // case's verdict tells.
    return started && QTest::qWaitFor([this] { return status()->isValid(); }, waitBoundMs);
}

void StationRig::runUntil(double secondsSinceOpen)
{
    const qint64 left = qint64(secondsSinceOpen * 1000) - m_opened.elapsed();
    if (left <= 0)
        return;
    QEventLoop loop;
    QTimer::singleShot(int(left), &loop, &QEventLoop::quit);
    loop.exec();
}

QString StationRig::leave()
{
    bool stopped = false;
    m_executor->stopForExit([&stopped] { stopped = true; });
    const bool ended = QTest::qWaitFor([&stopped] { return stopped; }, stopBoundMs);
    closeLink();
    return ended ? QString() : QStringLiteral("the exit's stop did not end");
}

void StationRig::closeLink()
{
    controller::connection::Connection *link
        = m_application && controller() ? controller()->connection.object() : nullptr;
    if (!link || !link->isOpen())
        return;
    m_reportsWhenLeaving = status()->isValid() && !status()->isSilent();
    // The close drains what was written first, on later turns of the loop.
    QSignalSpy closed(link, &controller::connection::Connection::closed);
    link->close();
    if (closed.isEmpty() && !closed.wait(waitBoundMs))
        qWarning() << "The link to the controller did not close";
}

} // namespace support
