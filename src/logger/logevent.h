#pragma once

#include <QDateTime>
#include <QString>
#include <QtGlobal>

namespace logger {

// One message as the message handler caught it, tag included, with its context
// and the local time it was caught.
class LogEvent
{
public:
    LogEvent() = default;
    LogEvent(QtMsgType type, const QMessageLogContext &context, const QString &message);
    LogEvent(const LogEvent &) = default;
    LogEvent(LogEvent &&) noexcept = default;
    LogEvent &operator=(const LogEvent &) = default;
    LogEvent &operator=(LogEvent &&) noexcept = default;
    virtual ~LogEvent();

    const QString &message() const { return m_message; }
    int type() const { return m_type; }
    int version() const { return m_version; }
    int line() const { return m_line; }
    const QString &file() const { return m_file; }
    const QString &function() const { return m_function; }
    // Qt's logging category, carried but not used: the log category is the
    // message's tag.
    const QString &category() const { return m_category; }
    // Local time.
    QDateTime time() const { return QDateTime::fromMSecsSinceEpoch(m_msecsSinceEpoch); }

private:
    QString m_message;
    int m_type = QtDebugMsg;
    int m_version = 0;
    int m_line = 0;
    QString m_file;
    QString m_function;
    QString m_category;
    // The caller's thread takes only the clock; the conversion to local time,
    // which may look at the time-zone files, waits for the log thread.
    qint64 m_msecsSinceEpoch = 0;
};

} // namespace logger
