#pragma once

#include "config/config.h"

#include <QObject>

namespace controller {

class BluetoothInfo;
class CncDataProvider;
class CncStatus;

// What the station shows of the controller's Bluetooth: whether the settings
// enable it ($453), whether the controller reports the module configured
// (status Sys flag), and the latest "$BT" result. One signal for every change.
class BluetoothState : public QObject
{
    Q_OBJECT

public:
    explicit BluetoothState(CncDataProvider *registry, QObject *parent = nullptr);

    bool isEnabled() const { return m_enabled; }
    bool isConfigured() const { return m_configured; }
    // Owned; a new "$BT" result is assigned into it.
    BluetoothInfo *info() const { return m_info; }

Q_SIGNALS:
    void changed();

private:
    void onConfigChanged(const config::Config::SPtr &difference);
    void onSysFlagsChanged();
    void updateEnabled(const config::Config &config);
    void setEnabled(bool enabled);
    void setConfigured(bool configured);

    bool m_enabled = false;
    bool m_configured = false;
    BluetoothInfo *m_info;
    CncStatus *m_status = nullptr;
};

} // namespace controller
