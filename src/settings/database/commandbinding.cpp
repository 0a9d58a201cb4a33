/*
 * Holds one command binding and turns its macro list into text and back for storage.
 * macrosToString and macrosFromString are a pair, so the separator and the uuid format must change
 * in both.
 */
#include "settings/database/commandbinding.h"

#include <QStringList>

CommandBinding::CommandBinding()
    : m_uuid(QUuid::createUuid())
{ }

CommandBinding::CommandBinding(const QUuid &uuid, int id, int index, const QString &command,
    const QList<QUuid> &macros, bool enabled, bool common, int controllerId)
    : m_uuid(uuid)
    , m_id(id)
    , m_index(index)
    , m_command(command)
    , m_macros(macros)
    , m_enabled(enabled)
    , m_common(common)
    , m_controllerId(controllerId)
{ }

QString CommandBinding::macrosToString(const QList<QUuid> &macros)
{
    // Empty, not null: a null text would be stored as NULL.
    if (macros.isEmpty())
        return QStringLiteral("");
    QStringList texts;
    texts.reserve(macros.size());
    for (const QUuid &uuid : macros)
        texts << uuid.toString(QUuid::WithBraces);
    return texts.join(QLatin1Char(','));
}

QList<QUuid> CommandBinding::macrosFromString(const QString &text)
{
    QList<QUuid> macros;
    // Skipping empty parts makes the empty text give an empty list; a plain split would yield one
    // empty piece and so one null uuid.
    const QStringList pieces = text.split(QLatin1Char(','), Qt::SkipEmptyParts);
    for (const QString &piece : pieces)
        macros << QUuid::fromString(piece);
    return macros;
}
