#pragma once

#include "command/command.h"

#include <QObject>
#include <QVariantMap>

namespace controller {

// What users of a send queue connect to.
class QueueEvents : public QObject
{
    Q_OBJECT
Q_SIGNALS:
    // Every command the queue takes, in order, before it is sent.
    void commandQueued(const controller::command::TCommand &cmd);
    void commandSent(const controller::command::TCommand &cmd);
    // Each sent command again, in order, on a later turn of the event loop,
    // once the sending call is over and its line has been handed to the
    // link. All that were sent in one turn share one posted event, where a
    // queued connection to commandSent costs one per line and receiver.
    void commandWritten(const controller::command::TCommand &cmd);
    void activeCommandChanged();
    // The queue started or stopped refusing every command.
    void blockedChanged(bool blocked);
    // A line refused before it reached the controller, with why in the
    // operator's words; it ends with that error as its final reply.
    void commandRefused(const controller::command::TCommand &cmd, const QString &reason);
};

// How every part of the system offers commands to the controller.
class ISendQueue
{
public:
    virtual ~ISendQueue() = default;

    // Bytes of the commands sent and not yet answered, dropped ones included.
    virtual int sentBytes() const = 0;
    // Bytes of sent lines that left the queue unanswered and that the
    // controller may still hold.
    virtual int droppedUnansweredBytes() const = 0;
    virtual int sentCount() const = 0;
    // Waiting commands, of the context or of all when it is null.
    virtual int queuedCount(command::CommandContext *context) const = 0;
    // True when the command was accepted: sent at once or waiting. Else it
    // was refused: with a reason (a blocked queue, say), it ends with that
    // as its final reply and commandRefused tells it; while the mobile app
    // has control, without a word, for its sender to offer it again; an
    // empty one is not taken.
    virtual bool push(const command::TCommand &command) = 0;
    // Takes the context's commands (all with a null context) out of the queue.
    virtual void remove(bool includeSent, command::CommandContext *context) = 0;
    // Takes out every line that may act, waiting or sent, as after a program
    // end. A query stays: the controller answers it in order, and whoever
    // asked waits for that answer.
    virtual void removeActing() = 0;
    virtual void dump() const = 0;
    virtual const QVariantMap &activeCommandProperties() const = 0;

    QueueEvents *events() { return &m_events; }

private:
    QueueEvents m_events;
};

} // namespace controller
