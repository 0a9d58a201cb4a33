#pragma once

#include <QMetaType>
#include <QObject>
#include <QPointer>
#include <QVariantMap>

// Ties a command object to the program line it came from. It travels on the
// command as the dynamic property "program_meta", so the send queue's copy of
// a running command's properties still names the line after the command is
// gone.
class ProgramCommand
{
public:
    static const char *const propertyName;

    ProgramCommand() = default;

    // The record stored on the command, or a default one; either refers to it.
    static ProgramCommand fromCommand(QObject *command);
    // Stores a new record on the command. For every streamed line: it reads
    // nothing first, and the stored record holds no reference to its command.
    static void tag(QObject *command, int ownerId, int lineIndex);
    // The record stored in a command's dynamic properties, or a default one.
    static ProgramCommand fromProperties(const QVariantMap &properties);

    int lineIndex() const { return m_lineIndex; }
    int ownerId() const { return m_ownerId; }
    void setOwnerId(int id) { m_ownerId = id; }
    // Also stores the record on its command.
    void setLineIndex(int index);
    // Does nothing once the command is gone.
    void store();

private:
    QPointer<QObject> m_command;
    int m_ownerId = 0;
    int m_lineIndex = -1;
};

Q_DECLARE_METATYPE(ProgramCommand)
