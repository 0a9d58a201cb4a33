#pragma once

#include "controller/config/config.h"
#include "gui/dynamicorientation.h"
#include "services/mainproviderinheritable.h"
#include "settings/adapters/settingsadapter.h"

#include <QWidget>

#include <memory>

namespace Ui {
class UserCommandsPanel;
}
class QMessageBox;

namespace settings_adapter {

// Whether the panel is expanded.
class UserCommandsPanel : public SettingsAdapter<Ui::UserCommandsPanel>
{
public:
    using SettingsAdapter::SettingsAdapter;

    QList<ui_binders::UIBinder *> getBinders(
        Ui::UserCommandsPanel *form, MainSettings *settings) override;
};

} // namespace settings_adapter

Q_DECLARE_INTERFACE(settings_adapter::UserCommandsPanel, "settings_adapter::UserCommandsPanel")

// Switches the operator needs between jobs: soft limits ($20), steppers
// disabled when stopped ($37) and control taken back from the mobile app.
// The buttons always show the controller's values, whoever changed them.
class UserCommandsPanel : public QWidget,
                          public MainProviderInheritable,
                          public DynamicOrientationChild,
                          public settings_adapter::UserCommandsPanel
{
    Q_OBJECT
    Q_INTERFACES(settings_adapter::UserCommandsPanel)
public:
    explicit UserCommandsPanel(QWidget *parent = nullptr);
    ~UserCommandsPanel() override;

    void updateControls();
    void applySettings();
    // The buttons of the keys among the changed ones.
    void applyConfig(const controller::config::Config::SPtr &changed);
    void updateMobileAppButton();

protected:
    void onInitDone() override;

private Q_SLOTS:
    void on_cmdSoftLimits_clicked(bool checked);
    void on_cmdDisableSteppers_clicked(bool checked);
    void on_cmdMobileApp_toggled(bool checked);
    void on_grpUserCommands_toggled(bool checked);

private:
    void applyConfig(const controller::config::Config &changed);
    void writeSetting(int key, int value);

    std::unique_ptr<Ui::UserCommandsPanel> m_ui;
    QMessageBox *m_busyBox;
};
