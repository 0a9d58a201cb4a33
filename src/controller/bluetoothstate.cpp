/*
 * Combines the configuration, the status flags and the owned info object into one Bluetooth state.
 * The first two are read once at construction and then followed by signal; the setters drop
 * repeated values, so listeners hear real changes only.
 */
#include "bluetoothstate.h"

#include "bluetoothinfo.h"
#include "cncdataprovider.h"
#include "config/configkeys.h"
#include "status/cncstatus.h"

namespace controller {

BluetoothState::BluetoothState(CncDataProvider *registry, QObject *parent)
    : QObject(parent)
    , m_info(new BluetoothInfo(this))
{
    connect(m_info, &BluetoothInfo::changed, this, &BluetoothState::changed);

    if (config::Config *configuration = registry->config.object()) {
        connect(configuration, &config::Config::changed, this, &BluetoothState::onConfigChanged);
        updateEnabled(*configuration);
    }
    m_status = registry->status.object();
    if (m_status) {
        connect(m_status, &CncStatus::sysFlagsChanged, this, &BluetoothState::onSysFlagsChanged);
        // Reads the present flag at once; m_status has to be set by then, because the handler
        // dereferences it.
        onSysFlagsChanged();
    }
}

void BluetoothState::onConfigChanged(const config::Config::SPtr &difference)
{
    updateEnabled(*difference);
}

// Gets the full configuration at start and the difference later. A difference without the key
// leaves the enabled state as it was.
void BluetoothState::updateEnabled(const config::Config &config)
{
    // Every UART device but the offline controller (1) leaves Bluetooth on.
    if (config.contains(config::ConfigKeys::UART_DEVICE_TYPE))
        setEnabled(config.value<int>(config::ConfigKeys::UART_DEVICE_TYPE) != 1);
}

void BluetoothState::onSysFlagsChanged() { setConfigured(m_status->isBluetoothConfigured()); }

void BluetoothState::setEnabled(bool enabled)
{
    if (enabled == m_enabled)
        return;
    m_enabled = enabled;
    Q_EMIT changed();
}

void BluetoothState::setConfigured(bool configured)
{
    if (configured == m_configured)
        return;
    m_configured = configured;
    Q_EMIT changed();
}

} // namespace controller
