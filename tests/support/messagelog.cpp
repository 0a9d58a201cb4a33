/*
 * Routes Qt's global message handler into one list: the constructor installs record, which finds
 * the living object through the file's static pointer, and the destructor puts the former handler
 * back. Appends, copies and clears share one lock.
 */
#include "messagelog.h"

namespace support {

namespace {
MessageLog *current = nullptr;
const QString warningPrefix = QStringLiteral("warning: ");
} // namespace

MessageLog::MessageLog()
{
    Q_ASSERT(!current);
    current = this;
    // Installed after current is set, since record dereferences it without a check.
    m_previous = qInstallMessageHandler(&MessageLog::record);
}

MessageLog::~MessageLog()
{
    qInstallMessageHandler(m_previous);
    current = nullptr;
}

QStringList MessageLog::messages() const
{
    std::lock_guard lock(m_lock);
    return m_messages;
}

void MessageLog::clear()
{
    std::lock_guard lock(m_lock);
    m_messages.clear();
}

QStringList MessageLog::warnings() const
{
    QStringList texts;
    // messages() returns a copy, so the lock is free again during the loop.
    for (const QString &message : messages()) {
        if (message.startsWith(warningPrefix))
            texts.append(message.mid(warningPrefix.size()));
    }
    return texts;
}

void MessageLog::record(QtMsgType type, const QMessageLogContext &, const QString &text)
{
    static const char *const prefixes[]
        = { "debug: ", "warning: ", "critical: ", "fatal: ", "info: " };
    const int index = int(type) >= 0 && int(type) < 5 ? int(type) : 0;
    std::lock_guard lock(current->m_lock);
    current->m_messages.append(QLatin1String(prefixes[index]) + text);
}

} // namespace support
