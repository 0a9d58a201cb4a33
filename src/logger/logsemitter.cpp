#include "logsemitter.h"

#include "logaccumulator.h"

#include <QTimer>

namespace logger {

LogsEmitter::LogsEmitter(LogAccumulator *accumulator, QObject *parent)
    : QObject(parent)
    , Postable(this)
    , m_accumulator(accumulator)
{
    // Both live in the log thread: a direct call.
    connect(m_accumulator, &LogAccumulator::collectedFirst, this, &LogsEmitter::scheduleBatch);
}

LogsEmitter::~LogsEmitter() { delete m_timer; }

void LogsEmitter::start()
{
    post([this] {
        if (!m_timer) {
            // No parent: it is created in the log thread, where the emitter
            // lives by then, and the emitter deletes it.
            m_timer = new QTimer;
            m_timer->setSingleShot(true);
            connect(m_timer, &QTimer::timeout, this, &LogsEmitter::emitLogs);
        }
        m_started = true;
        // What was collected before the start.
        if (m_accumulator->hasEvents())
            scheduleBatch();
    });
}

void LogsEmitter::stop()
{
    m_started = false;
    if (m_timer)
        m_timer->stop();
}

bool LogsEmitter::isBatchPending() const { return m_timer && m_timer->isActive(); }

void LogsEmitter::scheduleBatch()
{
    // Events that come while a batch waits go with it.
    if (m_started && !m_timer->isActive())
        m_timer->start(batchIntervalMs);
}

void LogsEmitter::emitLogs()
{
    const QList<LogEvent> events = m_accumulator->takeAll();
    if (events.isEmpty())
        return;

    TLogs all;
    all.reserve(events.size());
    TCategorizedLogs byCategory;
    for (const LogEvent &event : events) {
        LogRecord record = formatLogRecord(event);
        byCategory[record.category].append(record);
        all.append(std::move(record));
    }
    byCategory.insert(allCategory(), all);

    Q_EMIT categorizedLogs(byCategory);
    Q_EMIT logs(all);
}

} // namespace logger
