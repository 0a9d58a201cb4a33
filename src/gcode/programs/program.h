#pragma once

#include "util/compositeexecutable.h"
#include "util/postable.h"

#include <QList>
#include <QObject>
#include <QSharedPointer>
#include <QWeakPointer>

#include <functional>

class ExecutionContext;
class ProgramExecutor;

// A runnable program: each start builds the executors that feed its lines to
// the controller and runs them one after another. The program holds an
// executor only until it has started; from then on the controller link keeps
// it alive, and a program may go while its last executor still runs.
class Program : public QObject, public Postable, public CompositeExecutable
{
    Q_OBJECT
public:
    using ExecutorFactory = std::function<void(ExecutionContext *context)>;

    explicit Program(QObject *parent = nullptr);
    ~Program() override;

    void addExecutor(const QSharedPointer<ProgramExecutor> &executor);
    // Signals only when another executor is stored.
    void setMainExecutor(const QWeakPointer<ProgramExecutor> &executor);
    QWeakPointer<ProgramExecutor> mainExecutor() const { return m_mainExecutor; }
    // Builds a run's executors in place of createExecutors; empty clears it.
    void setExecutorFactory(ExecutorFactory factory);
    // Deletes the program later, after its run is done.
    void deleteWhenDone();

Q_SIGNALS:
    void mainExecutorChanged();

protected:
    void doStart(ExecutionContext *context) override;
    void doAbort(bool force) override;

    virtual void createExecutors(ExecutionContext *context);
    virtual void initMainExecutor(const QSharedPointer<ProgramExecutor> &executor);

private:
    void dropHeldExecutor(const QWeakPointer<ProgramExecutor> &executor);

    QList<QSharedPointer<ProgramExecutor>> m_heldExecutors;
    ExecutorFactory m_executorFactory;
    QWeakPointer<ProgramExecutor> m_mainExecutor;
};
