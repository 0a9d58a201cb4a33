#pragma once

#include <QObject>
#include <QVariant>

namespace remote_control {

// One operation a remote device can ask for; the hub decides what it does.
class Action : public QObject
{
    Q_OBJECT
public:
    enum Value {
        RESET = 0,
        STOP = 1,
        START_PAUSE = 2,
        MACRO1 = 3,
        MACRO2,
        MACRO3,
        MACRO4,
        MACRO5,
        MACRO6,
        MACRO7,
        MACRO8,
        MACRO9,
        MACRO10 = 12,
        FEED_PLUS = 13,
        FEED_MINUS = 14,
        SPINDLE_PLUS = 15,
        SPINDLE_MINUS = 16,
        M_HOME = 17,
        SAFE_Z = 18,
        W_HOME = 19,
        SPINDLE_ON_OFF = 20,
        PROBE_Z = 21,
        // These four carry a remote_control::JogInfo.
        JOG_STEP = 22,
        JOG_CONTINUOUS_START = 23,
        JOG_CONTINUOUS_CONTINUE = 24,
        JOG_CONTINUOUS_STOP = 25,
    };
    Q_ENUM(Value)

    explicit Action(Value value);

    Value value() const { return m_value; }

Q_SIGNALS:
    // An invalid variant for key actions, a JogInfo for the jog actions.
    void triggered(const QVariant &argument);

private:
    const Value m_value;
};

} // namespace remote_control
