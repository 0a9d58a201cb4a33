#include "compositeexecutable.h"

#include "autodeleteconnection.h"
#include "executableworktime.h"
#include "executioncontext.h"

#include <QPointer>
#include <QVariant>

namespace {

const char *const compositeOwner = "composite_owner";

bool isOwned(const Executable *step) { return step->signals()->property(compositeOwner).toBool(); }

} // namespace

class CompositeExecutable::Impl
{
public:
    explicit Impl(CompositeExecutable *composite)
        : q(composite)
    { }

    void insert(Executable *step, int index);
    void forget(Executable *step);
    void startNext();
    void postStartNext();
    void onStepDone(Executable *step);
    // What happens when the current step has ended without its done reaching
    // us, or with it: take its result and go on or stop.
    void concludeCurrentStep(Executable *step);
    // The current step left the list (removed or destroyed) during its run.
    void abandonCurrentStep();
    void finishNow();
    void dropConnectionGuard();

    CompositeExecutable *q;
    int startIndex = 0;
    Executable *current = nullptr;
    QPointer<AutoDeleteConnection> connectionGuard;
    QList<Executable *> steps;
    QList<Executable *> runQueue;
    ExecutableCompositeWorkTime *workTime = nullptr;
    QPointer<ExecutionContext> context;
};

void CompositeExecutable::Impl::insert(Executable *step, int index)
{
    if (index == -1)
        steps.append(step);
    else
        steps.insert(index, step);
    QObject::connect(
        step->signals(), &QObject::destroyed, q->signals(), [this, step] { forget(step); });
}

void CompositeExecutable::Impl::forget(Executable *step)
{
    steps.removeOne(step);
    runQueue.removeOne(step);
    if (step == current && q->isRunning())
        abandonCurrentStep();
}

void CompositeExecutable::Impl::abandonCurrentStep()
{
    // Its done can no longer reach us (it may be half destroyed, so it is not
    // asked anything): waiting would hang the run, so the run fails here.
    current = nullptr;
    dropConnectionGuard();
    q->setError(error::genericError());
    finishNow();
}

void CompositeExecutable::Impl::postStartNext()
{
    q->signals()->post([this] { startNext(); });
}

void CompositeExecutable::Impl::startNext()
{
    if (current)
        return;
    if (runQueue.isEmpty()) {
        q->postFinish();
        return;
    }
    if (!q->canContinue())
        return;

    Executable *step = runQueue.takeFirst();
    current = step;
    if (!step->isEnabled()) {
        current = nullptr;
        postStartNext();
        return;
    }

    dropConnectionGuard();
    auto *guard = new AutoDeleteConnection(step->signals());
    QObject::connect(q->signals(), &QObject::destroyed, guard, &QObject::deleteLater);
    guard->setConnection(QObject::connect(step->signals(), &ExecutableSignals::done, q->signals(),
        [this, step] { onStepDone(step); }));
    connectionGuard = guard;

    step->start(context.data());
}

void CompositeExecutable::Impl::onStepDone(Executable *step)
{
    // Held for the whole call: the guard may go while we work.
    QPointer<AutoDeleteConnection> guard = connectionGuard;
    workTime->addFinishedStep(step);
    if (step != current || !q->isRunning()) {
        delete guard.data();
        return;
    }
    concludeCurrentStep(step);
}

void CompositeExecutable::Impl::concludeCurrentStep(Executable *step)
{
    const bool ok = step->isSuccessful();
    const bool stepAborted = step->isAborted();
    q->takeError(step);
    current = nullptr;
    dropConnectionGuard();
    if (ok) {
        postStartNext();
        return;
    }
    // A step aborted from outside aborts the whole composite.
    if (stepAborted && !q->isAborted())
        q->abort(true);
    finishNow();
}

void CompositeExecutable::Impl::finishNow()
{
    runQueue.clear();
    q->postFinish();
}

void CompositeExecutable::Impl::dropConnectionGuard() { delete connectionGuard.data(); }

CompositeExecutable::CompositeExecutable()
    : d(std::make_unique<Impl>(this))
{
    d->workTime = new ExecutableCompositeWorkTime(&d->steps);
    setWorkTime(d->workTime);
}

CompositeExecutable::~CompositeExecutable()
{
    d->current = nullptr; // a dying composite reports nothing
    clear();
}

void CompositeExecutable::addStep(WorkFunction work, int index)
{
    addOwnedExecutable(new Executable(std::move(work)), index);
}

void CompositeExecutable::addExecutable(Executable *step, int index) { d->insert(step, index); }

void CompositeExecutable::addOwnedExecutable(Executable *step, int index)
{
    step->signals()->setProperty(compositeOwner, true);
    d->insert(step, index);
}

void CompositeExecutable::remove(Executable *step)
{
    if (!d->steps.contains(step))
        return;
    QObject::disconnect(step->signals(), nullptr, signals(), nullptr);
    d->forget(step);
    if (isOwned(step))
        delete step;
}

void CompositeExecutable::clear()
{
    while (!d->steps.isEmpty())
        remove(d->steps.first());
}

void CompositeExecutable::setStartIndex(int index) { d->startIndex = index; }

void CompositeExecutable::requeue()
{
    if (!canContinue() || d->steps.isEmpty())
        return;
    if (d->runQueue.isEmpty())
        d->runQueue = d->steps;
    else
        d->runQueue.append(d->steps);
}

const QList<Executable *> &CompositeExecutable::steps() const { return d->steps; }

void CompositeExecutable::doStart(ExecutionContext *context)
{
    d->current = nullptr;
    d->runQueue = d->steps;
    d->context = context;
    if (d->startIndex >= 1) {
        const int skipped = qMin(d->startIndex, d->runQueue.size());
        d->runQueue.erase(d->runQueue.begin(), d->runQueue.begin() + skipped);
        d->startIndex = 0;
    }
    d->startNext();
}

void CompositeExecutable::doAbort(bool force)
{
    Executable *step = d->current;
    if (!step) {
        d->finishNow();
        return;
    }
    const bool stepWasRunning = step->isRunning();
    step->abort(force);
    if (stepWasRunning)
        return; // its done arrives and ends the composite
    // The step's start was still pending: aborting it only reset it, and it
    // will never say done.
    d->concludeCurrentStep(step);
}
