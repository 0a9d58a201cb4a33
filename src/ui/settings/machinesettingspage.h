#pragma once

#include "controller/machinetype.h"
#include "settings/adapters/settingsadapter.h"

#include <QWidget>

namespace Ui {
class MachineSettingsPage;
}

namespace settings_adapter {

// The status query period, units, limits, machine kind and function, with
// the gantry and lathe pages as children.
class MachineSettingsPage : public SettingsAdapter<Ui::MachineSettingsPage>
{
public:
    using SettingsAdapter::SettingsAdapter;

    QList<ui_binders::UIBinder *> getBinders(
        Ui::MachineSettingsPage *form, MainSettings *settings) override;
};

} // namespace settings_adapter

Q_DECLARE_INTERFACE(settings_adapter::MachineSettingsPage, "settings_adapter::MachineSettingsPage")

// The machine page: how often the station asks for the status, the units,
// the spindle and laser limits, the machine kind and function, which of the
// six axes the station shows, and the page of the chosen kind. The axis boxes
// have no binder: they show the stored mask of the kind shown and are stored
// by storeMachineType.
class MachineSettingsPage : public QWidget, public settings_adapter::MachineSettingsPage
{
    Q_OBJECT
    Q_INTERFACES(settings_adapter::MachineSettingsPage)
public:
    explicit MachineSettingsPage(QWidget *parent = nullptr);
    ~MachineSettingsPage() override;

    // The first settings given are those the axis boxes show and store.
    void init(MainSettings *settings) override;
    QList<SettingsAdapterBase *> childAdapters() override;

    // Hands the flag to the gantry page, then shows the axes of the kind.
    void setAdvancedMode(bool advanced);
    // The kind and the visible axes of that kind, into the settings.
    void storeMachineType();
    // Bit i for axis i (X to C) whose box is not unchecked.
    int axesMask() const;

Q_SIGNALS:
    // The boxes' mask, on every change and whenever the boxes are set.
    void axesVisibleChanged(int mask);
    // The kind shown, when the kind or the function changes.
    void machineTypeFunctionChanged(machine::MachineType type);

private Q_SLOTS:
    void on_cboMachineType_currentIndexChanged(int index);
    void on_cboMachineFunction_currentIndexChanged(int index);
    void on_chb_rpmLimits_stateChanged(int arg1);
    void on_chb_laserLimits_stateChanged(int arg1);
    // The stored mask of that kind into the boxes.
    void setAxesVisibleSettings(machine::MachineType type);

private:
    void storeAxesVisible();
    // The function is offered for a gantry whose controller has the plasma
    // torch height control, or while nothing is known of the controller.
    void updateMachineFunctionVisibility(bool gantry);

    Ui::MachineSettingsPage *ui;
    MainSettings *m_settings = nullptr;
};
