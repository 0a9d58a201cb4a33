#pragma once

#include <QObject>

// The features only some boards support: on when the connected board is of a
// model that has them and the operator switched "advancedMode" on.
class AdvancedMode : public QObject
{
    Q_OBJECT
public:
    explicit AdvancedMode(QObject *parent = nullptr);
    ~AdvancedMode() override;

    // The one of the application's managers.
    static AdvancedMode *instance();

    bool isEnabled() const { return m_enabled; }

    // The connected board is a model 10 or 11.
    static bool isSupported();
    static bool isSettingOn();
    // The setting is not read for an unsupported board.
    static bool evaluate();

    void update();

Q_SIGNALS:
    void enabledChanged(bool enabled);

private:
    bool m_enabled = false;
};
