#pragma once

#include "settings/adapters/settingsadapter.h"

namespace Ui {
class StatePanel;
}

namespace settings_adapter {

// The state panel's remembered state: whether it shows work coordinates.
class StatePanel : public SettingsAdapter<Ui::StatePanel>
{
public:
    using SettingsAdapter::SettingsAdapter;

    QList<ui_binders::UIBinder *> getBinders(Ui::StatePanel *ui, MainSettings *settings) override;
};

} // namespace settings_adapter

Q_DECLARE_INTERFACE(settings_adapter::StatePanel, "settings_adapter::StatePanel")
