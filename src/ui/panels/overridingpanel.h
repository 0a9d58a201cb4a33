#pragma once

#include "services/mainproviderinheritable.h"
#include "settings/adapters/settingsadapter.h"

#include <QWidget>

#include <memory>

namespace Ui {
class OverridingPanel;
}
namespace controller::config {
class Config;
}
class SliderBox;

namespace settings_adapter {

// The overrides' checked states and values and whether the panel is expanded.
class OverridingPanel : public SettingsAdapter<Ui::OverridingPanel>
{
public:
    using SettingsAdapter::SettingsAdapter;

    QList<ui_binders::UIBinder *> getBinders(
        Ui::OverridingPanel *form, MainSettings *settings) override;
};

} // namespace settings_adapter

Q_DECLARE_INTERFACE(settings_adapter::OverridingPanel, "settings_adapter::OverridingPanel")

// The feed, rapid and spindle overrides as slider boxes, each bound both ways
// to its override value; a marker on each slider shows what the controller
// reports. Collapsed, the title lists the overrides that are on.
class OverridingPanel : public QWidget,
                        public settings_adapter::OverridingPanel,
                        public MainProviderInheritable
{
    Q_OBJECT
    Q_INTERFACES(settings_adapter::OverridingPanel)
public:
    explicit OverridingPanel(QWidget *parent = nullptr);
    ~OverridingPanel() override;

    // The boxes follow only while this program has control.
    void updateControls();
    void applySettings();

protected:
    void onInitDone() override;

private Q_SLOTS:
    void on_grpOverriding_toggled(bool checked);

private:
    void updateOverrideMark();
    void applyToolMode();

    std::unique_ptr<Ui::OverridingPanel> m_ui;
};
