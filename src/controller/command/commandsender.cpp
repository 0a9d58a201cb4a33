/*
 * Turns text into commands and pushes them into the send queue that the provider holds at that
 * moment. The sending methods all end in sendCommand; text sent without a context is counted in
 * the sender's own one.
 */
#include "commandsender.h"

#include "controller/cncdataprovider.h"
#include "controller/isendqueue.h"

#include <QRegularExpression>

namespace controller::command {

CommandSender::CommandSender(CncDataProvider *provider)
    : m_provider(provider)
    , m_ownContext(SharedPtrDelayedDelete::makeShared<InternalContext>())
{ }

CommandSender::~CommandSender() = default;

TCommand CommandSender::send(const QString &text, const CommandContext::Ptr &context)
{
    return sendCommand(Command::create(text, context));
}

TCommand CommandSender::sendCommand(const TCommand &command)
{
    // Without a queue the command comes back unsent, and nothing here gives it a final reply.
    if (ISendQueue *queue = m_provider->sendQueue.object())
        queue->push(command);
    return command;
}

TCommand CommandSender::send(const QString &text) { return send(text, m_ownContext); }

void CommandSender::sendLines(const QStringList &lines, const CommandContext::Ptr &context)
{
    for (const QString &line : lines)
        send(line, context);
}

void CommandSender::sendMultiline(const QString &text, const CommandContext::Ptr &context)
{
    // A CR left at a line's end would go out inside the framed line.
    static const QRegularExpression lineEnd(QStringLiteral("\r?\n"));
    // Blank lines make no command: "G21\n\nG90" sends two, not three.
    sendLines(text.split(lineEnd, Qt::SkipEmptyParts), context);
}

} // namespace controller::command
