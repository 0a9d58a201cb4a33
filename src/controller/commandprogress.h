#pragma once

#include "command/command.h"
#include "iresponsehandler.h"

#include <QObject>
#include <QVariantMap>

#include <deque>

namespace controller {

// Follows which sent command the controller executes: the controller reports
// "run" with the command's sequence number, and the properties the program
// layer put on that command become the active ones.
class CommandProgress : public QObject, public IResponseHandler
{
    Q_OBJECT
public:
    static constexpr int maxEntries = 255;

    explicit CommandProgress(QObject *parent = nullptr);

    // For every framed command, before its bytes are written. Commands
    // starting with "$" and commands without dynamic properties are not kept.
    void addSentCommand(const command::TCommand &command, int number);

    bool handleResponseLine(const QString &line) override;

    const QVariantMap &activeCommandProperties() const { return m_active; }
    void setActiveCommand(int number);

    int entryCount() const { return int(m_entries.size()); }

Q_SIGNALS:
    void commandChanged();

private:
    struct Entry
    {
        unsigned int number;
        QVariantMap properties;
    };

    QVariantMap dynamicPropertiesMap(const QObject *object);
    // A property name as the maps' key, up to its first zero byte.
    const QString &keyOf(const QByteArray &name);

    std::deque<Entry> m_entries;
    QVariantMap m_active;
    QByteArray m_lastName;
    QString m_lastKey;
};

} // namespace controller
