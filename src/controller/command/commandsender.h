#pragma once

#include "command.h"

#include <QStringList>

namespace controller {
class CncDataProvider;
}

namespace controller::command {

// The way text commands enter the traffic to the controller: makes the
// command and pushes it into the current send queue. The command comes back
// even when the queue refused it; it is then never sent, and the queue's
// reason, where it gave one, is its final reply.
class CommandSender
{
public:
    explicit CommandSender(CncDataProvider *provider);
    virtual ~CommandSender();

    TCommand send(const QString &text, const CommandContext::Ptr &context);
    TCommand send(const QString &text);
    // Pushes a command made elsewhere, such as one that reads its reply.
    TCommand sendCommand(const TCommand &command);
    void sendLines(const QStringList &lines, const CommandContext::Ptr &context);
    // One command per non-empty line; "\r\n" and "\n" both end a line.
    void sendMultiline(const QString &text, const CommandContext::Ptr &context);

    CncDataProvider *dataProvider() const { return m_provider; }
    const CommandContext::Ptr &ownContext() const { return m_ownContext; }

private:
    CncDataProvider *m_provider;
    CommandContext::Ptr m_ownContext;
};

} // namespace controller::command
