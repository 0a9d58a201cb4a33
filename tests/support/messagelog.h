#pragma once

#include <QStringList>
#include <QtGlobal>
#include <mutex>

namespace support {

// Records the messages logged while it exists, each as its type's prefix
// ("debug: ", "warning: ", ...) followed by the text, and restores the
// previous handler when it goes. One at a time; any thread may log.
class MessageLog
{
public:
    MessageLog();
    ~MessageLog();

    MessageLog(const MessageLog &) = delete;
    MessageLog &operator=(const MessageLog &) = delete;

    QStringList messages() const;
    // The texts of the warnings only, without prefix.
    QStringList warnings() const;
    void clear();

private:
    static void record(QtMsgType type, const QMessageLogContext &context, const QString &text);

    mutable std::mutex m_lock;
    QStringList m_messages;
    QtMessageHandler m_previous;
};

} // namespace support
