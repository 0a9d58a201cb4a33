/*
 * Moves executive nodes between rows of the executive_node table and ExecutiveNode objects.
 * Loading runs one select and builds a node from each row, then its driver, then the driver's
 * bindings, macros and pin actions. Saving flattens the node and its driver into one list of named
 * values, which the insert and the update share. Rows hold axes by name and bindings by row id, so
 * loading looks them up in the current controller and the application's managers, which must be
 * filled beforehand. Deleting a node, or saving one whose driver is not pneumatic, also removes
 * the macros and bindings its driver names.
 */
#include "services/executivenode/executorssettings.h"

#include "controller/axes.h"
#include "controller/controller.h"
#include "machine/applicationcontroller.h"
#include "scripting/macromanager.h"
#include "services/advancedmode.h"
#include "services/commandbindingmanager.h"
#include "services/executivenode/executivenode.h"
#include "services/executivenode/pinaction.h"
#include "services/executivenode/tooldriver.h"
#include "settings/database/commandbinding.h"
#include "settings/database/mainprovider.h"
#include "settings/database/settingsbase.h"
#include "settings/records/macroaction.h"

#include <QDebug>
#include <QSqlQuery>

#include <memory>

using executivenode::ExecutiveNode;
using executivenode::PinAction;
using executivenode::ToolDriver;

namespace {

constexpr int defaultMaxSpindleRpm = 24000;
constexpr int defaultMaxLaserPower = 1000;

// Axes are stored by name, so the pointer depends on the controller present at load time. With no
// controller, or an empty name, the node gets a null axis.
controller::Axis *axisByName(const QString &name)
{
    const controller::Controller *cnc = applicationController();
    return cnc && !name.isEmpty() ? cnc->axes.object()->byName(name) : nullptr;
}

// The reverse of axisByName: a null axis is written as an empty string, which axisByName reads
// back as null.
QString axisName(const controller::Axis *axis) { return axis ? axis->name() : QString(); }

// A missing or zero maximum is no usable limit: the default stands in.
int maximumOr(const QVariant &value, int fallback)
{
    // Text that is not a number also converts to 0 and so takes the fallback. With a fallback of
    // 24000, null and 0 both give 24000, while 18000 stays 18000.
    const int stored = value.toInt();
    return value.isNull() || stored == 0 ? fallback : stored;
}

// The binding the application holds under the row id, with its first macro.
void attachBinding(const QVariant &id, ToolDriver *driver, bool activation)
{
    // A null column converts to 0, the id that stands for no binding, so the manager is asked only
    // for nonzero ids. Without a binding the driver is left as it was built.
    const CommandBindingManager *bindings = CommandBindingManager::instance();
    CommandBinding *binding
        = bindings && id.toInt() != 0 ? bindings->bindingById(id.toInt()) : nullptr;
    if (!binding)
        return;
    // The macro is not stored in the node's row; it is found through the binding, whose first
    // entry names it. A binding without macros is still attached, with a null macro.
    Macro *macro = nullptr;
    if (!binding->macros().isEmpty() && macroManager())
        macro = macroManager()->macro(binding->macros().constFirst());
    if (activation) {
        driver->setActivationBinding(binding);
        driver->setActivationMacro(macro);
    } else {
        driver->setDeactivationBinding(binding);
        driver->setDeactivationMacro(macro);
    }
}

// The prefix selects a group of column aliases in the select of loadNodes: "a" reads a_action,
// a_d_before and a_d_after, "d" reads d_action, d_d_before and d_d_after. Renaming an alias there
// means changing it here too.
void readPinAction(const QSqlQuery &query, const char *prefix, PinAction *action)
{
    const QString name = QLatin1String(prefix);
    action->setAction(query.value(name + QStringLiteral("_action")).toInt());
    action->setDelayBefore(query.value(name + QStringLiteral("_d_before")).toDouble());
    action->setDelayAfter(query.value(name + QStringLiteral("_d_after")).toDouble());
}

// Only the pneumatic driver has more to read than its type: its pin, both bindings and both pin
// actions. The pin actions belong to the driver and are filled in place through the pointers it
// hands out.
void readDriver(const QSqlQuery &query, ExecutiveNode *node)
{
    switch (query.value(QStringLiteral("td_type")).toInt()) {
    case ToolDriver::Pneumatic: {
        auto *driver = new executivenode::ToolDriverPneumatic(node);
        node->setDriver(driver);
        driver->setPin(query.value(QStringLiteral("pin")).toString());
        attachBinding(query.value(QStringLiteral("a_binding_id")), driver, true);
        attachBinding(query.value(QStringLiteral("d_binding_id")), driver, false);
        readPinAction(query, "a", driver->activationAction());
        readPinAction(query, "d", driver->deactivationAction());
        break;
    }
    case ToolDriver::Stepper:
        node->setDriver(new executivenode::ToolDriverStepper(node));
        break;
    default:
        // A row without a known driver keeps the stepper every node starts with.
        break;
    }
}

// Expects the query to stand on a valid row and to carry the aliases of the select in loadNodes.
// The node is created without a parent, so whoever receives it must delete it.
ExecutiveNode *readNode(const QSqlQuery &query)
{
    auto *node = new ExecutiveNode(query.value(QStringLiteral("e_name")).toString(),
        controller::Tool::toToolType(query.value(QStringLiteral("e_tool_type")).toInt()));
    node->setId(query.value(QStringLiteral("e_id")).toInt());
    node->setBoardSerial(query.value(QStringLiteral("board_serial")).toString());
    // zeroOffset() gives access to the node's own offset, so assigning to it changes the node.
    node->zeroOffset()
        = ZeroOffset::fromString(query.value(QStringLiteral("e_zero_offset")).toString());
    node->setRotaryAxis(axisByName(query.value(QStringLiteral("e_rotary_axis")).toString()));
    node->setVerticalAxis(axisByName(query.value(QStringLiteral("e_vertical_axis")).toString()));
    node->setXAxis(axisByName(query.value(QStringLiteral("e_x_axis")).toString()));
    node->setYAxis(axisByName(query.value(QStringLiteral("e_y_axis")).toString()));
    node->setWorkProfileId(query.value(QStringLiteral("work_profile")).toInt());
    node->setBindGcodeToolNumber(query.value(QStringLiteral("bind_tool")).toBool());
    node->setGcodeToolNumber(query.value(QStringLiteral("tool_number")).toInt());
    node->setMinSpindleRpm(query.value(QStringLiteral("min_spindle_rpm")).toInt());
    node->setMaxSpindleRpm(
        maximumOr(query.value(QStringLiteral("max_spindle_rpm")), defaultMaxSpindleRpm));
    node->setMinLaserPower(query.value(QStringLiteral("min_laser_pwr")).toInt());
    node->setMaxLaserPower(
        maximumOr(query.value(QStringLiteral("max_laser_pwr")), defaultMaxLaserPower));
    readDriver(query, node);
    return node;
}

// Gives the binding id to write, 0 for no binding. With a map of 7 to 3, binding 7 is written as 3
// and binding 8 as 0; without a map, 7 is written as 7.
int bindingId(const CommandBinding *binding, const ExecutorsSettings::BindingIds *renumbered)
{
    if (!binding)
        return 0;
    return renumbered ? renumbered->value(binding->id(), 0) : binding->id();
}

// The keys must match the placeholders in both statements of saveNode. A new column therefore
// needs an entry here, a place in the insert and the update, an alias in the select and a line in
// readNode. The node must have a driver, since it is dereferenced unchecked.
SettingsBase::Values nodeValues(
    const ExecutiveNode *node, int controllerId, const ExecutorsSettings::BindingIds *renumbered)
{
    const ToolDriver *driver = node->driver();
    const PinAction *activation = driver->activationAction();
    const PinAction *deactivation = driver->deactivationAction();
    return {
        { QStringLiteral(":id"), node->id() },
        { QStringLiteral(":name"), node->name() },
        { QStringLiteral(":controller_id"), controllerId },
        { QStringLiteral(":tool_type"), int(node->toolType()) },
        { QStringLiteral(":rotary_axis"), axisName(node->rotaryAxis()) },
        { QStringLiteral(":vertical_axis"), axisName(node->verticalAxis()) },
        { QStringLiteral(":x_axis"), axisName(node->xAxis()) },
        { QStringLiteral(":y_axis"), axisName(node->yAxis()) },
        { QStringLiteral(":zero_offset"), node->zeroOffset().toString() },
        { QStringLiteral(":driver_type"), driver->type() },
        { QStringLiteral(":pin"), driver->pin() },
        { QStringLiteral(":activation_action"), activation->action() },
        { QStringLiteral(":activation_delay_before"), activation->delayBefore() },
        { QStringLiteral(":activation_delay_after"), activation->delayAfter() },
        { QStringLiteral(":activation_macro_bindings_id"),
            bindingId(driver->activationBinding(), renumbered) },
        { QStringLiteral(":deactivation_action"), deactivation->action() },
        { QStringLiteral(":deactivation_delay_before"), deactivation->delayBefore() },
        { QStringLiteral(":deactivation_delay_after"), deactivation->delayAfter() },
        { QStringLiteral(":deactivation_macro_bindings_id"),
            bindingId(driver->deactivationBinding(), renumbered) },
        { QStringLiteral(":work_profile_id"), node->workProfileId() },
        { QStringLiteral(":bind_gcode_tool_number"), node->bindGcodeToolNumber() },
        { QStringLiteral(":gcode_tool_number"), node->gcodeToolNumber() },
        { QStringLiteral(":min_spindle_rpm"), node->minSpindleRpm() },
        { QStringLiteral(":max_spindle_rpm"), node->maxSpindleRpm() },
        { QStringLiteral(":min_laser_pwr"), node->minLaserPower() },
        { QStringLiteral(":max_laser_pwr"), node->maxLaserPower() },
    };
}

} // namespace

QList<ExecutiveNode *> ExecutorsSettings::loadNodes(int controllerId, ToolTypes toolTypes)
{
    QList<ExecutiveNode *> nodes;
    SettingsBase *db = applicationDatabase();
    if (!db)
        return nodes;
    // The inner join supplies the board serial, which lives in the controllers table, and it also
    // means that a node whose controller row is gone is not returned. The unique_ptr frees the
    // query on return.
    const std::unique_ptr<QSqlQuery> query(db->executeSelect(
        QStringLiteral(
            "SELECT E.id as e_id, E.name as e_name, E.tool_type as e_tool_type, E.rotary_axis as "
            "e_rotary_axis, E.vertical_axis as e_vertical_axis,E.x_axis as e_x_axis, E.y_axis as "
            "e_y_axis,E.zero_offset as e_zero_offset, E.driver_type as td_type, E.pin as pin, "
            "E.activation_action as a_action, E.activation_delay_before as a_d_before, "
            "E.activation_delay_after as a_d_after, E.activation_macro_bindings_id as "
            "a_binding_id, E.deactivation_action as d_action, E.deactivation_delay_before as "
            "d_d_before, E.deactivation_delay_after as d_d_after, "
            "E.deactivation_macro_bindings_id as d_binding_id, E.work_profile_id as "
            "work_profile, E.bind_gcode_tool_number AS bind_tool, E.gcode_tool_number AS "
            "tool_number, CNC.board_serial as board_serial, E.min_spindle_rpm AS "
            "min_spindle_rpm, E.max_spindle_rpm AS max_spindle_rpm, E.min_laser_pwr AS "
            "min_laser_pwr, E.max_laser_pwr AS max_laser_pwr FROM executive_node E INNER JOIN "
            "controllers CNC ON CNC.id = E.controller_id WHERE CNC.id = :id"),
        { { QStringLiteral(":id"), controllerId } }));
    while (query->next()) {
        // The node is built before the filter because the filter needs the converted tool type. A
        // node that passes is released into the list; one that does not is destroyed at the end of
        // the turn, and its row stays.
        std::unique_ptr<ExecutiveNode> node(readNode(*query));
        if (toolTypes == ToolTypes::All || isToolTypeLoadable(node->toolType()))
            nodes << node.release();
    }
    return nodes;
}

int ExecutorsSettings::saveNode(
    ExecutiveNode *node, int controllerId, SettingsBase *database, const BindingIds *bindingIds)
{
    if (!node)
        return 0;
    const SettingsBase::Values values = nodeValues(node, controllerId, bindingIds);
    if (node->driver()->type() != ToolDriver::Pneumatic)
        removeNodeMacrosAndBindings(node);
    SettingsBase *db = database ? database : applicationDatabase();
    if (!db)
        return 0;
    // Id 0 marks a node that has no row yet, so any other id leads to the update and returns
    // before the insert is reached.
    if (node->id() != 0) {
        db->executeCommand(
            QStringLiteral(
                "UPDATE executive_node SET name = :name, tool_type = :tool_type, rotary_axis = "
                ":rotary_axis, vertical_axis =:vertical_axis, zero_offset = :zero_offset, "
                "driver_type = :driver_type, pin = :pin, x_axis = :x_axis, y_axis = :y_axis, "
                "activation_action = :activation_action, activation_delay_before = "
                ":activation_delay_before, activation_delay_after = :activation_delay_after, "
                "activation_macro_bindings_id = :activation_macro_bindings_id, "
                "deactivation_action = :deactivation_action, deactivation_delay_before = "
                ":deactivation_delay_before, deactivation_delay_after = "
                ":deactivation_delay_after, deactivation_macro_bindings_id = "
                ":deactivation_macro_bindings_id, work_profile_id = :work_profile_id, "
                "bind_gcode_tool_number = :bind_gcode_tool_number, gcode_tool_number = "
                ":gcode_tool_number, min_spindle_rpm = :min_spindle_rpm, max_spindle_rpm = "
                ":max_spindle_rpm, min_laser_pwr = :min_laser_pwr, max_laser_pwr = "
                ":max_laser_pwr WHERE id = :id;"),
            values);
        return node->id();
    }
    const int id = db->executeInsert(
        QStringLiteral(
            "INSERT INTO executive_node(name, controller_id, tool_type, rotary_axis, "
            "vertical_axis, zero_offset, driver_type, pin,x_axis, y_axis,activation_action, "
            "activation_delay_before, activation_delay_after, "
            "activation_macro_bindings_id,deactivation_action, deactivation_delay_before, "
            "deactivation_delay_after, deactivation_macro_bindings_id, work_profile_id, "
            "bind_gcode_tool_number, gcode_tool_number, min_spindle_rpm, max_spindle_rpm, "
            "min_laser_pwr, max_laser_pwr) VALUES(:name, :controller_id, :tool_type, "
            ":rotary_axis, :vertical_axis, :zero_offset, :driver_type, :pin,:x_axis, "
            ":y_axis,:activation_action, :activation_delay_before, :activation_delay_after, "
            ":activation_macro_bindings_id,:deactivation_action, :deactivation_delay_before, "
            ":deactivation_delay_after, :deactivation_macro_bindings_id, :work_profile_id, "
            ":bind_gcode_tool_number, :gcode_tool_number, :min_spindle_rpm, :max_spindle_rpm, "
            ":min_laser_pwr, :max_laser_pwr);"),
        values);
    // Storing the new id in the node makes the next save an update rather than a second insert.
    // After a failed insert the id is 0, so the node still counts as new.
    node->setId(id);
    return id;
}

// A database error is only logged, and the macros and bindings are removed in either case. Their
// ids come from the node's driver, not from the row, so they can still be read after the row is
// gone.
void ExecutorsSettings::deleteNode(ExecutiveNode *node)
{
    if (!node)
        return;
    SettingsBase *db = applicationDatabase();
    if (db) {
        db->executeCommand(QStringLiteral("DELETE FROM executive_node WHERE id = :id"),
            { { QStringLiteral(":id"), node->id() } });
        if (db->lastError().isValid())
            qDebug().noquote() << tr("Error delete node from base: ") + db->lastError().text();
    }
    removeNodeMacrosAndBindings(node);
}

// Macros and bindings go to their managers as two separate lists of uuid strings, and a manager is
// called only when its list has entries. With just an activation macro set, the macro list has one
// entry. The driver's own pointers are not reset here, so a caller that keeps the node must not
// rely on them afterwards.
void ExecutorsSettings::removeNodeMacrosAndBindings(ExecutiveNode *node)
{
    if (!node)
        return;
    const ToolDriver *driver = node->driver();
    QStringList macros;
    if (driver->activationMacro())
        macros << driver->activationMacro()->id().toString();
    if (driver->deactivationMacro())
        macros << driver->deactivationMacro()->id().toString();
    if (!macros.isEmpty() && macroManager())
        macroManager()->removeMacros(macros);

    QStringList bindings;
    if (driver->activationBinding())
        bindings << driver->activationBinding()->uuid().toString();
    if (driver->deactivationBinding())
        bindings << driver->deactivationBinding()->uuid().toString();
    if (!bindings.isEmpty() && CommandBindingManager::instance())
        CommandBindingManager::instance()->removeBindings(bindings);
}

// Advanced mode admits every tool type; if its instance does not exist, it counts as switched off.
// Otherwise only the types listed in the switch pass, so a newly added tool type stays hidden
// outside advanced mode until it is listed here.
bool ExecutorsSettings::isToolTypeLoadable(controller::Tool::ToolType toolType)
{
    const AdvancedMode *mode = AdvancedMode::instance();
    if (mode && mode->isEnabled())
        return true;
    switch (toolType) {
    case controller::Tool::Milling:
    case controller::Tool::Laser:
    case controller::Tool::Lathe:
    case controller::Tool::Plasma:
        return true;
    default:
        return false;
    }
}
