/*
 * Asks for the Bluetooth data with "$BT" and, on the final reply, builds a BluetoothInfo from all
 * lines collected.
 */
#include "bluetoothcommand.h"

#include "controller/bluetoothinfo.h"

namespace controller::command {

BluetoothCommand::BluetoothCommand(const CommandContext::Ptr &context)
    : Command(QStringLiteral("$BT"), context)
{ }

void BluetoothCommand::onFinalResponse()
{
    Command::onFinalResponse();
    delete m_info;
    m_info = new BluetoothInfo(responses(), this);
}

} // namespace controller::command
