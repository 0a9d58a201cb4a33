#pragma once

#include <QObject>
#include <QPointer>

namespace controller {
class Controller;
namespace connection {
class Connection;
}
} // namespace controller

// A real-time command is one byte that goes to the controller outside the
// line protocol, straight to the connection: no framing, no flow control, no
// reply, and the controller acts on it even while busy with queued lines. The
// groups below give scripts one operation per byte; their names are part of
// the script interface.

// Base of the command groups: every operation hands its byte to send.
class TRSender : public QObject
{
    Q_OBJECT
public:
    explicit TRSender(QObject *parent = nullptr);

    void send(uchar c) { Q_EMIT sendImpl(c); }

Q_SIGNALS:
    void sendImpl(uchar c);
};

// The global commands.
class RTGlobal : public TRSender
{
    Q_OBJECT
public:
    explicit RTGlobal(QObject *parent = nullptr);

    Q_INVOKABLE void reset();
    Q_INVOKABLE void start();
    Q_INVOKABLE void hold();
    Q_INVOKABLE void jog_cancel();
};

// The feed override: the controller's large and small steps and back to normal.
class RTFeed : public TRSender
{
    Q_OBJECT
public:
    explicit RTFeed(QObject *parent = nullptr);

    Q_INVOKABLE void reset();
    Q_INVOKABLE void coarse_plus();
    Q_INVOKABLE void coarse_minus();
    Q_INVOKABLE void fine_plus();
    Q_INVOKABLE void fine_minus();
};

// The spindle override.
class RTSpindle : public TRSender
{
    Q_OBJECT
public:
    explicit RTSpindle(QObject *parent = nullptr);

    Q_INVOKABLE void reset();
    Q_INVOKABLE void coarse_plus();
    Q_INVOKABLE void coarse_minus();
    Q_INVOKABLE void fine_plus();
    Q_INVOKABLE void fine_minus();
};

// The coolant toggles.
class RTCoolant : public TRSender
{
    Q_OBJECT
public:
    explicit RTCoolant(QObject *parent = nullptr);

    Q_INVOKABLE void flood_toggle();
    Q_INVOKABLE void mist_toggle();
};

// The torch-height control.
class RTTorchHeightControl : public TRSender
{
    Q_OBJECT
public:
    explicit RTTorchHeightControl(QObject *parent = nullptr);

    Q_INVOKABLE void rate_reset();
    Q_INVOKABLE void rate_plus();
    Q_INVOKABLE void rate_minus();
    Q_INVOKABLE void min_feedrate_reset();
    Q_INVOKABLE void min_feedrate_plus();
    Q_INVOKABLE void min_feedrate_minus();
    Q_INVOKABLE void min_height_reset();
    Q_INVOKABLE void min_height_plus();
    Q_INVOKABLE void min_height_minus();
    Q_INVOKABLE void max_height_reset();
    Q_INVOKABLE void max_height_plus();
    Q_INVOKABLE void max_height_minus();
    Q_INVOKABLE void toggle_mode();
};

// The controller's output toggles: output n is 0xAA + n.
class RTOutput : public TRSender
{
    Q_OBJECT
public:
    explicit RTOutput(QObject *parent = nullptr);

    Q_INVOKABLE void out1_toggle();
    Q_INVOKABLE void out2_toggle();
    Q_INVOKABLE void out3_toggle();
    Q_INVOKABLE void out4_toggle();
    Q_INVOKABLE void out5_toggle();
    Q_INVOKABLE void out6_toggle();
    Q_INVOKABLE void out7_toggle();
    Q_INVOKABLE void out8_toggle();
    Q_INVOKABLE void out9_toggle();
    Q_INVOKABLE void out10_toggle();
    Q_INVOKABLE void out11_toggle();
    Q_INVOKABLE void out12_toggle();
    Q_INVOKABLE void out13_toggle();
    Q_INVOKABLE void out14_toggle();
    Q_INVOKABLE void out15_toggle();
    Q_INVOKABLE void out16_toggle();
};

// The extension board's output toggles: output n is 0xC0 + n.
class RTBoardOutput : public TRSender
{
    Q_OBJECT
public:
    explicit RTBoardOutput(QObject *parent = nullptr);

    Q_INVOKABLE void out1_toggle();
    Q_INVOKABLE void out2_toggle();
    Q_INVOKABLE void out3_toggle();
    Q_INVOKABLE void out4_toggle();
    Q_INVOKABLE void out5_toggle();
    Q_INVOKABLE void out6_toggle();
    Q_INVOKABLE void out7_toggle();
    Q_INVOKABLE void out8_toggle();
    Q_INVOKABLE void out9_toggle();
    Q_INVOKABLE void out10_toggle();
    Q_INVOKABLE void out11_toggle();
    Q_INVOKABLE void out12_toggle();
    Q_INVOKABLE void out13_toggle();
    Q_INVOKABLE void out14_toggle();
    Q_INVOKABLE void out15_toggle();
    Q_INVOKABLE void out16_toggle();
};

// Moves during a feed hold: 1mm, 01mm and 001mm are steps of 1, 0.1 and
// 0.01 mm along the axis.
class RTMoveOnHold : public TRSender
{
    Q_OBJECT
public:
    explicit RTMoveOnHold(QObject *parent = nullptr);

    Q_INVOKABLE void z_plus_1mm();
    Q_INVOKABLE void z_plus_01mm();
    Q_INVOKABLE void z_plus_001mm();
    Q_INVOKABLE void z_minus_1mm();
    Q_INVOKABLE void z_minus_01mm();
    Q_INVOKABLE void z_minus_001mm();
    Q_INVOKABLE void x_plus_1mm();
    Q_INVOKABLE void x_plus_01mm();
    Q_INVOKABLE void x_plus_001mm();
    Q_INVOKABLE void x_minus_1mm();
    Q_INVOKABLE void x_minus_01mm();
    Q_INVOKABLE void x_minus_001mm();
    Q_INVOKABLE void y_plus_1mm();
    Q_INVOKABLE void y_plus_01mm();
    Q_INVOKABLE void y_plus_001mm();
    Q_INVOKABLE void y_minus_1mm();
    Q_INVOKABLE void y_minus_01mm();
    Q_INVOKABLE void y_minus_001mm();
};

// The four override groups under one name, as $.rt.ov.
class RTOverride : public TRSender
{
    Q_OBJECT
    Q_PROPERTY(RTFeed *feed READ feed CONSTANT)
    Q_PROPERTY(RTSpindle *spindle READ spindle CONSTANT)
    Q_PROPERTY(RTCoolant *coolant READ coolant CONSTANT)
    Q_PROPERTY(RTTorchHeightControl *thc READ thc CONSTANT)
public:
    explicit RTOverride(QObject *parent = nullptr);

    RTFeed *feed() const { return m_feed; }
    RTSpindle *spindle() const { return m_spindle; }
    RTCoolant *coolant() const { return m_coolant; }
    RTTorchHeightControl *thc() const { return m_thc; }

private:
    RTFeed *m_feed;
    RTSpindle *m_spindle;
    RTCoolant *m_coolant;
    RTTorchHeightControl *m_thc;
};

// The controller's real-time commands as scripts see them ($.rt). Every
// group's byte goes to the connection during the call; the wiring is made
// once, at construction. The stop is the machine's one stop (the feed hold,
// then the controller's own stop byte, watched until the machine rests),
// not a byte of its own.
class RealTimeCommand : public QObject
{
    Q_OBJECT
    Q_PROPERTY(RTOverride *ov READ ov CONSTANT)
    Q_PROPERTY(RTOutput *output READ output CONSTANT)
    Q_PROPERTY(RTMoveOnHold *move_on_hold READ moveOnHold CONSTANT)
public:
    // Neither is owned; the connection stays the same across reconnections.
    // Without the controller there is no stop.
    RealTimeCommand(controller::connection::Connection *connection, QObject *parent = nullptr);
    RealTimeCommand(controller::Controller *controller, QObject *parent = nullptr);

    RTGlobal *global() const { return m_global; }
    RTOverride *ov() const { return m_override; }
    RTOutput *output() const { return m_output; }
    RTMoveOnHold *moveOnHold() const { return m_moveOnHold; }

    Q_INVOKABLE void reset();
    Q_INVOKABLE void stop();
    Q_INVOKABLE void start();
    Q_INVOKABLE void hold();
    Q_INVOKABLE void jog_cancel();

private:
    QPointer<controller::Controller> m_controller;
    RTGlobal *m_global;
    RTOverride *m_override;
    RTOutput *m_output;
    RTMoveOnHold *m_moveOnHold;
};

// The extension board's real-time commands ($.ext.rt).
class BoardRealTimeCommand : public QObject
{
    Q_OBJECT
    Q_PROPERTY(RTBoardOutput *output READ output CONSTANT)
public:
    BoardRealTimeCommand(controller::connection::Connection *connection, QObject *parent = nullptr);

    RTBoardOutput *output() const { return m_output; }

private:
    RTBoardOutput *m_output;
};
