/*
 * Copies one controller's settings out of the machine database into another SQLite file, table by
 * table. Records are loaded through the settings stores, which read the machine database, and
 * saved to the target, with old ids cleared where the copy numbers its rows anew. The order
 * matters: the wildcard controller row comes before everything filed under its id, and work
 * profiles and command bindings come before the executive nodes, which need the maps from old to
 * new ids.
 */
#include "services/executivenode/baseclone.h"

#include "services/executivenode/executivenode.h"
#include "services/executivenode/executorssettings.h"
#include "settings/database/backgroundtaskssettings.h"
#include "settings/database/commandbinding.h"
#include "settings/database/macrocallssettings.h"
#include "settings/database/macrossettings.h"
#include "settings/database/mainprovider.h"
#include "settings/database/settingsbase.h"
#include "settings/database/workprofilesettings.h"
#include "settings/records/macroaction.h"

#include <QDebug>
#include <QFileInfo>

#include <memory>

namespace {

const QString cloneConnection = QStringLiteral("clone");

// Compares canonical paths, so a link or a path with ".." in it still counts as the file it leads
// to.
bool isSameFile(const QString &a, const QString &b)
{
    const QString canonicalA = QFileInfo(a).canonicalFilePath();
    // canonicalFilePath() is empty for a file that does not exist. Without the first test two
    // missing files would compare equal; with it, a target yet to be created is never taken for
    // the machine database.
    return !canonicalA.isEmpty() && canonicalA == QFileInfo(b).canonicalFilePath();
}

} // namespace

BaseClone::BaseClone(QObject *parent)
    : QObject(parent)
{ }

// All checks that can refuse the job stand before SettingsBase::open, because opening already
// destroys what the target held.
bool BaseClone::clone(const QString &fileName, int sourceControllerId)
{
    const SettingsBase *live = applicationDatabase();
    // The stores read the machine database; without one there is nothing to
    // copy, and a target they fell back on would be that database.
    if (!live) {
        qWarning() << "Database clone: no machine database to copy from";
        return false;
    }
    // Opening the live file for the copy would empty it.
    if (isSameFile(SettingsBase::absolutePath(fileName), live->filePath())) {
        qWarning() << "Database clone refused: the target is the machine database itself:"
                   << fileName;
        return false;
    }
    // Owned here, so the target is released on every return path; the copy steps only borrow it.
    const std::unique_ptr<SettingsBase> target(
        SettingsBase::open(fileName, cloneConnection, false));
    if (!target) {
        qWarning() << "Database clone: the target cannot be opened:" << fileName;
        return false;
    }
    // Opening emptied every table, the row the password lock writes to
    // included: without it a backup in use could never be locked.
    const bool lockable = insertEmptySecurity(target.get());
    copyBackgroundTasks(target.get());
    // The id the copied rows are filed under in place of sourceControllerId.
    const int newControllerId = insertWildcardController(target.get());
    const IdMap workProfileIds
        = copyWorkProfiles(target.get(), newControllerId, sourceControllerId);
    copyMacros(target.get(), newControllerId, sourceControllerId);
    const IdMap bindingIds = copyCommandBindings(target.get(), newControllerId, sourceControllerId);
    copyProbeMacros(target.get());
    copyProbeParams(target.get());
    copyExecutiveNodes(
        target.get(), newControllerId, sourceControllerId, workProfileIds, bindingIds);
    // An id of 0 stands for a failed insert, so success needs both the password row and the
    // controller row in place.
    return lockable && newControllerId != 0;
}

bool BaseClone::insertEmptySecurity(SettingsBase *target)
{
    return target->executeInsert(
               QStringLiteral("INSERT INTO security(mprop_change_password) VALUES ('');"))
        != 0;
}

void BaseClone::copyBackgroundTasks(SettingsBase *target)
{
    // The store reads the machine database; only the last argument of save() sends the tasks
    // elsewhere. The ids are changed in the loaded list alone.
    BackgroundTasksSettings store;
    QList<controller::BackgroundTaskAttributes> tasks = store.load();
    for (controller::BackgroundTaskAttributes &task : tasks)
        task.id.setValue(-1);
    store.save(tasks, {}, target);
}

int BaseClone::insertWildcardController(SettingsBase *target)
{
    return target->executeInsert(
        QStringLiteral("INSERT INTO controllers(board_serial) VALUES(:board_serial) "),
        { { QStringLiteral(":board_serial"), QStringLiteral("Any") } });
}

BaseClone::IdMap BaseClone::copyWorkProfiles(
    SettingsBase *target, int newControllerId, int sourceControllerId)
{
    IdMap ids;
    WorkProfileSettings store;
    QList<WorkProfile> profiles = store.load(sourceControllerId);
    // The old id has to be read before setId(0) wipes it, since it is the key under which the
    // nodes look up their profile later. A profile with id 7 that the target stores as 1 leaves
    // the entry 7 -> 1.
    for (WorkProfile &profile : profiles) {
        const int oldId = profile.id();
        profile.setId(0);
        ids.insert(oldId, store.save(profile, newControllerId, target));
    }
    return ids;
}

void BaseClone::copyMacros(SettingsBase *target, int newControllerId, int sourceControllerId)
{
    MacrosSettings store;
    const std::vector<std::unique_ptr<MacroAction>> macros = store.loadMacros();
    for (const std::unique_ptr<MacroAction> &macro : macros) {
        // Keeps the source controller's own macros and the common ones. With source 3, a macro of
        // controller 3 or a common one is copied, and one that belongs only to controller 5 is
        // skipped.
        if (macro->controllerId() != sourceControllerId && !macro->isCommon())
            continue;
        macro->setBaseId(0);
        store.saveMacro(macro.get(), newControllerId, target);
    }
}

BaseClone::IdMap BaseClone::copyCommandBindings(
    SettingsBase *target, int newControllerId, int sourceControllerId)
{
    IdMap ids;
    MacroCallsSettings store;
    const std::vector<std::unique_ptr<CommandBinding>> bindings = store.load();
    for (const std::unique_ptr<CommandBinding> &binding : bindings) {
        // The same choice as for macros. Skipped bindings get no entry in the map, so the map
        // holds exactly the bindings that exist in the copy.
        if (binding->controllerId() != sourceControllerId && !binding->isCommon())
            continue;
        const int oldId = binding->id();
        binding->setId(0);
        ids.insert(oldId, store.save(binding.get(), newControllerId, target));
    }
    return ids;
}

// Probe macros are neither filtered by controller nor filed under one, so this needs no controller
// id and can run at any point after the target is open.
void BaseClone::copyProbeMacros(SettingsBase *target)
{
    MacrosSettings store;
    const std::vector<std::unique_ptr<MacroAction>> macros = store.loadProbeMacros();
    for (const std::unique_ptr<MacroAction> &macro : macros)
        store.saveProbeMacro(macro.get(), target);
}

void BaseClone::copyProbeParams(SettingsBase *target)
{
    MacrosSettings store;
    store.saveProbeParams(store.loadProbeParams(), target);
}

void BaseClone::copyExecutiveNodes(SettingsBase *target, int newControllerId,
    int sourceControllerId, const IdMap &workProfileIds, const IdMap &bindingIds)
{
    ExecutorsSettings store;
    // Every tool type: a backup taken outside advanced mode keeps the nodes
    // that mode hides.
    const QList<executivenode::ExecutiveNode *> nodes
        = store.loadNodes(sourceControllerId, ExecutorsSettings::ToolTypes::All);
    for (executivenode::ExecutiveNode *node : nodes) {
        // The loaded nodes come as plain pointers that this loop has to delete; each one goes at
        // the end of its own round, after it was saved.
        const std::unique_ptr<executivenode::ExecutiveNode> owned(node);
        node->setId(0);
        // The argument still reads the old profile id, which is then replaced. With the entry 7 ->
        // 1 a node on profile 7 moves to 1; a node whose profile was not copied gets 0 rather than
        // an id that could belong to another profile in the copy.
        node->setWorkProfileId(workProfileIds.value(node->workProfileId(), 0));
        store.saveNode(node, newControllerId, target, &bindingIds);
    }
}
