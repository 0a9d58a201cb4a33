#include "macromanager.h"

#include "machine/applicationcontroller.h"
#include "scripting/macroaction.h"
#include "settings/database/macrossettings.h"

#include <QDebug>

namespace {

MacroManager *theManager = nullptr;

} // namespace

MacroManager::MacroManager(QObject *parent)
    : QObject(parent)
{
    theManager = this;
}

MacroManager::~MacroManager()
{
    if (theManager == this)
        theManager = nullptr;
}

MacroManager *MacroManager::instance() { return theManager; }

MacroManager *macroManager() { return MacroManager::instance(); }

MacroAction *MacroManager::macro(const QUuid &id) const
{
    MacroAction *found = m_macros.value(id);
    if (!found)
        qCritical().noquote() << QStringLiteral("macro with Id '%1' not found").arg(id.toString());
    return found;
}

void MacroManager::insertMacro(MacroAction *macro)
{
    if (!macro)
        return;
    macro->setParent(this);
    MacroAction *previous = m_macros.value(macro->id());
    if (previous != macro)
        delete previous;
    m_macros.insert(macro->id(), macro);
}

void MacroManager::addUserMacro(MacroAction *macro) { insertMacro(macro); }

void MacroManager::removeMacros(const QStringList &uuids)
{
    for (const QString &text : uuids) {
        MacroAction *macro = m_macros.take(QUuid::fromString(text));
        if (!macro)
            continue;
        MacrosSettings().removeMacro(macro->baseId());
        delete macro;
    }
}

void MacroManager::saveUserMacros()
{
    const int controllerId = connectedControllerId();
    MacrosSettings store;
    for (MacroAction *macro : qAsConst(m_macros))
        store.saveMacro(macro, controllerId);
}

void MacroManager::loadMacros()
{
    qDeleteAll(m_macros);
    m_macros.clear();
    std::vector<std::unique_ptr<MacroAction>> loaded = MacrosSettings().loadMacros();
    for (std::unique_ptr<MacroAction> &macro : loaded)
        insertMacro(macro.release());
}
