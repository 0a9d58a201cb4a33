/*
 * Splits a logged event into a category and a timestamped text, and registers the record
 * containers with Qt's meta-type system.
 */
#include "logrecord.h"

#include "logevent.h"

namespace logger {

LogRecord formatLogRecord(const LogEvent &event)
{
    const QString &message = event.message();
    QString category;
    QStringRef text(&message);
    if (message.startsWith(QLatin1Char('['))) {
        const int close = message.indexOf(QLatin1Char(']'));
        // Without a closing bracket the whole message stays text. For "[serial] open" close is 7,
        // so the category is "serial" and the text " open"; "[]x" leaves the category empty and
        // falls to the default below.
        if (close >= 0) {
            category = message.mid(1, close - 1);
            text = message.midRef(close + 1);
        }
    }
    if (category.isEmpty())
        category = otherCategory();

    LogRecord record;
    record.type = event.type();
    record.category = category;
    const QString time = event.time().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz"));
    record.text.reserve(time.size() + 3 + int(text.size()));
    record.text += QLatin1Char('(');
    record.text += time;
    record.text += QLatin1String(") ");
    record.text += text;
    return record;
}

void registerLogMetaTypes()
{
    qRegisterMetaType<TLogs>("logger::TLogs");
    qRegisterMetaType<TCategorizedLogs>("logger::TCategorizedLogs");
}

} // namespace logger
