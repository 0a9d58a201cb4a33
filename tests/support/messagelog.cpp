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
    m_previous = qInstallMessageHandler(&MessageLog::record);
}

MessageLog::~MessageLog()
{
    qInstallMessageHandler(m_previous);
    current = nullptr;
}

QStringList MessageLog::warnings() const
{
    QStringList texts;
    for (const QString &message : m_messages) {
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
    current->m_messages.append(QLatin1String(prefixes[index]) + text);
}

} // namespace support
