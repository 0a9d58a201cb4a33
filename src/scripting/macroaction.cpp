/*
 * Constructs macros that carry a hot key: the base class takes all the other values, and only the
 * key sequence is stored here.
 */
#include "scripting/macroaction.h"

MacroAction::MacroAction() = default;

MacroAction::MacroAction(const QUuid &id, int baseId, int index, const QString &name,
    const QString &description, const QString &script, const QKeySequence &keySequence)
    : Macro(id, baseId, index, name, description, script)
    , m_keySequence(keySequence)
{ }

// Passes the visibility flags and controller id on as well, which the shorter constructor leaves
// to the base class.
MacroAction::MacroAction(const QUuid &id, int baseId, int index, const QString &name,
    const QString &description, const QString &script, bool hidden, bool common, bool show,
    int controllerId, const QKeySequence &keySequence)
    : Macro(id, baseId, index, name, description, script, hidden, common, show, controllerId)
    , m_keySequence(keySequence)
{ }

MacroAction::~MacroAction() = default;
