#pragma once

#include <QStringList>
#include <QtGlobal>

namespace support {

// Records the messages logged while it exists, each as its type's prefix
// ("debug: ", "warning: ", ...) followed by the text, and restores the
// previous handler when it goes. One at a time.
class MessageLog
{
public:
    MessageLog();
    ~MessageLog();

    MessageLog(const MessageLog &) = delete;
    MessageLog &operator=(const MessageLog &) = delete;

    const QStringList &messages() const { return m_messages; }
    // The texts of the warnings only, without prefix.
    QStringList warnings() const;
    void clear() { m_messages.clear(); }

private:
    static void record(QtMsgType type, const QMessageLogContext &context, const QString &text);

    QStringList m_messages;
    QtMessageHandler m_previous;
};

} // namespace support
