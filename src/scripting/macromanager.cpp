/*
 * Holds the macros in a map keyed by uuid, owns them and stores them through MacrosSettings.
 * Objects enter through insertMacro, which deletes what it displaces, and leave by take and
 * delete, or all together at a load or at destruction. What the operator may pick is decided by a
 * dynamic property on the object plus two fixed names, and the lists handed out pass through
 * filteredByController last. Saving probe or tool-change macros ends in loadMacros, so macro
 * pointers taken from here earlier are dead once such a call returns.
 */
#include "macromanager.h"

#include "machine/applicationcontroller.h"
#include "settings/database/macrossettings.h"
#include "settings/database/mainprovider.h"
#include "settings/database/settingsbase.h"
#include "settings/records/macroaction.h"

#include <QDebug>

#include <algorithm>

namespace {

MacroManager *theManager = nullptr;

const char userMacroProperty[] = "user_macro";

// The tool-change macros the operator may pick besides the user macros.
bool isSelectableToolChange(const MacroAction *macro)
{
    return macro->name() == QLatin1String("atc_tool_change")
        || macro->name() == QLatin1String("manual_tool_change");
}

} // namespace

MacroManager::MacroManager(QObject *parent)
    : QObject(parent)
{
    // The manager built last is the one instance() returns.
    theManager = this;
}

MacroManager::~MacroManager()
{
    // An older manager that dies must not clear the pointer of a newer one.
    if (theManager == this)
        theManager = nullptr;
    // The macros are also Qt children of the manager; deleted here, each leaves its parent's list,
    // so the QObject destructor does not delete it again.
    qDeleteAll(m_macros);
}

MacroManager *MacroManager::instance() { return theManager; }

MacroManager *macroManager() { return MacroManager::instance(); }

void MacroManager::insertMacro(MacroAction *macro)
{
    if (!macro)
        return;
    MacroAction *previous = m_macros.value(macro->id());
    // Without this test, inserting a held macro again would delete it and then store the dead
    // pointer.
    if (previous == macro)
        return;
    delete previous;
    macro->setParent(this);
    m_macros.insert(macro->id(), macro);
}

void MacroManager::addUserMacro(MacroAction *macro)
{
    if (!macro)
        return;
    macro->setProperty(userMacroProperty, true);
    insertMacro(macro);
}

bool MacroManager::isUserMacro(const QObject *macro)
{
    // An object that was never marked gives an invalid QVariant, which reads as false.
    return macro && macro->property(userMacroProperty).toBool();
}

bool MacroManager::contains(const QUuid &id) const { return m_macros.contains(id); }

bool MacroManager::contains(const QString &id) const { return contains(QUuid(id)); }

MacroAction *MacroManager::macro(const QUuid &id) const
{
    MacroAction *found = m_macros.value(id);
    if (!found)
        qCritical().noquote() << QStringLiteral("macro with Id '%1' not found").arg(id.toString());
    return found;
}

MacroAction *MacroManager::macroById(const QString &id) const { return macro(QUuid(id)); }

MacroAction *MacroManager::macroByName(const QString &name) const
{
    for (MacroAction *macro : m_macros) {
        if (macro->name() == name)
            return macro;
    }
    return nullptr;
}

QList<MacroAction *> MacroManager::filteredByController(QList<MacroAction *> macros) const
{
    const int controllerId = connectedControllerId();
    // Controller id 0 fits every controller: with controller 2 connected, macros of 0 and 2 stay
    // and one of 3 goes.
    macros.erase(std::remove_if(macros.begin(), macros.end(),
                     [controllerId](const MacroAction *macro) {
                         return macro->controllerId() != 0 && macro->controllerId() != controllerId;
                     }),
        macros.end());
    // Stable, so macros of equal index keep the uuid order of the map; the hidden ones, loaded
    // with index -1, come before those from 0 up.
    std::stable_sort(macros.begin(), macros.end(),
        [](const MacroAction *a, const MacroAction *b) { return a->index() < b->index(); });
    return macros;
}

QList<MacroAction *> MacroManager::macros() const
{
    return filteredByController(m_macros.values());
}

QList<MacroAction *> MacroManager::selectableMacros() const
{
    QList<MacroAction *> selectable;
    for (MacroAction *macro : m_macros) {
        if (isUserMacro(macro) || isSelectableToolChange(macro))
            selectable.append(macro);
    }
    return filteredByController(selectable);
}

MacroAction *MacroManager::selectableMacroAt(int index) const
{
    // Positions count within the filtered and sorted list, so an index may mean another macro
    // after a load or a change of controller.
    const QList<MacroAction *> selectable = selectableMacros();
    return index >= 0 && index < selectable.size() ? selectable.at(index) : nullptr;
}

bool MacroManager::isSelectableIndex(int index) const
{
    return index >= 0 && index < selectableMacros().size();
}

void MacroManager::removeMacro(const QUuid &id) { delete m_macros.take(id); }

void MacroManager::removeMacro(MacroAction *macro)
{
    if (macro)
        removeMacro(macro->id());
}

void MacroManager::removeTemporaryMacro(const QUuid &id)
{
    // Looked up in the map, not with macro(), so an id already gone leaves no critical log line.
    const MacroAction *macro = m_macros.value(id);
    if (macro && macro->isTemporary())
        removeMacro(id);
}

void MacroManager::removeMacros(const QStringList &uuids)
{
    for (const QString &text : uuids) {
        // An unknown or repeated id finds nothing and is skipped.
        MacroAction *macro = m_macros.take(QUuid(text));
        if (!macro)
            continue;
        MacrosSettings().removeMacro(macro->baseId());
        delete macro;
    }
}

void MacroManager::saveUserMacroRow(MacroAction *macro, int controllerId)
{
    const int rowId = MacrosSettings().saveMacro(macro, controllerId);
    // 0 leaves the macro's row id as it was; any other value becomes the id by which removeMacros
    // later deletes the row.
    if (rowId != 0)
        macro->setBaseId(rowId);
}

void MacroManager::saveUserMacros()
{
    const int controllerId = connectedControllerId();
    bool saved = false;
    const auto saveRows = [this, controllerId, &saved] {
        for (MacroAction *macro : qAsConst(m_macros)) {
            if (!isUserMacro(macro))
                continue;
            saveUserMacroRow(macro, controllerId);
            saved = true;
        }
    };
    // One commit and one write of the index for all rows, not one of each
    // a row: each waits for the disk.
    if (SettingsBase *database = applicationDatabase())
        database->storeTogether(saveRows);
    else
        saveRows();
    // With no user macro held, the stored index is left alone.
    if (saved)
        MacrosSettings().setNextMacroIndex(m_nextMacroIndex);
}

void MacroManager::saveUserMacro(const QString &name)
{
    MacroAction *macro = macroByName(name);
    if (isUserMacro(macro))
        saveUserMacroRow(macro, connectedControllerId());
}

void MacroManager::saveUserMacroById(const QUuid &id)
{
    MacroAction *macro = m_macros.value(id);
    if (isUserMacro(macro))
        saveUserMacroRow(macro, connectedControllerId());
}

void MacroManager::saveProbeMacros(const QList<MacroAction *> &macros)
{
    MacrosSettings store;
    for (MacroAction *macro : macros) {
        if (macro)
            store.saveProbeMacro(macro);
    }
    // Must follow all the saves: it deletes the held objects, which the list may point to, along
    // with their unsaved changes.
    loadMacros();
}

void MacroManager::saveToolChangeMacros(const QList<MacroAction *> &macros)
{
    MacrosSettings store;
    for (MacroAction *macro : macros) {
        if (macro)
            store.saveToolChangeMacro(macro);
    }
    loadMacros();
}

void MacroManager::loadMacros()
{
    // qDeleteAll leaves the dead pointers in the map; without the clear, insertMacro would find
    // one as the previous macro and delete it twice.
    qDeleteAll(m_macros);
    m_macros.clear();
    MacrosSettings store;
    std::vector<std::unique_ptr<MacroAction>> user = store.loadMacros();
    std::vector<std::unique_ptr<MacroAction>> hidden = store.loadProbeMacros();
    std::vector<std::unique_ptr<MacroAction>> toolChange = store.loadToolChangeMacros();
    std::move(toolChange.begin(), toolChange.end(), std::back_inserter(hidden));
    // Kept only by the manager and the panels; never offered in macro lists.
    for (std::unique_ptr<MacroAction> &macro : hidden) {
        macro->setIndex(-1);
        macro->setHidden(true);
        macro->setShown(false);
    }
    // Marked before the hidden ones go in: one of those that takes a user
    // macro's uuid replaces it, mark and all.
    for (std::unique_ptr<MacroAction> &macro : user)
        addUserMacro(macro.release());
    for (std::unique_ptr<MacroAction> &macro : hidden)
        insertMacro(macro.release());
    m_nextMacroIndex = store.nextMacroIndex();
    // Emitted last, so listeners find the full set and the next index in place.
    Q_EMIT macrosLoaded();
}

void MacroManager::reloadMacros()
{
    MacrosSettings store;
    // The objects stay the same, so pointers to them remain valid and macrosLoaded is not needed.
    for (MacroAction *macro : qAsConst(m_macros))
        store.reloadMacro(macro);
}
