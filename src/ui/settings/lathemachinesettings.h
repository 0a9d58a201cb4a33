#pragma once

#include "settings/adapters/settingsadapter.h"

#include <QWidget>

namespace Ui {
class LatheMachineSettings;
}

namespace settings_adapter {

// The lathe's spindle drive, its rotary axis, the tailstock axis and the
// cutter side. The tailstock's first item stands for none, stored as the
// empty text.
class LatheSettingsPage : public SettingsAdapter<Ui::LatheMachineSettings>
{
public:
    using SettingsAdapter::SettingsAdapter;

    QList<ui_binders::UIBinder *> getBinders(
        Ui::LatheMachineSettings *form, MainSettings *settings) override;
};

} // namespace settings_adapter

Q_DECLARE_INTERFACE(settings_adapter::LatheSettingsPage, "settings_adapter::LatheSettingsPage")

// The lathe part of the machine page. The rotary axis is offered only for a
// spindle driven by a step motor.
class LatheMachineSettings : public QWidget, public settings_adapter::LatheSettingsPage
{
    Q_OBJECT
    Q_INTERFACES(settings_adapter::LatheSettingsPage)
public:
    explicit LatheMachineSettings(QWidget *parent = nullptr);
    ~LatheMachineSettings() override;

private:
    void updateRotaryAxisVisibility();

    Ui::LatheMachineSettings *ui;
};
