#pragma once

#include "input/remote_control/basedevice.h"

#include <QGamepad>
#include <QMap>
#include <QObject>
#include <QVariant>

#include <vector>

class GamepadAction;

// One game controller the platform reports: its buttons, triggers and stick
// deflections as 24 press and release signals, numbered by Signals, and the
// action table that maps them to hot-key actions or macros.
class Gamepad : public QObject, public remote_control::BaseDevice
{
    Q_OBJECT
public:
    enum Signals {
        BUTTON_A = 0,
        BUTTON_B = 1,
        BUTTON_X = 2,
        BUTTON_Y = 3,
        BUTTON_L1 = 4,
        BUTTON_R1 = 5,
        BUTTON_L2 = 6,
        BUTTON_R2 = 7,
        BUTTON_SELECT = 8,
        BUTTON_START = 9,
        AXIS_LEFT = 10,
        AXIS_LEFT_Y_POS = 11,
        AXIS_LEFT_Y_NEG = 12,
        AXIS_LEFT_X_POS = 13,
        AXIS_LEFT_X_NEG = 14,
        AXIS_RIGHT = 15,
        AXIS_RIGHT_Y_POS = 16,
        AXIS_RIGHT_Y_NEG = 17,
        AXIS_RIGHT_X_POS = 18,
        AXIS_RIGHT_X_NEG = 19,
        BUTTON_UP = 20,
        BUTTON_DOWN = 21,
        BUTTON_LEFT = 22,
        BUTTON_RIGHT = 23,
    };
    Q_ENUM(Signals)

    using Signal = void (Gamepad::*)(bool);
    struct SignalEntry
    {
        int key;
        // Translated when the gamepad was made.
        QString name;
        Signal signal;
    };
    using ButtonMap = QMap<int, QVariant>;

    Gamepad(const QString &name, int deviceId, QObject *parent = nullptr);
    ~Gamepad() override;

    int deviceId() const;
    // The platform's pad; its change signals drive this gamepad's.
    QGamepad *device() { return &m_device; }

    const std::vector<SignalEntry> &signalTable() const { return m_signals; }
    // The first entry of the table with that key, or null.
    const SignalEntry *findSignal(int key) const;

    GamepadAction *action() const;
    void bindActions();
    void releaseActions();
    void setMapping(int key, const QVariant &value);
    ButtonMap mapping() const;

Q_SIGNALS:
    void buttonA(bool pressed);
    void buttonB(bool pressed);
    void buttonX(bool pressed);
    void buttonY(bool pressed);
    void buttonL1(bool pressed);
    void buttonR1(bool pressed);
    void buttonL2(bool pressed);
    void buttonR2(bool pressed);
    void buttonSelect(bool pressed);
    void buttonStart(bool pressed);
    void axisLeft(bool pressed);
    void axisLeftYpos(bool pressed);
    void axisLeftYneg(bool pressed);
    void axisLeftXpos(bool pressed);
    void axisLeftXneg(bool pressed);
    void axisRight(bool pressed);
    void axisRightYpos(bool pressed);
    void axisRightYneg(bool pressed);
    void axisRightXpos(bool pressed);
    void axisRightXneg(bool pressed);
    void buttonUp(bool pressed);
    void buttonDown(bool pressed);
    void buttonLeft(bool pressed);
    void buttonRight(bool pressed);

private:
    // The side a stick axis is pressed to: none, negative or positive.
    enum class Latch { None, Negative, Positive };

    void connectDevice();
    void buildSignalTable();
    void axisChanged(double value, Latch &latch, Signal negative, Signal positive);

    QGamepad m_device;
    Latch m_leftX = Latch::None;
    Latch m_leftY = Latch::None;
    Latch m_rightX = Latch::None;
    Latch m_rightY = Latch::None;
    std::vector<SignalEntry> m_signals;
};
