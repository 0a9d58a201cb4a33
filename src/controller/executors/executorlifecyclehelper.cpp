#include "executorlifecyclehelper.h"

#include "controller/controller.h"
#include "controller/machineaccount.h"
#include "controller/status/cncstatus.h"
#include "controllerexecutioncontext.h"
#include "programexecutor.h"

#include <QDebug>
#include <QPointer>

#include <exception>

namespace {

// Whether the machine has done all it was sent: a fresh report shows it
// Idle, in Alarm or in Check, and nothing sent since a report showed what it
// does may still act. A closed link has no state left to wait for.
bool isDoneMoving(const controller::Controller &controller)
{
    const controller::MachineAccount account(&controller);
    return !account.isReported() || account.hasDoneAll();
}

} // namespace

ExecutorLifecycleHelper::ExecutorLifecycleHelper(const QSharedPointer<ProgramExecutor> &executor)
    : QObject(executor.data())
    , m_executor(executor)
{
    connect(executor->signals(), &ExecutableSignals::started, this,
        &ExecutorLifecycleHelper::onStarted);
}

ExecutorLifecycleHelper::~ExecutorLifecycleHelper()
{
    QObject::disconnect(m_statusConnection);
    for (const QMetaObject::Connection &connection : qAsConst(m_prolongConnections))
        QObject::disconnect(connection);
}

void ExecutorLifecycleHelper::onStarted()
{
    m_started = true;
    QObject::disconnect(m_statusConnection);
    m_startCondition = nullptr;
    m_startHold.reset();
    if (m_prolongPending) {
        m_prolongPending = false;
        prolongToInactivity();
    } else if (m_prolongCondition) {
        testProlong();
    }
}

void ExecutorLifecycleHelper::startWhenInactive(controller::Controller *controller)
{
    controller::CncStatus *status = controller ? controller->status.object() : nullptr;
    if (!status)
        return;
    QPointer<controller::CncStatus> watched(status);
    m_startCondition = [watched] { return watched && watched->isIdleAlarmOrCheck(); };
    QObject::disconnect(m_statusConnection);
    m_statusConnection = connect(
        status, &controller::CncStatus::statusChanged, this, &ExecutorLifecycleHelper::testStart);
    testStart();
}

void ExecutorLifecycleHelper::testStart()
{
    if (m_detached || m_started)
        return;
    if (!m_startHold)
        m_startHold = m_executor.toStrongRef();
    if (!m_startHold || !m_startCondition || !m_startCondition())
        return;
    try {
        m_startHold->start();
    } catch (const std::exception &e) {
        // Reached from a status signal: nothing may escape.
        qCritical() << "[ctrl]"
                    << "Executor not started:" << e.what();
    }
    QObject::disconnect(m_statusConnection);
    m_startCondition = nullptr;
    m_startHold.reset();
}

void ExecutorLifecycleHelper::prolongToInactivity()
{
    const QSharedPointer<ProgramExecutor> executor = m_executor.toStrongRef();
    const auto *context
        = executor ? qobject_cast<ControllerExecutionContext *>(executor->context()) : nullptr;
    controller::Controller *controller = context ? context->controller() : nullptr;
    controller::CncStatus *status = controller ? controller->status.object() : nullptr;
    if (!status) {
        m_prolongPending = true;
        return;
    }
    const QPointer<controller::Controller> watched(controller);
    m_prolongCondition = [watched] { return !watched || isDoneMoving(*watched); };
    for (const QMetaObject::Connection &connection : qAsConst(m_prolongConnections))
        QObject::disconnect(connection);
    const auto test = [this] { testProlong(); };
    // Each report, changed or not: the one that shows the machine at rest
    // after the last answer may repeat the state of an old one.
    m_prolongConnections = { connect(status, &controller::CncStatus::reported, this, test),
        connect(status, &controller::CncStatus::silenceChanged, this, test),
        // Held before the answered line lets the executor go.
        connect(executor.data(), &ProgramExecutor::commandAnswered, this, test) };
    testProlong();
}

void ExecutorLifecycleHelper::testProlong()
{
    if (m_detached || !m_started || !m_prolongCondition)
        return;
    if (!m_prolongCondition()) {
        if (!m_prolongHold)
            m_prolongHold = m_executor.toStrongRef();
    } else {
        m_prolongHold.reset();
    }
}

void ExecutorLifecycleHelper::detach()
{
    m_detached = true;
    QObject::disconnect(m_statusConnection);
    for (const QMetaObject::Connection &connection : qAsConst(m_prolongConnections))
        QObject::disconnect(connection);
    m_startCondition = nullptr;
    m_prolongCondition = nullptr;
    m_startHold.reset();
    m_prolongHold.reset();
}
