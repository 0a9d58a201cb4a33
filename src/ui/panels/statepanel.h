#pragma once

#include "controller/axisid.h"
#include "services/mainproviderinheritable.h"
#include "ui/panels/statepaneladapter.h"

#include <QWidget>

#include <memory>
#include <vector>

class QDoubleSpinBox;
class QGridLayout;
class QLabel;
class QToolButton;
class UserInteractionBlocker;

namespace controller {
class BluetoothState;
}

namespace Ui {
class StatePanel;
}

// Where the machine is and how the link stands: per axis the machine or the
// work coordinate with buttons to move the axis to work or machine zero, to
// zero its work coordinate and to home it, an editor that sets a work
// coordinate to a typed value, the connection state and the Bluetooth and
// mobile-app indicators.
class StatePanel : public QWidget,
                   public settings_adapter::StatePanel,
                   public MainProviderInheritable
{
    Q_OBJECT
    Q_INTERFACES(settings_adapter::StatePanel)
public:
    // One row of coordinates: the widgets belong to the page that holds them.
    struct AxisRow
    {
        controller::AxisId axis = controller::X;
        bool isWork = false;
        QLabel *label = nullptr;
        QDoubleSpinBox *value = nullptr;
        // "Zero" on a work row, "Home" on a machine row.
        QToolButton *actionButton = nullptr;
        // To work zero or to machine zero.
        QToolButton *moveButton = nullptr;

        void setup(QWidget *page, QGridLayout *grid);
    };
    struct AxisRows
    {
        AxisRow work;
        AxisRow machine;
    };

    explicit StatePanel(QWidget *parent = nullptr);
    ~StatePanel() override;

    // Enabled states and homing colours from the machine state.
    void updateState();
    // Decimals and visible axes from the settings.
    void applySettings();
    // The axis buttons as high as a coordinate box, after theme and screen
    // changes.
    void updateButtonSizes();

    // The rows of axis X to C; empty before onInitDone.
    const std::vector<AxisRows> &axisRows() const { return m_rows; }
    controller::BluetoothState *bluetoothState() const { return m_bluetooth; }

protected:
    void onInitDone() override;

private:
    void updateCoordinatesPage();
    void updateMachinePosition();
    void updateWorkPosition();
    void updateBluetoothState();
    void updateMobileAppState();
    void initAxisRows();
    void initWorkPosMenu();
    void editWorkPosition(controller::AxisId axis);
    bool askZeroWorkConfirmation(const QString &axisName);
    void requestBluetoothInfo();

    std::unique_ptr<Ui::StatePanel> m_ui;
    UserInteractionBlocker *m_blocker;
    controller::BluetoothState *m_bluetooth = nullptr;
    std::vector<AxisRows> m_rows;
};
