/*
 * Joins a macro with its hot key, builds the label that shows both, and finds a key name that two
 * hot keys share. Label and comparison both use the portable text of the key sequence, which does
 * not vary with platform or language.
 */
#include "settings/records/macroaction.h"

#include <QRegularExpression>

MacroAction::MacroAction() = default;

MacroAction::MacroAction(const QUuid &id, int baseId, int index, const QString &name,
    const QString &description, const QString &script, const QKeySequence &keySequence)
    : Macro(id, baseId, index, name, description, script)
    , m_keySequence(keySequence)
{ }

MacroAction::MacroAction(const QUuid &id, int baseId, int index, const QString &name,
    const QString &description, const QString &script, bool hidden, bool common, bool show,
    int controllerId, const QKeySequence &keySequence)
    : Macro(id, baseId, index, name, description, script, hidden, common, show, controllerId)
    , m_keySequence(keySequence)
{ }

MacroAction::~MacroAction() = default;

QString MacroAction::text() const
{
    const QString keys = m_keySequence.toString(QKeySequence::PortableText);
    const QString description = this->description();
    // Parentheses are added only when both parts exist: "Probe" with F5 gives "Probe (F5)", while
    // either one alone stands bare.
    const bool both = !description.isEmpty() && !keys.isEmpty();
    return QStringLiteral("%1%2%3").arg(description, both ? QStringLiteral(" (") + keys : keys,
        both ? QStringLiteral(")") : QString());
}

QString MacroAction::commonKey(const MacroAction *macro, const QString &keys)
{
    if (!macro)
        return QString();
    // Both sides go through the same splitting, so their parts compare as plain, case-sensitive
    // strings.
    const QStringList own
        = splitKeySequenceText(macro->m_keySequence.toString(QKeySequence::PortableText));
    const QStringList given = splitKeySequenceText(keys);
    for (const QString &key : given) {
        if (own.contains(key))
            return key;
    }
    return QString();
}

QStringList MacroAction::splitKeySequenceText(const QString &text)
{
    // Plus is no separator, so "Ctrl+A, F5" gives "Ctrl+A" and "F5".
    static const QRegularExpression separators(QStringLiteral("[,|]"));
    QStringList keys = text.split(separators, Qt::SkipEmptyParts);
    for (QString &key : keys)
        key = key.simplified().remove(QLatin1Char('"'));
    return keys;
}
