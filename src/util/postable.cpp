#include "postable.h"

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

// The calls of postBatched waiting for the next turn of the application's
// thread. Every post is a system call to wake the event loop; a burst of
// small steps shares one.
class CallBatch
{
public:
    void add(QObject *target, PostedCall call)
    {
        m_pending.push_back({ target, std::move(call) });
        if (m_posted)
            return;
        m_posted = true;
        postToThread(QCoreApplication::instance(), Runner { this });
    }

    void addAfterRunning(QObject *target, PostedCall call)
    {
        if (m_closing)
            m_closing->push_back({ target, std::move(call) });
        else
            add(target, std::move(call));
    }

private:
    struct Entry
    {
        QPointer<QObject> target;
        PostedCall call;
    };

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

    void run()
    {
        // Calls posted from here on wait for the next turn; the lists are
        // handed round, so that none allocates once they have grown.
        m_posted = false;
        std::vector<Entry> running;
        running.swap(m_spare);
        running.swap(m_pending);
        std::vector<Entry> closing;
        closing.swap(m_closingSpare);
        std::vector<Entry> *const outer = std::exchange(m_closing, &closing);
        for (Entry &entry : running)
            runEntry(entry);
        // Moved out before it runs: a call may add to the list.
        for (size_t i = 0; i < closing.size(); ++i) {
            Entry entry = std::move(closing[i]);
            runEntry(entry);
        }
        m_closing = outer;
        running.clear();
        if (m_spare.capacity() < running.capacity())
            m_spare.swap(running);
        closing.clear();
        if (m_closingSpare.capacity() < closing.capacity())
            m_closingSpare.swap(closing);
    }

    static void runEntry(Entry &entry)
    {
        if (entry.target)
            entry.call();
    }

    void drop()
    {
        m_posted = false;
        m_pending.clear();
    }

    std::vector<Entry> m_pending;
    std::vector<Entry> m_spare;
    std::vector<Entry> m_closingSpare;
    // The after-calls of the batch that runs; null while none does.
    std::vector<Entry> *m_closing = nullptr;
    bool m_posted = false;
};

// The batch of the application's thread, or null when the call is for, or
// from, another thread.
CallBatch *batchFor(QObject *target)
{
    const QCoreApplication *application = QCoreApplication::instance();
    QThread *current = QThread::currentThread();
    if (!application || application->thread() != current || target->thread() != current)
        return nullptr;
    static CallBatch batch;
    return &batch;
}

} // namespace

void postBatched(QObject *target, PostedCall call)
{
    if (!target)
        return;
    if (CallBatch *batch = batchFor(target))
        batch->add(target, std::move(call));
    else
        postToThread(target, std::move(call));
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

void postToThread(QObject *target, PostedCall call)
{
    if (!target)
        return;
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
