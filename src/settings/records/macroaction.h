#pragma once

#include "machine/macro.h"

#include <QKeySequence>
#include <QStringList>

// A macro with the hot key that runs it.
class MacroAction : public Macro
{
    Q_OBJECT
public:
    MacroAction();
    // Not hidden, common, shown, of no controller.
    MacroAction(const QUuid &id, int baseId, int index, const QString &name,
        const QString &description, const QString &script, const QKeySequence &keySequence);
    MacroAction(const QUuid &id, int baseId, int index, const QString &name,
        const QString &description, const QString &script, bool hidden, bool common, bool show,
        int controllerId, const QKeySequence &keySequence);
    ~MacroAction() override;

    QKeySequence keySequence() const { return m_keySequence; }
    void setKeySequence(const QKeySequence &keySequence) { m_keySequence = keySequence; }

    // The description with the hot key in parentheses.
    QString text() const;
    // The first key name of keys that the macro's hot key uses too, or empty.
    static QString commonKey(const MacroAction *macro, const QString &keys);
    // The key names of a hot-key text: parts between "," and "|", each
    // simplified and without quotes.
    static QStringList splitKeySequenceText(const QString &text);

Q_SIGNALS:
    // The uuid text, with braces: a control bound to the macro was pressed.
    void executeMacro(const QString &id);

private:
    QKeySequence m_keySequence;
};
