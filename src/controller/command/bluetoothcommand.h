#pragma once

#include "command.h"

namespace controller {
class BluetoothInfo;
}

namespace controller::command {

// "$BT": its answer becomes the Bluetooth information, a child of the command.
class BluetoothCommand : public Command
{
    Q_OBJECT
public:
    explicit BluetoothCommand(const CommandContext::Ptr &context);

    BluetoothInfo *bluetoothInfo() const { return m_info; }

protected:
    void onFinalResponse() override;

private:
    BluetoothInfo *m_info = nullptr;
};

} // namespace controller::command
