#pragma once

#include <QObject>

class MainSettings;

namespace controller {
class CncInfo;
}

// The features only some boards support: on when the connected board is of a
// model that has them and the operator switched "advancedMode" on.
class AdvancedMode : public QObject
{
    Q_OBJECT
public:
    // settings and info are borrowed and must outlive the object.
    AdvancedMode(MainSettings *settings, controller::CncInfo *info, QObject *parent = nullptr);
    ~AdvancedMode() override;

    // The one of the application's managers; null when there is none.
    static AdvancedMode *instance();

    bool isEnabled() const { return m_enabled; }

    // The connected board is a model 10 or 11.
    bool isSupported() const;
    bool isSettingOn() const;
    // The setting is not read for an unsupported board.
    bool evaluate() const;

    void update();

Q_SIGNALS:
    void enabledChanged(bool enabled);

private:
    MainSettings *m_settings;
    controller::CncInfo *m_info;
    bool m_enabled = false;
};
