#pragma once

#include <QDialog>

#include <memory>

class UserInteractionBlocker;

namespace controller {
class BluetoothState;
}

namespace Ui {
class frmBluetoothInfo;
}

// What the controller reports about its Bluetooth module: on or off, the
// device name, the pairing PIN and the error code. It follows every change
// of the state while open, the reply to the query sent before it opened
// included.
class frmBluetoothInfo : public QDialog
{
    Q_OBJECT
public:
    // state is borrowed and must outlive the dialog.
    frmBluetoothInfo(controller::BluetoothState *state, QWidget *parent = nullptr);
    ~frmBluetoothInfo() override;

    void updateInfo(const controller::BluetoothState *state);

private:
    std::unique_ptr<Ui::frmBluetoothInfo> m_ui;
    UserInteractionBlocker *m_blocker;
};
