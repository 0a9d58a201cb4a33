#pragma once

#include "input/remote_control/deviceactions.h"

#include <QList>
#include <QMap>
#include <QMetaObject>
#include <QVariant>

class Gamepad;

// The action table of one gamepad: its button map, from input key to a
// hot-key action number or a macro's uuid, made into live connections while
// the gamepad is bound.
class GamepadAction : public remote_control::DeviceActions
{
    Q_OBJECT
public:
    using ButtonMap = QMap<int, QVariant>;

    // Child of the gamepad, with the default map.
    explicit GamepadAction(Gamepad *gamepad);
    ~GamepadAction() override;

    static ButtonMap defaultMap();
    void setDefaults();
    void setMapping(int key, const QVariant &value);
    const ButtonMap &mapping() const { return m_map; }

    // Connects every mapped input; the default map first when the map is
    // empty. Call release first: binding twice doubles every press.
    void bind();
    // Finishes every mapped hot-key action, held or not, and drops the
    // connections.
    void release();

private:
    QMetaObject::Connection bindSignal(void (Gamepad::*signal)(bool), const QVariant &value);

    Gamepad *m_gamepad;
    ButtonMap m_map;
    QList<QMetaObject::Connection> m_connections;
};
