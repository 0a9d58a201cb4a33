/*
 * Turns calls on the command groups into single bytes on the connection. Each operation gives its
 * byte to send, which raises sendImpl, and a lambda connected at construction writes it out. The
 * groups know no connection themselves: wireSenders looks for senders below a root object, so a
 * group is reached only if it already descends from that root when the wiring runs. The stop takes
 * another path, through the controller object.
 */
#include "realtimecommand.h"

#include "controller/connection/connection.h"
#include "controller/controller.h"
#include "controller/executors/machinestop.h"
#include "controller/realtimebytes.h"

#include <QDebug>
#include <QPointer>

TRSender::TRSender(QObject *parent)
    : QObject(parent)
{ }

RTGlobal::RTGlobal(QObject *parent)
    : TRSender(parent)
{ }

// These four bytes come from the shared constants, whereas the groups below spell theirs out as
// literals.
void RTGlobal::reset() { send(uchar(controller::realtime::softReset)); }
void RTGlobal::start() { send(uchar(controller::realtime::cycleStart)); }
void RTGlobal::hold() { send(uchar(controller::realtime::feedHold)); }
void RTGlobal::jog_cancel() { send(uchar(controller::realtime::jogCancel)); }

RTFeed::RTFeed(QObject *parent)
    : TRSender(parent)
{ }

// The bytes run from 0x90 to 0x94: back to normal, the coarse pair, then the fine pair. The
// override's present value is not kept here.
void RTFeed::reset() { send(0x90); }
void RTFeed::coarse_plus() { send(0x91); }
void RTFeed::coarse_minus() { send(0x92); }
void RTFeed::fine_plus() { send(0x93); }
void RTFeed::fine_minus() { send(0x94); }

RTSpindle::RTSpindle(QObject *parent)
    : TRSender(parent)
{ }

void RTSpindle::reset() { send(0x9E); }
void RTSpindle::coarse_plus() { send(0x9A); }
void RTSpindle::coarse_minus() { send(0x9B); }
void RTSpindle::fine_plus() { send(0x9C); }
void RTSpindle::fine_minus() { send(0x9D); }

RTCoolant::RTCoolant(QObject *parent)
    : TRSender(parent)
{ }

// The same byte serves for on and off, and no state is recorded, so two calls simply send it
// twice.
void RTCoolant::flood_toggle() { send(0xA0); }
void RTCoolant::mist_toggle() { send(0xA1); }

RTTorchHeightControl::RTTorchHeightControl(QObject *parent)
    : TRSender(parent)
{ }

// Each of the four quantities takes three bytes in a row, for reset, plus and minus, starting at
// 0xF0, 0xF3, 0xF6 and 0xF9. So max_height_plus is 0xF9 + 1 = 0xFA, and the mode toggle follows
// the last triple at 0xFC.
void RTTorchHeightControl::rate_reset() { send(0xF0); }
void RTTorchHeightControl::rate_plus() { send(0xF1); }
void RTTorchHeightControl::rate_minus() { send(0xF2); }
void RTTorchHeightControl::min_feedrate_reset() { send(0xF3); }
void RTTorchHeightControl::min_feedrate_plus() { send(0xF4); }
void RTTorchHeightControl::min_feedrate_minus() { send(0xF5); }
void RTTorchHeightControl::min_height_reset() { send(0xF6); }
void RTTorchHeightControl::min_height_plus() { send(0xF7); }
void RTTorchHeightControl::min_height_minus() { send(0xF8); }
void RTTorchHeightControl::max_height_reset() { send(0xF9); }
void RTTorchHeightControl::max_height_plus() { send(0xFA); }
void RTTorchHeightControl::max_height_minus() { send(0xFB); }
void RTTorchHeightControl::toggle_mode() { send(0xFC); }

RTOutput::RTOutput(QObject *parent)
    : TRSender(parent)
{ }

// Output 6 gives 0xAA + 6 = 0xB0, and output 16 gives 0xBA. The range cannot start lower, because
// 0xAA is already the smallest downward Z step in RTMoveOnHold.
void RTOutput::out1_toggle() { send(0xAB); }
void RTOutput::out2_toggle() { send(0xAC); }
void RTOutput::out3_toggle() { send(0xAD); }
void RTOutput::out4_toggle() { send(0xAE); }
void RTOutput::out5_toggle() { send(0xAF); }
void RTOutput::out6_toggle() { send(0xB0); }
void RTOutput::out7_toggle() { send(0xB1); }
void RTOutput::out8_toggle() { send(0xB2); }
void RTOutput::out9_toggle() { send(0xB3); }
void RTOutput::out10_toggle() { send(0xB4); }
void RTOutput::out11_toggle() { send(0xB5); }
void RTOutput::out12_toggle() { send(0xB6); }
void RTOutput::out13_toggle() { send(0xB7); }
void RTOutput::out14_toggle() { send(0xB8); }
void RTOutput::out15_toggle() { send(0xB9); }
void RTOutput::out16_toggle() { send(0xBA); }

RTBoardOutput::RTBoardOutput(QObject *parent)
    : TRSender(parent)
{ }

// Output 16 ends the range at 0xC0 + 16 = 0xD0. The next byte, 0xD1, is the 1 mm X move, so a
// seventeenth output by the same formula would collide with it.
void RTBoardOutput::out1_toggle() { send(0xC1); }
void RTBoardOutput::out2_toggle() { send(0xC2); }
void RTBoardOutput::out3_toggle() { send(0xC3); }
void RTBoardOutput::out4_toggle() { send(0xC4); }
void RTBoardOutput::out5_toggle() { send(0xC5); }
void RTBoardOutput::out6_toggle() { send(0xC6); }
void RTBoardOutput::out7_toggle() { send(0xC7); }
void RTBoardOutput::out8_toggle() { send(0xC8); }
void RTBoardOutput::out9_toggle() { send(0xC9); }
void RTBoardOutput::out10_toggle() { send(0xCA); }
void RTBoardOutput::out11_toggle() { send(0xCB); }
void RTBoardOutput::out12_toggle() { send(0xCC); }
void RTBoardOutput::out13_toggle() { send(0xCD); }
void RTBoardOutput::out14_toggle() { send(0xCE); }
void RTBoardOutput::out15_toggle() { send(0xCF); }
void RTBoardOutput::out16_toggle() { send(0xD0); }

RTMoveOnHold::RTMoveOnHold(QObject *parent)
    : TRSender(parent)
{ }

// Each axis has six bytes in a row: three plus steps from large to small, then three minus steps.
// Z starts at 0xA5, X at 0xD1 and Y at 0xD7, so Y minus 0.1 mm is 0xD7 + 3 + 1 = 0xDB.
void RTMoveOnHold::z_plus_1mm() { send(0xA5); }
void RTMoveOnHold::z_plus_01mm() { send(0xA6); }
void RTMoveOnHold::z_plus_001mm() { send(0xA7); }
void RTMoveOnHold::z_minus_1mm() { send(0xA8); }
void RTMoveOnHold::z_minus_01mm() { send(0xA9); }
void RTMoveOnHold::z_minus_001mm() { send(0xAA); }
void RTMoveOnHold::x_plus_1mm() { send(0xD1); }
void RTMoveOnHold::x_plus_01mm() { send(0xD2); }
void RTMoveOnHold::x_plus_001mm() { send(0xD3); }
void RTMoveOnHold::x_minus_1mm() { send(0xD4); }
void RTMoveOnHold::x_minus_01mm() { send(0xD5); }
void RTMoveOnHold::x_minus_001mm() { send(0xD6); }
void RTMoveOnHold::y_plus_1mm() { send(0xD7); }
void RTMoveOnHold::y_plus_01mm() { send(0xD8); }
void RTMoveOnHold::y_plus_001mm() { send(0xD9); }
void RTMoveOnHold::y_minus_1mm() { send(0xDA); }
void RTMoveOnHold::y_minus_01mm() { send(0xDB); }
void RTMoveOnHold::y_minus_001mm() { send(0xDC); }

// The groups are made children of this object so that the recursive search in wireSenders finds
// them.
RTOverride::RTOverride(QObject *parent)
    : TRSender(parent)
    , m_feed(new RTFeed(this))
    , m_spindle(new RTSpindle(this))
    , m_coolant(new RTCoolant(this))
    , m_thc(new RTTorchHeightControl(this))
{ }

namespace {

// Every sender below root hands its bytes to the connection, directly. A
// script object kept past the controller's teardown sends nothing.
void wireSenders(QObject *root, controller::connection::Connection *connection)
{
    // The lambdas capture this guarded pointer by value; it turns null when the connection is
    // destroyed, and later bytes are then dropped.
    const QPointer<controller::connection::Connection> target(connection);
    // The search covers all levels, which is how the groups inside RTOverride are found as well as
    // the direct children of root.
    const QList<TRSender *> senders = root->findChildren<TRSender *>();
    for (TRSender *sender : senders) {
        // With root as the context object, the connection ends when root is destroyed.
        QObject::connect(sender, &TRSender::sendImpl, root, [target](uchar c) {
            // The cast keeps the bit pattern, though a byte such as 0x90 becomes negative where
            // char is signed.
            if (target)
                target->writeByte(static_cast<char>(c));
        });
    }
}

} // namespace

RealTimeCommand::RealTimeCommand(controller::connection::Connection *connection, QObject *parent)
    : QObject(parent)
    , m_global(new RTGlobal(this))
    , m_override(new RTOverride(this))
    , m_output(new RTOutput(this))
    , m_moveOnHold(new RTMoveOnHold(this))
{
    // Must come after the groups are created, since a sender added later would emit its bytes to
    // nobody.
    wireSenders(this, connection);
}

// A null controller gives a null connection: the groups still exist, but their bytes go nowhere.
RealTimeCommand::RealTimeCommand(controller::Controller *controller, QObject *parent)
    : RealTimeCommand(controller ? controller->connection.object() : nullptr, parent)
{
    // Assigned in the body because a delegating constructor cannot initialize members itself.
    m_controller = controller;
}

void RealTimeCommand::reset() { m_global->reset(); }

void RealTimeCommand::stop()
{
    // Null when the object was built from a connection alone, or once the controller has been
    // destroyed. The call then only logs a warning and sends nothing.
    if (!m_controller) {
        qWarning() << "[script]"
                   << "No stop: the script's commands have no controller";
        return;
    }
    controller::stopMachine(
        m_controller, this, [] { return true; }, [] {});
}

// The global group is not a script property, so scripts reach its operations through these
// forwarding methods.
void RealTimeCommand::start() { m_global->start(); }
void RealTimeCommand::hold() { m_global->hold(); }
void RealTimeCommand::jog_cancel() { m_global->jog_cancel(); }

BoardRealTimeCommand::BoardRealTimeCommand(
    controller::connection::Connection *connection, QObject *parent)
    : QObject(parent)
    , m_output(new RTBoardOutput(this))
{
    // This object is a wiring root of its own, so only the board outputs are connected here.
    wireSenders(this, connection);
}
