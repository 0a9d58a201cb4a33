#pragma once

#include "controller/tool.h"
#include "services/mainproviderinheritable.h"
#include "settings/adapters/settingsadapter.h"

#include <QList>
#include <QWidget>

namespace Ui {
class ToolPanel;
}
class IToolControl;
class SliderBox;

namespace settings_adapter {

// No widget is bound: after each load the slider ranges (read once, here)
// and the remembered spindle speed and laser power are shown.
class ToolPanel : public SettingsAdapter<Ui::ToolPanel>
{
public:
    using SettingsAdapter::SettingsAdapter;

    QList<ui_binders::UIBinder *> getBinders(Ui::ToolPanel *form, MainSettings *settings) override;
};

} // namespace settings_adapter

Q_DECLARE_INTERFACE(settings_adapter::ToolPanel, "settings_adapter::ToolPanel")

// The executive nodes and the working tool: the tool type and node that
// work, pneumatic heads switched by hand, the tool switched on and off and
// its speed or power. The page and the slider that acts follow the
// controller's tool mode ($32), not the combo box.
class ToolPanel : public QWidget, public MainProviderInheritable, public settings_adapter::ToolPanel
{
    Q_OBJECT
    Q_INTERFACES(settings_adapter::ToolPanel)
public:
    explicit ToolPanel(QWidget *parent = nullptr);
    ~ToolPanel() override;

protected:
    void onInitDone() override;

private Q_SLOTS:
    void on_gb_node_toggled(bool arg1);
    void on_cmdLaser_clicked();
    void on_cmdSpindle_clicked();
    void on_cmdPlasma_clicked();

private:
    void setupSlider(SliderBox *box, const QString &title, QList<controller::Tool::ToolType> modes);
    IToolControl *toolControl() const;
    // None when the configuration has no $32 yet.
    controller::Tool::ToolType toolMode() const;
    // The box that serves the tool mode, or null.
    SliderBox *modeSlider() const;

    void updateMode();
    void updateLimits();
    void updateValue();
    void updateCurrentValue();
    void updateWorking();
    void updateEnabled();
    void initArcIndicator();
    void updateArcIndicator();

    Ui::ToolPanel *m_ui;
};
