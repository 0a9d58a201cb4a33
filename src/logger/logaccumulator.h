#pragma once

#include "logevent.h"
#include "util/postable.h"

#include <QList>
#include <QObject>

#include <atomic>

namespace logger {

// Collects the messages that pass the enabled flag and the minimum level, in
// its own thread, until the emitter takes them.
class LogAccumulator : public QObject, public Postable
{
    Q_OBJECT

public:
    // Beyond this many collected events the oldest give way, so that memory
    // stays bounded when nothing drains the accumulator.
    static constexpr int maxCollected = 100000;

    explicit LogAccumulator(QObject *parent = nullptr);
    ~LogAccumulator() override;

    // Any thread: posts a copy of the event into the accumulator's thread and
    // returns at once.
    void add(const LogEvent &event);

    // The accumulator's thread only: every collected event, oldest first.
    QList<LogEvent> takeAll();
    bool hasEvents() const { return !m_events.isEmpty(); }

    void setEnabled(bool enabled) { m_enabled.store(enabled, std::memory_order_relaxed); }
    bool isEnabled() const { return m_enabled.load(std::memory_order_relaxed); }
    // The rank a message needs at least (0 Debug to 4 Fatal).
    void setMinimumLevel(int rank) { m_minimumRank.store(rank, std::memory_order_relaxed); }
    int minimumLevel() const { return m_minimumRank.load(std::memory_order_relaxed); }

    // Whether a message of this type passes the flag and the level now.
    bool accepts(int type) const;

Q_SIGNALS:
    // The first event collected since the last takeAll(), in the
    // accumulator's thread.
    void collectedFirst();

private:
    void collect(LogEvent &&event);

    QList<LogEvent> m_events;
    std::atomic<bool> m_enabled { true };
    std::atomic<int> m_minimumRank { 1 };
};

} // namespace logger
