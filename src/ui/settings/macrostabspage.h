#pragma once

#include <QWidget>

#include <memory>

class MacrosSettingsPage;
class ProbeMacrosSettingsPage;
class ToolChangeMacrosSettingsPage;

namespace Ui {
class MacrosTabsPage;
}

// The settings dialog's page "Macros": the operator's macros, the probe
// macros and the tool-change macros on three tabs. The probe tab shows only
// when the probe panel is on, as it was when the page was built; the three
// pages are loaded, stored and discarded whether shown or not.
class MacrosTabsPage : public QWidget
{
    Q_OBJECT
public:
    explicit MacrosTabsPage(QWidget *parent = nullptr);
    ~MacrosTabsPage() override;

    MacrosSettingsPage *macrosPage() const { return m_macrosPage; }
    ProbeMacrosSettingsPage *probeMacrosPage() const { return m_probeMacrosPage; }
    ToolChangeMacrosSettingsPage *toolChangeMacrosPage() const { return m_toolChangeMacrosPage; }

    // Stores the three pages in the dialog's order: the macros page first,
    // then the probe and the tool-change page. Each store reloads the macro
    // manager; the pages not yet stored keep their edits through it.
    void save();
    // Puts the macro manager's objects back as they are stored.
    void discardChanges();

private:
    std::unique_ptr<Ui::MacrosTabsPage> m_ui;
    MacrosSettingsPage *m_macrosPage = nullptr;
    ProbeMacrosSettingsPage *m_probeMacrosPage = nullptr;
    ToolChangeMacrosSettingsPage *m_toolChangeMacrosPage = nullptr;
};
