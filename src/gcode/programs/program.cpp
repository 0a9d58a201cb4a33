/*
 * Runs a list of executors that is rebuilt on every start. doStart empties the old list, lets the
 * factory or createExecutors fill it through addExecutor, then hands over to CompositeExecutable.
 * The base works with raw pointers, so m_heldExecutors keeps each executor alive until its started
 * signal.
 */
#include "program.h"

#include "controller/executors/programexecutor.h"

#include <QDebug>
#include <QPointer>

Program::Program(QObject *parent)
    : QObject(parent)
    , Postable(parent)
{
    // Posted so that the message sees the finished object; not at all when
    // the program is gone by then.
    post([self = QPointer<Program>(this)] {
        if (self)
            qDebug() << "[prog]"
                     << "Program::Program" << self.data();
    });
}

Program::~Program()
{
    qDebug() << "[prog]"
             << "Program::~Program" << this;
    m_mainExecutor.clear();
    m_executorFactory = nullptr;
    m_heldExecutors.clear();
}

void Program::addExecutor(const QSharedPointer<ProgramExecutor> &executor)
{
    if (!executor)
        return;
    m_heldExecutors.append(executor);
    // The connection stores only a weak reference; a strong one would keep the executor alive
    // after the program has dropped it.
    const QWeakPointer<ProgramExecutor> weak = executor;
    connect(executor->signals(), &ExecutableSignals::started, this,
        [this, weak] { dropHeldExecutor(weak); });
    addExecutable(executor.data(), -1);
}

void Program::dropHeldExecutor(const QWeakPointer<ProgramExecutor> &executor)
{
    const QSharedPointer<ProgramExecutor> strong = executor.toStrongRef();
    if (!strong)
        return;
    // Not found when a new start or an abort has emptied the list already.
    const int index = m_heldExecutors.indexOf(strong);
    if (index >= 0)
        m_heldExecutors.removeAt(index);
}

void Program::setMainExecutor(const QWeakPointer<ProgramExecutor> &executor)
{
    if (m_mainExecutor == executor)
        return;
    m_mainExecutor = executor;
    Q_EMIT mainExecutorChanged();
}

void Program::setExecutorFactory(ExecutorFactory factory)
{
    m_executorFactory = std::move(factory);
}

void Program::deleteWhenDone()
{
    // The unique connection makes a second call harmless, and deleteLater lets the emission of
    // done finish first.
    connect(signals(), &ExecutableSignals::done, this, &QObject::deleteLater, Qt::UniqueConnection);
}

void Program::doStart(ExecutionContext *context)
{
    // The base's raw pointers go before the references that keep their targets alive.
    clear();
    m_heldExecutors.clear();
    if (m_executorFactory)
        m_executorFactory(context);
    else
        createExecutors(context);
    CompositeExecutable::doStart(context);
}

void Program::doAbort(bool force)
{
    // The base aborts first, while the executors it points to are still held.
    CompositeExecutable::doAbort(force);
    m_heldExecutors.clear();
}

void Program::createExecutors(ExecutionContext *) { }

void Program::initMainExecutor(const QSharedPointer<ProgramExecutor> &) { }
