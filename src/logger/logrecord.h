#pragma once

#include <QList>
#include <QMap>
#include <QMetaType>
#include <QString>

namespace logger {

class LogEvent;

// One formatted message on its way to the log views and the log files.
struct LogRecord
{
    int type = 0; // a QtMsgType
    // The tag of the message without its brackets, "other" when it has none.
    QString category;
    // "(yyyy-MM-dd HH:mm:ss.zzz) " followed by the message without its tag.
    QString text;
};

// Records in the order they were logged.
using TLogs = QList<LogRecord>;
// Records by category; the key "all" holds the whole batch.
using TCategorizedLogs = QMap<QString, TLogs>;

// The category every untagged message falls under.
inline QString otherCategory() { return QStringLiteral("other"); }
// The key under which a batch carries all its records.
inline QString allCategory() { return QStringLiteral("all"); }

// The record of an event: the category comes from a leading "[tag]"; the
// text after the closing bracket is kept as it is, blank included.
LogRecord formatLogRecord(const LogEvent &event);

// Registers "logger::TLogs" and "logger::TCategorizedLogs" for queued
// connections. Any number of calls.
void registerLogMetaTypes();

} // namespace logger

Q_DECLARE_METATYPE(logger::LogRecord)
