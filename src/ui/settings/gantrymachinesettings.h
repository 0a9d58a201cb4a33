#pragma once

#include "settings/adapters/settingsadapter.h"

#include <QWidget>

class QComboBox;

namespace Ui {
class GantryMachineSettings;
}

namespace settings_adapter {

// What the A, B and C axes of a gantry are, the A axis's drawn size and the
// manual tool change position.
class GantrySettingsPage : public SettingsAdapter<Ui::GantryMachineSettings>
{
public:
    using SettingsAdapter::SettingsAdapter;

    QList<ui_binders::UIBinder *> getBinders(
        Ui::GantryMachineSettings *form, MainSettings *settings) override;
};

} // namespace settings_adapter

Q_DECLARE_INTERFACE(settings_adapter::GantrySettingsPage, "settings_adapter::GantrySettingsPage")

// The gantry part of the machine page. The axis-function items are filled
// by setAdvancedMode, which must run before the settings are loaded: the
// combos find the stored functions by their items' data.
class GantryMachineSettings : public QWidget, public settings_adapter::GantrySettingsPage
{
    Q_OBJECT
    Q_INTERFACES(settings_adapter::GantrySettingsPage)
public:
    explicit GantryMachineSettings(QWidget *parent = nullptr);
    ~GantryMachineSettings() override;

    // Whether the A axis may be the tangential blade's rotary axis; refills
    // the axis-function items, each combo then on its first item.
    void setAdvancedMode(bool advanced);
    // The visible-axes mask, bit 3 the A axis; B and C are never shown.
    void setVisibleAxes(int mask);

private Q_SLOTS:
    void on_cboAxisAType_currentIndexChanged(int index);

private:
    void showRotaryAxisASettings();
    void fillAxisItems();
    void fillAxisAItems();
    void fillAxisBItems();
    void fillAxisCItems();
    void fillNoFunctionOrBlade(QComboBox *box);

    Ui::GantryMachineSettings *ui;
    bool m_advanced = false;
};
