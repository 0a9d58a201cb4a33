#pragma once

#include "gui/dynamicorientation.h"
#include "services/mainproviderinheritable.h"

#include <QWidget>

#include <memory>

namespace Ui {
class ControlPanel;
}

// The eight large buttons that drive the machine by hand: home, Z probe,
// zero, move to, move to work zero, safe position, reset and unlock. Each
// calls one machine operation, which keeps its own guard; the panel only
// greys the buttons, asks before zeroing, opens the move-to dialog and shows
// whether the machine is homed.
class ControlPanel : public QWidget, public MainProviderInheritable, public DynamicOrientationChild
{
    Q_OBJECT
public:
    explicit ControlPanel(QWidget *parent = nullptr);
    ~ControlPanel() override;

    // Enabled states, tooltips and the homing colour from the machine state.
    void updateControls();

protected:
    void onInitDone() override;

private Q_SLOTS:
    void on_cmdHome_clicked();
    void on_cmdTouch_clicked();
    void on_cmdZeroXY_clicked();
    void on_cmdMoveTo_clicked();
    void on_cmdAxisReturn_clicked();
    void on_cmdSafePosition_clicked();
    void on_cmdReset_clicked();
    void on_cmdUnlock_clicked();

private:
    bool isLathe() const;

    std::unique_ptr<Ui::ControlPanel> m_ui;
};
