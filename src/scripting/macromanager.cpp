#include "macromanager.h"

#include "scripting/macroaction.h"
#include "settings/database/macrossettings.h"

#include <QDebug>

MacroManager::MacroManager(QObject *parent)
    : QObject(parent)
{ }

MacroManager::~MacroManager() = default;

MacroAction *MacroManager::macro(const QUuid &id) const
{
    MacroAction *found = m_macros.value(id);
    if (!found)
        qCritical().noquote() << QStringLiteral("macro with Id '%1' not found").arg(id.toString());
    return found;
}

void MacroManager::loadMacros()
{
    qDeleteAll(m_macros);
    m_macros.clear();
    std::vector<std::unique_ptr<MacroAction>> loaded = MacrosSettings().loadMacros();
    for (std::unique_ptr<MacroAction> &macro : loaded) {
        MacroAction *kept = macro.release();
        kept->setParent(this);
        // A later row under the same uuid replaces the earlier one.
        delete m_macros.value(kept->id());
        m_macros.insert(kept->id(), kept);
    }
}
