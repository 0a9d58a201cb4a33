/*
 * Creates the wrappers for the outputs and real-time commands with itself as parent, and merely
 * casts the inputs.
 */
#include "extboardscript.h"

ExtBoardScript::ExtBoardScript(controller::BoardOutputsState *outputs, QObject *inputs,
    controller::connection::Connection *connection, QObject *parent)
    : QObject(parent)
    , m_outputs(new StateOutputs(outputs, this))
    , m_inputs(qobject_cast<controller::BoardInputsState *>(inputs))
    , m_rt(new BoardRealTimeCommand(connection, this))
{ }
