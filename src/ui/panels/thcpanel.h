#pragma once

#include "services/mainproviderinheritable.h"
#include "settings/adapters/settingsadapter.h"

#include <QWidget>

#include <memory>

namespace Ui {
class ThcPanel;
}
class SliderBox;

namespace settings_adapter {

// The four torch-height values and whether each is on.
class ThcPanel : public SettingsAdapter<Ui::ThcPanel>
{
public:
    using SettingsAdapter::SettingsAdapter;

    QList<ui_binders::UIBinder *> getBinders(Ui::ThcPanel *form, MainSettings *settings) override;
};

} // namespace settings_adapter

Q_DECLARE_INTERFACE(settings_adapter::ThcPanel, "settings_adapter::ThcPanel")

// Torch height control for plasma cutting: the controller's up, down and
// off signals, its correction speed or arc voltage, a switch for height
// correction and the four THC override values. Shown only while the
// controller is set up for plasma with height control.
class ThcPanel : public QWidget, public settings_adapter::ThcPanel, public MainProviderInheritable
{
    Q_OBJECT
    Q_INTERFACES(settings_adapter::ThcPanel)
public:
    explicit ThcPanel(QWidget *parent = nullptr);
    ~ThcPanel() override;

protected:
    void onInitDone() override;

private Q_SLOTS:
    void onOverridingToggled(bool);
    void setSignals();
    void on_btn_enable_clicked(bool checked);

private:
    void applyVisibility();
    void applyHeightRange();

    std::unique_ptr<Ui::ThcPanel> m_ui;
};
