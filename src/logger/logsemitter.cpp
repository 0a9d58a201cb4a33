#include "logsemitter.h"

#include "logaccumulator.h"

#include <QTimer>

namespace logger {

LogsEmitter::LogsEmitter(LogAccumulator *accumulator, QObject *parent)
    : QObject(parent)
    , Postable(this)
    , m_accumulator(accumulator)
{ }

LogsEmitter::~LogsEmitter() { delete m_timer; }

void LogsEmitter::start()
{
    post([this] {
        if (m_timer)
            return;
        // No parent: it is created in the log thread, where the emitter lives
        // by then, and the emitter deletes it.
        m_timer = new QTimer;
        connect(m_timer, &QTimer::timeout, this, &LogsEmitter::emitLogs);
        m_timer->start(batchIntervalMs);
    });
}

void LogsEmitter::stop()
{
    if (m_timer)
        m_timer->stop();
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
