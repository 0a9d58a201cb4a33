/*
 * Builds three macro pages, puts each on its own tab and stores them as one. The pages share the
 * macro manager, so storing one can disturb the others; save() therefore fixes their order and
 * holds reloads meanwhile.
 */
#include "ui/settings/macrostabspage.h"

#include "ui_macrostabspage.h"

#include "services/mainproviderinheritable.h"
#include "settings/mainsettings.h"
#include "ui/settings/builtinmacrospages.h"
#include "ui/settings/macrossettingspage.h"

#include <QVBoxLayout>

namespace {

// The pages are created without a parent; adding one to the tab's layout makes the tab its owner.
void placeOnTab(QWidget *tab, QWidget *page)
{
    QLayout *layout = tab->layout();
    if (!layout)
        layout = new QVBoxLayout(tab);
    layout->addWidget(page);
}

} // namespace

MacrosTabsPage::MacrosTabsPage(QWidget *parent)
    : QWidget(parent)
    , m_ui(std::make_unique<Ui::MacrosTabsPage>())
{
    m_ui->setupUi(this);
    m_macrosPage = new MacrosSettingsPage();
    placeOnTab(m_ui->tab, m_macrosPage);
    m_probeMacrosPage = new ProbeMacrosSettingsPage();
    placeOnTab(m_ui->tab_2, m_probeMacrosPage);
    m_toolChangeMacrosPage = new ToolChangeMacrosSettingsPage();
    placeOnTab(m_ui->tab_3, m_toolChangeMacrosPage);
    const MainSettings *settings = MainProviderInheritable::mainSettings();
    // Tabs count from 0, so this is the second one. Without settings it is hidden.
    m_ui->tabWidget->setTabVisible(1, settings && settings->panelProbeVisible.value());
}

MacrosTabsPage::~MacrosTabsPage() = default;

// The macros page announces a reload at the end of its save. Both other pages are put on hold
// before that and released only after the last store, so their unsaved edits survive until their
// own turn.
void MacrosTabsPage::save()
{
    m_probeMacrosPage->holdReloads();
    m_toolChangeMacrosPage->holdReloads();
    m_macrosPage->save();
    m_probeMacrosPage->save();
    m_toolChangeMacrosPage->save();
    m_probeMacrosPage->releaseReloads();
    m_toolChangeMacrosPage->releaseReloads();
}

void MacrosTabsPage::discardChanges() { m_macrosPage->discardChanges(); }
