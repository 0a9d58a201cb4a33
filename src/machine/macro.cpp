/*
 * Fills macros from given fields and prints them as one line of debug text.
 */
#include "macro.h"

#include <QDebug>

Macro::Macro() = default;

Macro::Macro(const QUuid &id, int baseId, int index, const QString &name,
    const QString &description, const QString &script)
    : m_id(id)
    , m_baseId(baseId)
    , m_index(index)
    , m_name(name)
    , m_description(description)
    , m_script(script)
{ }

// The shorter constructor leaves the flags at their defaults: visible, common, shown and without a
// controller. This one sets them all except the temporary flag, which starts false and has its own
// setter.
Macro::Macro(const QUuid &id, int baseId, int index, const QString &name,
    const QString &description, const QString &script, bool hidden, bool common, bool show,
    int controllerId)
    : m_id(id)
    , m_baseId(baseId)
    , m_index(index)
    , m_name(name)
    , m_description(description)
    , m_script(script)
    , m_hidden(hidden)
    , m_common(common)
    , m_controllerId(controllerId)
    , m_show(show)
{ }

Macro::~Macro() = default;

QDebug operator<<(QDebug debug, const Macro &macro)
{
    // One pass over the pattern: a script holding "%2" must stay as it is.
    const QString text
        = QStringLiteral("Macro{id:%1, index:%2, name:%3, description:%4, script:%5, hidden:%6}")
              .arg(macro.id().toString(QUuid::WithBraces), QString::number(macro.index()),
                  macro.name(), macro.description(), macro.script(),
                  QString::number(macro.isHidden() ? 1 : 0));
    // Puts the stream's quoting back on return, so noquote affects this text alone. Without
    // noquote the text would appear in quotes, with the script's line breaks escaped.
    const QDebugStateSaver saver(debug);
    debug.noquote() << text;
    return debug;
}
