/*
 * Passes load and save calls through a tree of adapters: each handles its own binders first, then
 * its children in the order they were added. Binders belong to the adapter and are deleted by it;
 * children are only referred to and must be removed before they are destroyed.
 */
#include "settingsadapter.h"

#include <QScopeGuard>

SettingsAdapterBase::~SettingsAdapterBase() { qDeleteAll(m_binders); }

void SettingsAdapterBase::init(MainSettings *) { }

namespace {

void loadAll(const QList<ui_binders::UIBinder *> &binders)
{
    for (ui_binders::UIBinder *binder : binders) {
        binder->load();
        // The callback is optional and runs right after its own binder, before the next one loads.
        if (binder->onLoad())
            binder->onLoad()();
    }
}

} // namespace

void SettingsAdapterBase::load()
{
    loadAll(m_binders);
    for (SettingsAdapterBase *child : qAsConst(m_children))
        child->load();
}

void SettingsAdapterBase::loadFrom(MainSettings *other)
{
    const QList<ui_binders::UIBinder *> binders = bindersFor(other);
    // The temporary binders are freed on leaving the function, even by an exception; m_binders is
    // not involved.
    const auto release = qScopeGuard([&binders] { qDeleteAll(binders); });
    loadAll(binders);
    for (SettingsAdapterBase *child : qAsConst(m_children))
        child->loadFrom(other);
}

// An adapter that does not override this loads nothing of its own in loadFrom, though its children
// are still asked.
QList<ui_binders::UIBinder *> SettingsAdapterBase::bindersFor(MainSettings *) { return {}; }

void SettingsAdapterBase::save()
{
    for (ui_binders::UIBinder *binder : qAsConst(m_binders)) {
        binder->save();
        if (binder->onSave())
            binder->onSave()();
    }
    for (SettingsAdapterBase *child : qAsConst(m_children))
        child->save();
}

void SettingsAdapterBase::addChildAdapters(
    const QList<SettingsAdapterBase *> &adapters, MainSettings *settings)
{
    for (SettingsAdapterBase *adapter : adapters) {
        if (adapter && !m_children.contains(adapter))
            m_children.append(adapter);
    }
    // Every child is initialised, including those added by earlier calls, so init has to bear
    // repetition.
    for (SettingsAdapterBase *child : qAsConst(m_children))
        child->init(settings);
}

void SettingsAdapterBase::removeChildAdapters(const QList<SettingsAdapterBase *> &adapters)
{
    for (SettingsAdapterBase *adapter : adapters)
        m_children.removeOne(adapter);
}

void SettingsAdapterBase::setBinders(const QList<ui_binders::UIBinder *> &binders)
{
    // The old binders are all deleted, so the new list must not contain one of them.
    const QList<ui_binders::UIBinder *> previous = m_binders;
    m_binders = binders;
    qDeleteAll(previous);
}
