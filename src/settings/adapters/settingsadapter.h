#pragma once

#include "uibinder.h"

#include <QList>
#include <QObject>

#include <functional>

class MainSettings;

// Ties a form to the settings through its binders and chains the adapters
// of child widgets into a tree, which the main window and the settings
// dialog walk: load shows the settings in the widgets, save copies the
// widgets into the settings. An adapter never writes a file.
class SettingsAdapterBase
{
public:
    SettingsAdapterBase() = default;
    virtual ~SettingsAdapterBase();
    SettingsAdapterBase(const SettingsAdapterBase &) = delete;
    SettingsAdapterBase &operator=(const SettingsAdapterBase &) = delete;

    virtual void init(MainSettings *settings);

    // Each binder, then each child's subtree, in order.
    void load();
    void save();

    // Appends the adapters not yet children, then initialises every child.
    void addChildAdapters(const QList<SettingsAdapterBase *> &adapters, MainSettings *settings);
    // Forgets them as children; deletes nothing.
    void removeChildAdapters(const QList<SettingsAdapterBase *> &adapters);

    // The load walk from another settings object, such as the defaults: each
    // adapter makes its binders anew for it, loads them and deletes them, so
    // that its own binders go on serving the settings they were made for.
    void loadFrom(MainSettings *other);

    const QList<ui_binders::UIBinder *> &binders() const { return m_binders; }
    const QList<SettingsAdapterBase *> &children() const { return m_children; }

protected:
    // Takes the binders over, deleting those held until now.
    void setBinders(const QList<ui_binders::UIBinder *> &binders);
    // New binders of the adapter's form for other; none before the first
    // init, or in an adapter without a form.
    virtual QList<ui_binders::UIBinder *> bindersFor(MainSettings *other);

private:
    QList<ui_binders::UIBinder *> m_binders;
    QList<SettingsAdapterBase *> m_children;
};

// The adapter of one designer form. Its binders are made once, at the first
// init, when the form exists.
template <class Form> class SettingsAdapter : public SettingsAdapterBase
{
public:
    using FormGetter = std::function<Form *()>;

    // form gives the holder's form struct; it is called only from init.
    explicit SettingsAdapter(FormGetter form)
        : m_form(std::move(form))
    { }
    ~SettingsAdapter() override { m_form = nullptr; }

    void init(MainSettings *settings) override
    {
        Form *form = m_form();
        if (!m_initialised) {
            m_initialised = true;
            setBinders(getBinders(form, settings));
        }
        addChildAdapters(childAdapters(), settings);
    }

    // The binders of the form, new, in walk order.
    virtual QList<ui_binders::UIBinder *> getBinders(Form *form, MainSettings *settings) = 0;
    // Asked at every init; never holds a null entry.
    virtual QList<SettingsAdapterBase *> childAdapters() { return {}; }

    bool isInitialised() const { return m_initialised; }

protected:
    QList<ui_binders::UIBinder *> bindersFor(MainSettings *other) override
    {
        return m_initialised ? getBinders(m_form(), other) : QList<ui_binders::UIBinder *> {};
    }

private:
    FormGetter m_form;
    bool m_initialised = false;
};
