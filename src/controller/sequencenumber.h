#pragma once

#include "command/command.h"
#include "util/error.h"

#include <QObject>
#include <QWeakPointer>

#include <array>

namespace controller {

// Numbers text commands on the wire so that replies find their command while
// several are in flight. A command's bytes go out as the line, 0xC0, three
// digits, 0xC0 and "\r"; the controller ends each reply line for it with the
// same frame. A number stays taken until its command is done, which is the
// moment the last strong reference to it goes.
class SequenceNumber : public QObject
{
    Q_OBJECT
public:
    static constexpr int frameSize = 5;
    static constexpr int numberCount = 256;

    explicit SequenceNumber(QObject *parent = nullptr);

    static bool needsFrame(const command::TCommand &command);
    static int frameOverhead(const command::TCommand &command);
    static int wireSize(const command::TCommand &command);

    // The next free number after the last one given, or -1 when all are taken.
    int nextNumber();

    // The bytes to send; number receives the command's number, or -1 when the
    // command goes out unframed. Returns empty bytes and fills error (of
    // error::SendQueueCategory) when the command cannot be framed: every
    // number is taken, or its line holds a line break of its own.
    QByteArray frame(const command::TCommand &command, int *number, error::Error *error = nullptr);

    // The number framed at the very end of a reply, or -1.
    static int parseNumber(const QString &reply);

    // The command a reply belongs to, with the frame cut from the reply; null
    // and the reply untouched when its number is not taken.
    command::TCommand takeCommand(QString &reply);

    // The number the command was framed with while it holds it, else -1.
    int numberOf(const command::Command *command) const;
    // A reserved number is not given out, whoever held it: the controller
    // may still answer a line of a command that is gone.
    void reserve(int number, bool reserved);

private:
    bool isTaken(int number) const
    {
        return !m_holders[size_t(number)].isNull() || m_reserved[size_t(number)];
    }

    int m_lastNumber = 0;
    // The command each number was last given to. A weak reference turns null
    // when the command's last holder lets go, just before it says done, so a
    // null entry is a free number and nothing has to watch for done.
    std::array<QWeakPointer<command::Command>, numberCount> m_holders;
    std::array<bool, numberCount> m_reserved {};
    // Reused for every frame while nobody holds the previous one.
    QByteArray m_framed;
};

} // namespace controller
