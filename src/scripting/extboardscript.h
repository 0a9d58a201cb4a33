#pragma once

#include "controller/status/iostate.h"
#include "machine/realtimecommand.h"
#include "machine/state.h"

#include <QObject>

namespace controller::connection {
class Connection;
}

// `$.ext`: the extension board as macros see it, its outputs o1 to o16, its
// inputs by pin name and the real-time toggles of its outputs.
class ExtBoardScript : public QObject
{
    Q_OBJECT
    Q_PROPERTY(StateOutputs *outputs READ outputs)
    Q_PROPERTY(controller::BoardInputsState *inputs READ inputs)
    Q_PROPERTY(BoardRealTimeCommand *rt READ rt)
public:
    // The states and the connection are borrowed; inputs of another type
    // than the board's read null.
    ExtBoardScript(controller::BoardOutputsState *outputs, QObject *inputs,
        controller::connection::Connection *connection, QObject *parent = nullptr);

    StateOutputs *outputs() const { return m_outputs; }
    controller::BoardInputsState *inputs() const { return m_inputs; }
    BoardRealTimeCommand *rt() const { return m_rt; }

private:
    StateOutputs *m_outputs;
    controller::BoardInputsState *m_inputs;
    BoardRealTimeCommand *m_rt;
};
