#pragma once

#include "settings/adapters/settingsadapter.h"

namespace Ui {
class VisualizerWidget;
}

namespace settings_adapter {

// The 3D view's remembered state: whether the perspective button is down.
class VisualizerWidget : public SettingsAdapter<Ui::VisualizerWidget>
{
public:
    using SettingsAdapter::SettingsAdapter;

    QList<ui_binders::UIBinder *> getBinders(
        Ui::VisualizerWidget *ui, MainSettings *settings) override;
};

} // namespace settings_adapter

Q_DECLARE_INTERFACE(settings_adapter::VisualizerWidget, "settings_adapter::VisualizerWidget")
