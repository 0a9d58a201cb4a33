/*
 * Copies a message and its context into strings of its own, so that the event can outlive the
 * context's raw pointers, and stamps the time.
 */
#include "logevent.h"

namespace logger {

// A null file, function or category becomes an empty string.
LogEvent::LogEvent(QtMsgType type, const QMessageLogContext &context, const QString &message)
    : m_message(message)
    , m_type(type)
    , m_version(context.version)
    , m_line(context.line)
    , m_file(QString::fromUtf8(context.file))
    , m_function(QString::fromUtf8(context.function))
    , m_category(QString::fromUtf8(context.category))
    , m_msecsSinceEpoch(QDateTime::currentMSecsSinceEpoch())
{ }

LogEvent::~LogEvent() = default;

} // namespace logger
