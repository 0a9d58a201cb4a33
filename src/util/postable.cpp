#include "postable.h"

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QMetaObject>
#include <QObject>
#include <QPointer>
#include <QThread>
#include <QTimer>

#include <memory>
#include <utility>
#include <vector>

#if defined(__SANITIZE_THREAD__)
#define CNC_THREAD_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define CNC_THREAD_SANITIZER 1
#endif
#endif
#ifndef CNC_THREAD_SANITIZER
#define CNC_THREAD_SANITIZER 0
#endif
#if CNC_THREAD_SANITIZER
#include <sanitizer/tsan_interface.h>
#endif

namespace {

// The timer type only matters for precision; long delays need none.
Qt::TimerType timerTypeFor(int delayMs)
{
    return delayMs >= 2000 ? Qt::CoarseTimer : Qt::PreciseTimer;
}

// Queues the call as an event of the target's thread.
void postEvent(QObject *target, PostedCall call)
{
#if CNC_THREAD_SANITIZER
    // Qt, built without ThreadSanitizer, hands the call to the target's
    // thread through locks the sanitizer cannot see. The call goes complete
    // into a box whose hand-over is shown to it; the box's address, read
    // from Qt's own call object, is left out in tests/tsan.supp.
    struct Box
    {
        explicit Box(PostedCall *boxed)
            : call(boxed)
        { }
        Box(Box &&other) noexcept
            : call(std::exchange(other.call, nullptr))
        { }
        Box(const Box &) = delete;
        Box &operator=(const Box &) = delete;
        Box &operator=(Box &&) = delete;
        ~Box() { delete call; }
        PostedCall *call;
    };
    auto *boxed = new PostedCall(std::move(call));
    __tsan_release(boxed);
    QMetaObject::invokeMethod(
        target,
        [box = Box(boxed)]() mutable {
            __tsan_acquire(box.call);
            (*box.call)();
        },
        Qt::QueuedConnection);
#else
    QMetaObject::invokeMethod(
        target, [call = std::move(call)]() mutable { call(); }, Qt::QueuedConnection);
#endif
}

// The calls of postBatched waiting to run in the application's thread. Every
// posted event is a system call to wake the event loop, so a burst of small
// steps shares one: the calls a batch posts run after it on the same turn, up
// to a limit, and the lines they write leave once, at the end.
class CallBatch
{
public:
    void add(QObject *target, PostedCall call)
    {
        if (enqueue(m_pending, target, call))
            requestRun();
    }

    void addAfterRunning(QObject *target, PostedCall call)
    {
        if (m_closing)
            enqueue(*m_closing, target, call);
        else
            add(target, std::move(call));
    }

    // Ends the running batch after the calls it runs now: the ones posted
    // meanwhile wait for a turn of the event loop. A batch waiting for the
    // turn's end is posted first, so that it keeps its place before the
    // event, as a batch posted at once would.
    void yieldToEvents()
    {
        if (m_depth > 0)
            m_yield = true;
        else if (std::exchange(m_atTurnEnd, false))
            post();
        else if (m_turnEndHolds > 0)
            m_postedInHold = true;
    }

    void holdForTurnEnd(bool hold)
    {
        m_turnEndHolds += hold ? 1 : -1;
        if (m_turnEndHolds == 0)
            m_postedInHold = false;
    }

    bool isWaiting() const { return hasPending(); }

    // False while no batch runs.
    bool deleteAfterRunning(QObject *object)
    {
        if (!m_dead)
            return false;
        m_dead->push_back(object);
        return true;
    }

private:
    // The calls one turn runs at most, in its rounds: they are cheap, but the
    // event loop must get its turn, and a burst of replies must never starve
    // the user interface.
    static constexpr int maxCallsPerTurn = 512;

    struct Entry
    {
        QPointer<QObject> target;
        PostedCall call;
    };

    // False when the call went as an event of its own: a target owned by
    // QSharedPointer reads as gone to a QPointer from its last owner's release
    // on, though its calls posted then must still run.
    static bool enqueue(std::vector<Entry> &list, QObject *target, PostedCall &call)
    {
        QPointer<QObject> guarded(target);
        if (!guarded) {
            postEvent(target, std::move(call));
            return false;
        }
        list.push_back({ std::move(guarded), std::move(call) });
        return true;
    }

    // The posted call. Dropped unrun, as when the application goes first, it
    // lets go of what waits, so that a later batch posts again.
    struct Runner
    {
        CallBatch *batch;
        Runner(CallBatch *batch)
            : batch(batch)
        { }
        Runner(Runner &&other) noexcept
            : batch(std::exchange(other.batch, nullptr))
        { }
        ~Runner()
        {
            if (batch)
                batch->drop();
        }
        void operator()() { std::exchange(batch, nullptr)->run(); }
    };

    bool hasPending() const { return m_next < m_pending.size(); }

    void requestRun()
    {
        // While a batch runs, it takes what is added. Only an event loop
        // entered inside one of its calls needs a posted run, which the
        // dispatcher's signals below ask for.
        if (m_posted || m_atTurnEnd || m_depth > 0)
            return;
        // Started by a handler of the event loop's turn: the batch runs when
        // that turn ends, which costs no wake-up of the loop; after an event
        // the handler posted, it goes behind that event.
        if (m_turnEndHolds > 0 && !m_postedInHold && watchDispatcher()) {
            m_atTurnEnd = true;
            return;
        }
        post();
    }

    void post()
    {
        m_posted = true;
        m_turnsWaited = 0;
        watchDispatcher();
        postEvent(QCoreApplication::instance(), Runner { this });
    }

    // A turn that may block starts with aboutToBlock and ends with awake;
    // one that does not block starts with awake.
    void onTurnSignal(bool aboutToBlock)
    {
        const bool turnEnds = !aboutToBlock && m_blockingTurn;
        m_blockingTurn = aboutToBlock;
        // At the end of the turn that started the batch, or at the start of
        // the next one: always before the loop may block.
        if (m_atTurnEnd && m_depth == 0) {
            m_atTurnEnd = false;
            run();
        }
        if (!turnEnds)
            onTurnStarts();
    }

    void onTurnStarts()
    {
        // A turn that starts while a batch runs is a loop entered inside one
        // of its calls (a modal dialog, a script's wait). The loop's own
        // turns run what waits: the calls after the one that waits, and what
        // the batches that wait have written.
        if (m_depth > 0) {
            if (m_closing) {
                for (Entry &entry : *m_closing)
                    m_pending.push_back(std::move(entry));
                m_closing->clear();
            }
            if (!m_posted) {
                if (hasPending())
                    post();
                return;
            }
        }
        // The glib event dispatcher takes the posted events as handled once
        // it starts delivering them: a loop that runs inside one of them
        // looks at those behind it only after a new post or a wake-up, and
        // calls that join a posted batch post nothing. A batch runs on the
        // turn after its post; one still waiting when a further turn starts
        // wakes the loop.
        if (m_posted && ++m_turnsWaited > 1)
            m_dispatcher->wakeUp();
    }

    // False without an event dispatcher.
    bool watchDispatcher()
    {
        QAbstractEventDispatcher *dispatcher = QAbstractEventDispatcher::instance();
        if (!dispatcher)
            return false;
        if (dispatcher == m_dispatcher)
            return true;
        m_dispatcher = dispatcher;
        QObject::connect(dispatcher, &QAbstractEventDispatcher::aboutToBlock, dispatcher,
            [this] { onTurnSignal(true); });
        QObject::connect(dispatcher, &QAbstractEventDispatcher::awake, dispatcher,
            [this] { onTurnSignal(false); });
        return true;
    }

    void run()
    {
        m_posted = false;
        ++m_depth;
        // The lists are handed round, so that none allocates once they have
        // grown.
        std::vector<Entry> closing;
        closing.swap(m_closingSpare);
        std::vector<Entry> *const outer = std::exchange(m_closing, &closing);
        // Released in this batch, in its calls or in event loops they
        // entered: deleted when it ends, after all of them, whereas a batch
        // or loop entered inside one of its calls might run inside a call of
        // the object.
        std::vector<QObject *> dead;
        dead.swap(m_deadSpare);
        std::vector<QObject *> *const outerDead = std::exchange(m_dead, &dead);
        const bool outerYield = std::exchange(m_yield, false);
        int calls = 0;
        const auto anotherRound
            = [this, &calls] { return hasPending() && !m_yield && calls < maxCallsPerTurn; };
        for (;;) {
            // A round: the calls waiting now. Each is moved out before it
            // runs: a call may add to the list, and a batch run by an event
            // loop inside the call takes the next ones.
            const size_t roundEnd = m_pending.size();
            while (m_next < roundEnd) {
                Entry entry = std::move(m_pending[m_next++]);
                ++calls;
                runEntry(entry);
            }
            if (anotherRound())
                continue;
            for (size_t i = 0; i < closing.size(); ++i) {
                Entry entry = std::move(closing[i]);
                runEntry(entry);
            }
            closing.clear();
            // The after-calls may have posted more.
            if (!anotherRound())
                break;
        }
        m_yield = outerYield;
        m_closing = outer;
        if (m_closingSpare.capacity() < closing.capacity())
            m_closingSpare.swap(closing);
        // By index: a destructor may release more, which go with them.
        for (size_t i = 0; i < dead.size(); ++i)
            delete dead[i];
        m_dead = outerDead;
        dead.clear();
        if (m_deadSpare.capacity() < dead.capacity())
            m_deadSpare.swap(dead);
        --m_depth;
        compact();
        if (hasPending() && !m_posted)
            post();
    }

    // Drops the calls that ran, keeping the list's room.
    void compact()
    {
        if (m_next == 0 || m_depth > 0)
            return;
        m_pending.erase(m_pending.begin(), m_pending.begin() + std::ptrdiff_t(m_next));
        m_next = 0;
    }

    static void runEntry(Entry &entry)
    {
        if (entry.target)
            entry.call();
    }

    void drop()
    {
        m_posted = false;
        if (m_depth > 0)
            return; // the running batch takes them
        m_pending.clear();
        m_next = 0;
    }

    // The calls to run, from m_next on: the ones before it have run.
    std::vector<Entry> m_pending;
    size_t m_next = 0;
    std::vector<Entry> m_closingSpare;
    std::vector<QObject *> m_deadSpare;
    // The after-calls and the objects to delete of the batch that runs; null
    // while none does.
    std::vector<Entry> *m_closing = nullptr;
    std::vector<QObject *> *m_dead = nullptr;
    QPointer<QAbstractEventDispatcher> m_dispatcher;
    int m_depth = 0;
    bool m_posted = false;
    // The turns started since the batch was posted.
    int m_turnsWaited = 0;
    bool m_blockingTurn = false;
    // An event was posted while the batch ran.
    bool m_yield = false;
    // The handlers running now that hold the batch for the turn's end;
    // whether the batch waits for it; whether a plain post came first.
    int m_turnEndHolds = 0;
    bool m_atTurnEnd = false;
    bool m_postedInHold = false;
};

// The batch of the application's thread, or null when the calling thread,
// given by a caller that has it already, is another.
CallBatch *applicationBatch(const QThread *current = QThread::currentThread())
{
    const QCoreApplication *application = QCoreApplication::instance();
    if (!application || application->thread() != current)
        return nullptr;
    static CallBatch batch;
    return &batch;
}

// The batch of the application's thread, or null when the call is for, or
// from, another thread.
CallBatch *batchFor(QObject *target)
{
    // Asked for once: several calls a streamed line post each.
    const QThread *current = QThread::currentThread();
    CallBatch *batch = applicationBatch(current);
    return batch && target->thread() == current ? batch : nullptr;
}

} // namespace

// Only inside an event loop: a handler called outside one has no turn whose
// end would run the batch, though a direct delivery of the posted events would.
BatchAtTurnEnd::BatchAtTurnEnd()
{
    const QThread *current = QThread::currentThread();
    CallBatch *batch = applicationBatch(current);
    m_held = batch && current->loopLevel() > 0;
    if (m_held)
        batch->holdForTurnEnd(true);
}

BatchAtTurnEnd::~BatchAtTurnEnd()
{
    if (m_held)
        applicationBatch()->holdForTurnEnd(false);
}

void postBatched(QObject *target, PostedCall call)
{
    if (!target)
        return;
    if (CallBatch *batch = batchFor(target))
        batch->add(target, std::move(call));
    else
        postToThread(target, std::move(call));
}

bool batchedCallsWaiting()
{
    const CallBatch *batch = applicationBatch();
    return batch && batch->isWaiting();
}

void postAfterBatch(QObject *target, PostedCall call)
{
    if (!target)
        return;
    if (CallBatch *batch = batchFor(target))
        batch->addAfterRunning(target, std::move(call));
    else
        postToThread(target, std::move(call));
}

void deleteAfterBatch(QObject *object)
{
    if (!object)
        return;
    CallBatch *batch = batchFor(object);
    if (!batch || !batch->deleteAfterRunning(object))
        object->deleteLater();
}

void postToThread(QObject *target, PostedCall call)
{
    if (!target)
        return;
    // A batch that runs lets it go first, as it would have on a turn of its
    // own, before the calls posted after it.
    if (CallBatch *batch = batchFor(target))
        batch->yieldToEvents();
    postEvent(target, std::move(call));
}

void postDelayedToThread(QObject *target, int delayMs, PostedCall call)
{
    if (!target)
        return;
    // A timer of our own rather than QTimer::singleShot, which turns a zero
    // delay into a posted event: a LastPostable would then discard it.
    auto startTimer = [target, delayMs](PostedCall &&call) {
        auto *timer = new QTimer(target);
        timer->setSingleShot(true);
        timer->setTimerType(timerTypeFor(delayMs));
        QObject::connect(timer, &QTimer::timeout, timer, [timer, call = std::move(call)]() mutable {
            timer->deleteLater();
            call();
        });
        timer->start(delayMs);
    };
    if (target->thread() == QThread::currentThread()) {
        startTimer(std::move(call));
        return;
    }
    // A timer belongs to the thread that starts it, and the posting thread may
    // have no event loop at all: start it in the target's thread instead.
    postToThread(
        target, [startTimer, call = std::move(call)]() mutable { startTimer(std::move(call)); });
}

Postable::Postable(QObject *target)
    : m_target(target)
{ }

Postable::~Postable() = default;

void Postable::post(PostedCall call) { postToThread(m_target, std::move(call)); }

void Postable::postDelayed(int delayMs, PostedCall call)
{
    postDelayedToThread(m_target, delayMs, std::move(call));
}
