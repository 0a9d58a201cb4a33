#include "executorlifecyclehelper.h"

#include "controller/controller.h"
#include "controller/status/cncstatus.h"
#include "controllerexecutioncontext.h"
#include "programexecutor.h"

#include <QDebug>
#include <QPointer>

#include <exception>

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
    QObject::disconnect(m_prolongConnection);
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
    QPointer<controller::CncStatus> watched(status);
    m_prolongCondition
        = [watched] { return !watched || watched->isIdleAlarmOrCheck() || !watched->isValid(); };
    QObject::disconnect(m_prolongConnection);
    m_prolongConnection = connect(
        status, &controller::CncStatus::statusChanged, this, &ExecutorLifecycleHelper::testProlong);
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
    QObject::disconnect(m_prolongConnection);
    m_startCondition = nullptr;
    m_prolongCondition = nullptr;
    m_startHold.reset();
    m_prolongHold.reset();
}
