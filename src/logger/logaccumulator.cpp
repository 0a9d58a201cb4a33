/*
 * Filters and stores log events in its own thread: add posts a copy there, collect keeps or drops
 * it, and takeAll hands over the list and leaves it empty.
 */
#include "logaccumulator.h"

#include "loglevel.h"

namespace logger {

LogAccumulator::LogAccumulator(QObject *parent)
    : QObject(parent)
    , Postable(this)
{ }

LogAccumulator::~LogAccumulator() = default;

void LogAccumulator::add(const LogEvent &event)
{
    post([this, copy = LogEvent(event)]() mutable { collect(std::move(copy)); });
}

QList<LogEvent> LogAccumulator::takeAll() { return std::exchange(m_events, {}); }

bool LogAccumulator::accepts(int type) const
{
    return isEnabled() && levelRank(type) >= minimumLevel();
}

void LogAccumulator::collect(LogEvent &&event)
{
    // Checked here and not in add, so the settings at collection time decide.
    if (!accepts(event.type()))
        return;
    if (m_events.size() >= maxCollected)
        m_events.removeFirst();
    m_events.append(std::move(event));
    if (m_events.size() == 1)
        Q_EMIT collectedFirst();
}

} // namespace logger
