#pragma once

#include "machine/macro.h"

#include <QKeySequence>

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

private:
    QKeySequence m_keySequence;
};
