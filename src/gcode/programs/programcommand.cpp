/*
 * Keeps a ProgramCommand record in a dynamic property of a command object. Reading gives a copy,
 * so a change to it reaches the command only through store(), which setLineIndex calls and
 * setOwnerId does not.
 */
#include "programcommand.h"

const char *const ProgramCommand::propertyName = "program_meta";

namespace {

const int metaType = qRegisterMetaType<ProgramCommand>("ProgramCommand");

ProgramCommand fromValue(const QVariant &value, ProgramCommand fallback)
{
    // A property that was never set reads as an invalid variant.
    if (!value.isValid())
        return fallback;
    // Any other type converts, or fails to the default record.
    return value.value<ProgramCommand>();
}

} // namespace

ProgramCommand ProgramCommand::fromCommand(QObject *command)
{
    Q_UNUSED(metaType)
    ProgramCommand record
        = fromValue(command ? command->property(propertyName) : QVariant(), ProgramCommand());
    // Set after the read, since a record written by tag() has no reference to its command and
    // store() would do nothing without one.
    record.m_command = command;
    return record;
}

void ProgramCommand::tag(QObject *command, int ownerId, int lineIndex)
{
    if (!command)
        return;
    ProgramCommand record;
    record.m_ownerId = ownerId;
    record.m_lineIndex = lineIndex;
    command->setProperty(propertyName, QVariant::fromValue(record));
}

ProgramCommand ProgramCommand::fromProperties(const QVariantMap &properties)
{
    static const QString key = QString::fromLatin1(propertyName);
    return fromValue(properties.value(key), ProgramCommand());
}

void ProgramCommand::setLineIndex(int index)
{
    m_lineIndex = index;
    store();
}

void ProgramCommand::store()
{
    if (QObject *command = m_command.data())
        command->setProperty(propertyName, QVariant::fromValue(*this));
}
