/*
 * Edits executive nodes through a table and a form. A table click or Add picks the current node
 * and showNode copies it into the form. Values go back into the node in saveNodes, which checks
 * the form, stores the macros and bindings of a pneumatic drive and then has the manager save and
 * reload. The manager's nodesLoaded signal rebuilds the table and the controller's lists and drops
 * the current node. A node made by Add is the widget's to delete until it is saved, then it
 * belongs to the manager.
 */
#include "executivenodewidget.h"

#include "controller/axes.h"
#include "controller/cncinfo.h"
#include "controller/config/config.h"
#include "controller/config/configkeys.h"
#include "controller/controller.h"
#include "executivenode.h"
#include "executivenodemanager.h"
#include "gui/wheelblocker.h"
#include "machine/applicationcontroller.h"
#include "machine/machine.h"
#include "machine/machinedescriptor.h"
#include "pinaction.h"
#include "scripting/editmacros.h"
#include "scripting/macromanager.h"
#include "services/advancedmode.h"
#include "services/commandbindingmanager.h"
#include "services/workprofilemanager.h"
#include "settings/database/commandbinding.h"
#include "settings/records/macroaction.h"
#include "tooldriver.h"
#include "ui_executivenodewidget.h"

#include <QMessageBox>

#include <cmath>
#include <stdexcept>

using controller::Tool;
using executivenode::ExecutiveNode;
using executivenode::ToolDriver;

namespace {

// These are the row numbers of cb_driveType, so they must follow the order in which fillDriveTypes
// adds its two items.
constexpr int stepperIndex = 0;
constexpr int pneumaticIndex = 1;
// The offsets' bounds while the controller has not told its travels.
constexpr double unknownTravel = 99999.999;

// Null when there is no controller, so callers test the result before they use it.
controller::CncInfo *cncInfo()
{
    const controller::Controller *cnc = applicationController();
    return cnc ? cnc->info.object() : nullptr;
}

controller::Axes *axes()
{
    const controller::Controller *cnc = applicationController();
    return cnc ? cnc->axes.object() : nullptr;
}

// Zero without a controller, which makes the loops over the axes run no times.
int axesCount()
{
    const controller::CncInfo *info = cncInfo();
    return info ? info->axesCount() : 0;
}

bool isAdvanced()
{
    const AdvancedMode *mode = AdvancedMode::instance();
    return mode && mode->isEnabled();
}

bool isBlank(const QString &text) { return text.simplified().isEmpty(); }

// Selects the row with this text and leaves the selection alone when no row has it. A name that is
// no longer in the list therefore keeps the row that was current before.
void setCurrentText(QComboBox *box, const QString &text)
{
    const int index = box->findText(text);
    if (index >= 0)
        box->setCurrentIndex(index);
}

} // namespace

ExecutiveNodeWidget::ExecutiveNodeWidget(QWidget *parent)
    : QWidget(parent)
    , ui(new Ui::ExecutiveNodeWidget)
{
    // setupUi also connects the on_<widget>_<signal> slots by name. The buttons have no connect
    // call here, so renaming a button or its slot can cut the link without a compile error.
    ui->setupUi(this);
    blockWheelOnInputs(this);

    QHeaderView *header = ui->tw_nodeList->horizontalHeader();
    header->setSectionResizeMode(QHeaderView::Stretch);
    header->setSectionResizeMode(0, QHeaderView::ResizeToContents);
    ui->tw_nodeList->setColumnWidth(0, 10);
    for (QDoubleSpinBox *offset : { ui->dsb_offsetX, ui->dsb_offsetY, ui->dsb_offsetZ })
        offset->setRange(-unknownTravel, unknownTravel);

    setSettingsVisible(false);

    // Marks the form as edited. Most of the signals below also fire when code sets a value, so
    // whoever fills the form must clear m_edited afterwards.
    const auto changed = [this] { nodeChanget(); };
    connect(ui->line_name, &QLineEdit::textChanged, this, changed);
    connect(ui->cb_toolTypes, &QComboBox::currentTextChanged, this, changed);
    for (QDoubleSpinBox *box : { ui->dsb_offsetX, ui->dsb_offsetY, ui->dsb_offsetZ,
             ui->dsb_deleyBeforeActivation, ui->dsb_deleyafterActivation,
             ui->dsb_deleyBeforeDeactivation, ui->dsb_deleyafterDeactivation })
        connect(box, qOverload<double>(&QDoubleSpinBox::valueChanged), this, changed);
    connect(ui->cb_driveType, qOverload<int>(&QComboBox::currentIndexChanged), this, changed);
    for (QComboBox *box : { ui->cb_rotaryAxis, ui->cb_verticalAxis, ui->cb_xAxis, ui->cb_yAxis,
             ui->cb_activationAction, ui->cb_deactivationAction })
        connect(box, &QComboBox::currentTextChanged, this, changed);
    connect(ui->line_activationMacros, &QLineEdit::textChanged, this, changed);
    connect(ui->line_deactivationMacros, &QLineEdit::textChanged, this, changed);
    connect(ui->sb_toolNumber, qOverload<int>(&QSpinBox::valueChanged), this, changed);
    connect(ui->cb_workProfile, qOverload<int>(&QComboBox::currentIndexChanged), this, changed);
    // editingFinished comes from the user leaving the field or pressing Enter, not from setValue,
    // so loading the limits into these boxes does not mark the form as edited.
    for (QSpinBox *box :
        { ui->spbMaxLaserPwr, ui->spbMaxSpindleRpm, ui->spbMinLaserPwr, ui->spbMinSpindleRpm })
        connect(box, &QSpinBox::editingFinished, this, changed);

    // Any change of selection hides the form. With a mouse click itemClicked follows and showNode
    // opens it again, while moving through the rows by keyboard leaves it hidden.
    connect(ui->tw_nodeList, &QTableWidget::itemSelectionChanged, this,
        [this] { setSettingsVisible(false); });
    // The connection is made once, here, so the manager has to exist before the widget for the
    // table to follow later loads.
    if (ExecutiveNodeManager *manager = ExecutiveNodeManager::instance())
        connect(manager, &ExecutiveNodeManager::nodesLoaded, this,
            &ExecutiveNodeWidget::setExecutiveNodeList);

    // These three fill their boxes by appending and never clear them, so they belong in the
    // constructor and not in setExecutiveNodeList, which runs again on each load.
    fillDriveTypes();
    fillVerticalAxes();
    fillPlaneAxes();

    applyAdvancedMode();
    // Comes last because it needs the drive types in place for clearForm and ends by clearing the
    // edited flag that the filling above may have set.
    setExecutiveNodeList();
}

ExecutiveNodeWidget::~ExecutiveNodeWidget() = default;

// Rebuilds what depends on the loaded nodes and the connected controller. The current node is let
// go first, since a load replaces the manager's nodes and the old pointer must not be used again.
void ExecutiveNodeWidget::setExecutiveNodeList()
{
    setCurrentNode(nullptr, false);
    fillNodeTable();
    fillToolTypes();
    fillOutputs();
    applyControllerLimits();
    fillRotaryAxes();
    fillWorkProfiles();
    // Has to stay at the end: clearing and refilling the boxes above fires the change signals that
    // set the flag.
    m_edited = false;
}

void ExecutiveNodeWidget::nodeChanget() { m_edited = true; }

void ExecutiveNodeWidget::fillNodeTable()
{
    clearForm();
    setSettingsVisible(false);
    QTableWidget *table = ui->tw_nodeList;
    table->setRowCount(0);
    const ExecutiveNodeManager *manager = ExecutiveNodeManager::instance();
    if (!manager)
        return;
    // Nodes whose tool the machine does not support are not listed, so they can be neither edited
    // nor deleted from this table.
    const QList<ExecutiveNode *> nodes = manager->availableNodes();
    for (ExecutiveNode *node : nodes) {
        const int row = table->rowCount();
        table->insertRow(row);
        auto *number = new QTableWidgetItem(QString::number(row + 1));
        // The row keeps a plain pointer to the node, not a copy. Once the manager deletes a node,
        // the table must be rebuilt before nodeOfRow is asked for that row again.
        number->setData(Qt::UserRole, QVariant::fromValue(static_cast<QObject *>(node)));
        table->setItem(row, 0, number);
        table->setItem(row, 1, new QTableWidgetItem(node->name()));
        table->setItem(row, 2, new QTableWidgetItem(Tool::toolTypeTitle(node->toolType())));
        const ZeroOffset &offset = node->zeroOffset();
        table->setItem(row, 3,
            new QTableWidgetItem(
                tr("X: %1, Y: %2, Z: %3")
                    .arg(ZeroOffset::displayText(offset.x()), ZeroOffset::displayText(offset.y()),
                        ZeroOffset::displayText(offset.z()))));
        table->setItem(row, 4, new QTableWidgetItem(ToolDriver::typeName(node->driver()->type())));
    }
}

// Null when the row has no item in the first column, which is the one that carries the node. The
// other columns hold text only.
ExecutiveNode *ExecutiveNodeWidget::nodeOfRow(int row) const
{
    const QTableWidgetItem *item = ui->tw_nodeList->item(row, 0);
    if (!item)
        return nullptr;
    return qobject_cast<ExecutiveNode *>(item->data(Qt::UserRole).value<QObject *>());
}

void ExecutiveNodeWidget::fillToolTypes()
{
    QComboBox *box = ui->cb_toolTypes;
    box->clear();
    // Row 0 is a prompt without data, so real tool types start at row 1. checkForm and
    // on_cb_toolTypes_currentIndexChanged rely on this and treat index 0 as no choice.
    box->addItem(tr("Select type..."));
    const machine::MachineDescriptor *descriptor = machine::MachineDescriptor::instance();
    const machine::Machine *machine = descriptor ? descriptor->machine() : nullptr;
    if (!machine)
        return;
    for (const Tool::ToolType type : machine->availableTools())
        box->addItem(Tool::toolTypeTitle(type), int(type));
}

void ExecutiveNodeWidget::fillOutputs()
{
    QComboBox *box = ui->cb_controlPin;
    box->clear();
    const controller::CncInfo *info = cncInfo();
    const int count = info ? info->outputsCount() : 0;
    // The text is the output's name, the data its bit: O1 gives 1, O2 gives 2, O3 gives 4, O4
    // gives 8. The node stores the name, while pinMacroText gets the bit as its P word.
    for (int i = 1; i <= count; ++i)
        box->addItem(QStringLiteral("O%1").arg(i), std::pow(2.0, i - 1));
}

void ExecutiveNodeWidget::applyControllerLimits()
{
    const controller::Controller *cnc = applicationController();
    if (cnc) {
        const controller::config::Config *config = cnc->config.object();
        using Keys = controller::config::ConfigKeys;
        // All three travels are read before any bound is set, so if reading the last one throws,
        // none of the offsets has been narrowed. With a travel of 300 the offset runs from -300 to
        // 300, and a value outside is clamped when it is put into the box.
        try {
            const double x = config->value<double>(Keys::MAX_TRAVEL_VALUE_X);
            const double y = config->value<double>(Keys::MAX_TRAVEL_VALUE_Y);
            const double z = config->value<double>(Keys::MAX_TRAVEL_VALUE_Z);
            ui->dsb_offsetX->setMinimum(-x);
            ui->dsb_offsetY->setMinimum(-y);
            ui->dsb_offsetZ->setMinimum(-z);
            ui->dsb_offsetX->setMaximum(x);
            ui->dsb_offsetY->setMaximum(y);
            ui->dsb_offsetZ->setMaximum(z);
        } catch (const std::exception &) {
            // Without the travels yet, the offsets keep their wide bounds.
        }
        ui->sb_toolNumber->setMaximum(cnc->info.object()->toolCount());
    }
    // Starting limits for the form. showNode replaces them with the node's own values.
    ui->spbMinLaserPwr->setValue(0);
    ui->spbMaxLaserPwr->setValue(1000);
    ui->spbMinSpindleRpm->setValue(0);
    ui->spbMaxSpindleRpm->setValue(24000);
}

void ExecutiveNodeWidget::fillRotaryAxes()
{
    QComboBox *box = ui->cb_rotaryAxis;
    box->clear();
    const controller::Axes *all = axes();
    if (!all)
        return;
    const QList<controller::Axis *> rotary = all->rotaryAxes();
    // The axis object itself travels as item data, and writeFormIntoNode casts it back. The
    // vertical, X and Y boxes carry names only and are looked up by name instead.
    for (controller::Axis *axis : rotary)
        box->addItem(axis->name(), QVariant::fromValue(static_cast<QObject *>(axis)));
}

void ExecutiveNodeWidget::fillWorkProfiles()
{
    QComboBox *box = ui->cb_workProfile;
    box->clear();
    const WorkProfileManager *profiles = WorkProfileManager::instance();
    if (!profiles)
        return;
    for (const WorkProfile &profile : profiles->profiles())
        box->addItem(profile.name(), profile.id());
}

// Falls back to the first row when the id is not in the list, for example after its profile was
// removed. A later save then stores the profile of that first row.
int ExecutiveNodeWidget::workProfileIndex(int id) const
{
    const int index = ui->cb_workProfile->findData(id);
    return index >= 0 ? index : 0;
}

void ExecutiveNodeWidget::fillPlaneAxes()
{
    const controller::Axes *all = axes();
    if (!all)
        return;
    for (int i = 0; i < axesCount(); ++i) {
        const controller::Axis *axis = all->at(i);
        // Rotary axes are left out, and X and Y are offered the same choices. checkForm is what
        // stops the user from picking one axis for both.
        if (axis && axis->isLinear()) {
            ui->cb_xAxis->addItem(axis->name());
            ui->cb_yAxis->addItem(axis->name());
        }
    }
}

void ExecutiveNodeWidget::fillVerticalAxes()
{
    const controller::Axes *all = axes();
    if (!all)
        return;
    // Starts at the third axis, as the first two are not offered for vertical movement. With four
    // axes, the last of them rotary, only the axis at index 2 is listed.
    for (int i = 2; i < axesCount(); ++i) {
        const controller::Axis *axis = all->at(i);
        if (axis && axis->isLinear())
            ui->cb_verticalAxis->addItem(axis->name());
    }
}

void ExecutiveNodeWidget::fillDriveTypes()
{
    ui->cb_driveType->addItem(tr("Stepper motor"));
    ui->cb_driveType->addItem(tr("Pneumatic drive"));
}

// Brings the form back to its defaults, including the two scripts, which have no field of their
// own. showNode depends on this: for a stepper drive it sets nothing further, so drive type 0 and
// the empty macro fields come from here.
void ExecutiveNodeWidget::clearForm()
{
    ui->line_name->clear();
    ui->cb_toolTypes->setCurrentIndex(0);
    ui->dsb_offsetX->setValue(0.0);
    ui->dsb_offsetY->setValue(0.0);
    ui->dsb_offsetZ->setValue(0.0);
    ui->cb_driveType->setCurrentIndex(0);
    ui->cb_controlPin->setCurrentIndex(0);
    ui->line_activationMacros->clear();
    ui->dsb_deleyBeforeActivation->setValue(0.5);
    ui->dsb_deleyafterActivation->setValue(0.5);
    ui->line_deactivationMacros->clear();
    ui->dsb_deleyBeforeDeactivation->setValue(0.5);
    ui->dsb_deleyafterDeactivation->setValue(0.5);
    m_activationScript.clear();
    m_deactivationScript.clear();
    // Refilling also puts these two boxes back on their first row.
    fillRotaryAxes();
    fillWorkProfiles();
    ui->chb_bindTool->setChecked(false);
    ui->w_bindToolNumber->setVisible(false);
}

// Copies the node into the form. Call setCurrentNode first, because applyAdvancedMode reads
// m_currentNode and not the argument when it decides which fields are enabled. A null node leaves
// an empty, visible form.
void ExecutiveNodeWidget::showNode(ExecutiveNode *node)
{
    clearForm();
    setSettingsVisible(true);
    applyAdvancedMode();
    if (!node)
        return;

    ui->line_name->setText(node->name());
    setCurrentText(ui->cb_toolTypes, Tool::toolTypeTitle(node->toolType()));
    ui->dsb_offsetX->setValue(node->zeroOffset().x());
    ui->dsb_offsetY->setValue(node->zeroOffset().y());
    ui->dsb_offsetZ->setValue(node->zeroOffset().z());
    ui->cb_workProfile->setCurrentIndex(workProfileIndex(node->workProfileId()));
    ui->chb_bindTool->setChecked(node->bindGcodeToolNumber());
    ui->sb_toolNumber->setValue(node->gcodeToolNumber());

    if (node->rotaryAxis())
        setCurrentText(ui->cb_rotaryAxis, node->rotaryAxis()->name());
    if (node->verticalAxis())
        setCurrentText(ui->cb_verticalAxis, node->verticalAxis()->name());
    if (node->xAxis())
        setCurrentText(ui->cb_xAxis, node->xAxis()->name());
    if (node->yAxis())
        setCurrentText(ui->cb_yAxis, node->yAxis()->name());

    const ToolDriver *driver = node->driver();
    // The pin, macros and delays are read for a pneumatic driver only. The bindings and macros may
    // be null, in which case the fields keep the empty state from clearForm.
    if (driver->type() == ToolDriver::Pneumatic) {
        ui->cb_driveType->setCurrentIndex(pneumaticIndex);
        setCurrentText(ui->cb_controlPin, driver->pin());
        if (const CommandBinding *binding = driver->activationBinding())
            ui->line_activationMacros->setText(binding->command());
        // The action's number is used directly as the row, and saveNodes stores the row as the
        // action. The rows of both action boxes must therefore stay in the order of PinAction's
        // values.
        ui->cb_activationAction->setCurrentIndex(driver->activationAction()->action());
        ui->dsb_deleyBeforeActivation->setValue(driver->activationAction()->delayBefore());
        ui->dsb_deleyafterActivation->setValue(driver->activationAction()->delayAfter());
        if (const CommandBinding *binding = driver->deactivationBinding())
            ui->line_deactivationMacros->setText(binding->command());
        ui->cb_deactivationAction->setCurrentIndex(driver->deactivationAction()->action());
        ui->dsb_deleyBeforeDeactivation->setValue(driver->deactivationAction()->delayBefore());
        ui->dsb_deleyafterDeactivation->setValue(driver->deactivationAction()->delayAfter());
        // The script is kept in a member until the save, so edits to it do not reach the macro
        // before storeMacro runs.
        if (const Macro *macro = driver->activationMacro())
            m_activationScript = macro->script();
        if (const Macro *macro = driver->deactivationMacro())
            m_deactivationScript = macro->script();
    }

    if (node->toolType() == Tool::TangentialBlade && node->rotaryAxis())
        setCurrentText(ui->cb_rotaryAxis, node->rotaryAxis()->name());

    ui->spbMinSpindleRpm->setValue(node->minSpindleRpm());
    ui->spbMaxSpindleRpm->setValue(node->maxSpindleRpm());
    ui->spbMinLaserPwr->setValue(node->minLaserPower());
    ui->spbMaxLaserPwr->setValue(node->maxLaserPower());
    // A shown node counts as saved. on_btn_addNode_clicked sets the flag again after this call.
    m_newNode = false;
}

// Shows or hides what needs the advanced mode. Without it a laser node still has its offsets and
// the Apply button, a milling node has Apply but fixed offsets, and a lathe node has neither.
// Without a current node the offsets and Apply stay as they are.
void ExecutiveNodeWidget::applyAdvancedMode()
{
    const bool advanced = isAdvanced();
    ui->w_axes->setVisible(advanced);
    ui->w_addDelete->setVisible(advanced);
    ui->w_driveType->setVisible(advanced);
    ui->w_toolBindSettings->setVisible(advanced);
    ui->w_workProfile->setVisible(advanced);
    ui->line_name->setEnabled(advanced);
    ui->cb_toolTypes->setEnabled(advanced);
    if (!m_currentNode)
        return;
    const Tool::ToolType toolType = m_currentNode->toolType();
    const bool offsets = advanced || toolType == Tool::Laser;
    for (QDoubleSpinBox *offset : { ui->dsb_offsetX, ui->dsb_offsetY, ui->dsb_offsetZ })
        offset->setEnabled(offsets);
    ui->w_apply->setVisible(advanced || toolType == Tool::Milling || toolType == Tool::Laser);
}

void ExecutiveNodeWidget::setSettingsVisible(bool visible)
{
    ui->w_nodeSettings->setVisible(visible);
}

// Replaces the current node and its new flag together. The flag tested here still describes the
// old node, so it must not be changed before the call. Passing the same node again does not delete
// it, and saved nodes are left to the manager.
void ExecutiveNodeWidget::setCurrentNode(ExecutiveNode *node, bool isNew)
{
    // A node made by Add and never saved belongs to nobody else.
    if (m_newNode && m_currentNode && m_currentNode != node)
        delete m_currentNode.data();
    m_currentNode = node;
    m_newNode = isNew;
}

void ExecutiveNodeWidget::on_tw_nodeList_itemClicked(QTableWidgetItem *item)
{
    if (!item)
        return;
    ExecutiveNode *node = nodeOfRow(item->row());
    if (!node)
        return;
    setCurrentNode(node, false);
    showNode(node);
    m_edited = false;
}

void ExecutiveNodeWidget::on_btn_addNode_clicked()
{
    setSettingsVisible(true);
    ExecutiveNode *node = ExecutiveNode::createEmpty(this);
    // Passing a node other than the current one deletes an earlier new node that was never saved,
    // so pressing Add twice leaves one.
    setCurrentNode(node, false);
    showNode(node);
    m_edited = false;
    // Must come after showNode, which ends by clearing the flag. Without it saveNodes would not
    // hand the node to the manager and setCurrentNode would not delete it when it is abandoned.
    m_newNode = true;
    // Puts the type back on the prompt, whatever the empty node holds, so the user has to choose
    // one before checkForm lets the save through.
    ui->cb_toolTypes->setCurrentIndex(0);
}

void ExecutiveNodeWidget::on_btn_deleteNode_clicked()
{
    const QList<QTableWidgetItem *> selected = ui->tw_nodeList->selectedItems();
    if (selected.isEmpty())
        return;
    ExecutiveNode *node = nodeOfRow(selected.constFirst()->row());
    ExecutiveNodeManager *manager = ExecutiveNodeManager::instance();
    if (!node || !manager)
        return;
    if (QMessageBox::question(this, tr("Delete node"),
            tr("Do you really want to detele execution node %1?").arg(node->name()),
            QMessageBox::Yes | QMessageBox::No)
        == QMessageBox::No)
        return;
    // The machine is using the active node, so it is refused here, although the manager's
    // removeNode would accept it and deactivate it first.
    if (node == manager->activeNode()) {
        QMessageBox::information(
            this, tr("Active executor"), tr("You cannot remove active executor!"), QMessageBox::Ok);
        return;
    }
    // Let go before removeNode deletes the object, so the form does not keep a pointer to it.
    if (node == m_currentNode)
        setCurrentNode(nullptr, false);
    manager->removeNode(node->id());
    clearForm();
    fillNodeTable();
    // Also ends the edit of another node, and deletes one made by Add and not yet saved.
    setCurrentNode(nullptr, false);
    setSettingsVisible(false);
    // Sent on the manager's behalf so that other listeners refresh as well. This widget listens
    // too and rebuilds its lists once more.
    Q_EMIT manager->nodesLoaded();
}

void ExecutiveNodeWidget::on_btn_deleteAllNode_clicked()
{
    ExecutiveNodeManager *manager = ExecutiveNodeManager::instance();
    if (ui->tw_nodeList->rowCount() == 0 || !manager)
        return;
    if (QMessageBox::question(this, tr("Clear node list"),
            tr("Do you really want to clear the list of execution nodes?"),
            QMessageBox::Yes | QMessageBox::No)
        == QMessageBox::No)
        return;
    // A saved node may be deleted below and is let go now. A new one is not in the manager's list;
    // it stays current until on_btn_addNode_clicked replaces and deletes it.
    if (!m_newNode)
        setCurrentNode(nullptr, false);
    const ExecutiveNode *active = manager->activeNode();
    // The ids are collected before anything is removed, since the rows point at the very objects
    // that removeNode deletes. The active node is skipped, and so are nodes not shown in the
    // table.
    QList<int> ids;
    for (int row = 0; row < ui->tw_nodeList->rowCount(); ++row) {
        const ExecutiveNode *node = nodeOfRow(row);
        if (node && (!active || node->id() != active->id()))
            ids << node->id();
    }
    for (const int id : qAsConst(ids))
        manager->removeNode(id);
    fillNodeTable();
    on_btn_addNode_clicked();
    Q_EMIT manager->nodesLoaded();
}

// A saved node is read again, which undoes the user's changes because the form is not written into
// the node before saveNodes. A new node has nothing saved, so its form goes back to the defaults.
// The node itself stays current.
void ExecutiveNodeWidget::on_btn_reset_clicked()
{
    if (m_newNode)
        clearForm();
    else
        showNode(m_currentNode);
}

void ExecutiveNodeWidget::on_cb_toolTypes_currentIndexChanged(int index)
{
    // Row 0 has no data and gives 0 here, which could not be told from a tool type whose value is
    // 0. That is why the index is tested too. While the box is being cleared the index is -1 and
    // the fields for every type are hidden.
    const int toolType = ui->cb_toolTypes->itemData(index).toInt();
    const bool hasType = index > 0;
    const bool rotary = hasType && toolType == Tool::TangentialBlade;
    ui->cb_rotaryAxis->setVisible(rotary);
    ui->lbl_rotaryAxis->setVisible(rotary);
    const bool spindle = hasType && (toolType == Tool::Milling || toolType == Tool::Lathe);
    const bool laser = hasType && toolType == Tool::Laser;
    for (QWidget *widget : std::initializer_list<QWidget *> { ui->lblMinSpindleRpm,
             ui->lblMaxSpindleRpm, ui->spbMinSpindleRpm, ui->spbMaxSpindleRpm })
        widget->setVisible(spindle);
    for (QWidget *widget : std::initializer_list<QWidget *> {
             ui->lblMinLaserPwr, ui->lblMaxLaserPwr, ui->spbMinLaserPwr, ui->spbMaxLaserPwr })
        widget->setVisible(laser);
}

void ExecutiveNodeWidget::on_cb_rotaryAxis_currentIndexChanged(int) { m_edited = true; }

void ExecutiveNodeWidget::on_chb_bindTool_toggled(bool checked)
{
    ui->w_bindToolNumber->setVisible(checked);
    m_edited = true;
}

// The relay settings go with the pneumatic drive, the vertical axis with the stepper. Hiding the
// axis box also takes it out of the comparison in checkForm, which skips boxes that are not
// visible.
void ExecutiveNodeWidget::on_cb_driveType_currentIndexChanged(int index)
{
    ui->w_relaySettings->setVisible(index == pneumaticIndex);
    ui->lb_verticalAxis->setVisible(index == stepperIndex);
    ui->cb_verticalAxis->setVisible(index == stepperIndex);
}

// Pin macros and saving.

QString ExecutiveNodeWidget::pinMacroText(
    bool turnOn, int pin, double delayBefore, double delayAfter) const
{
    // A pause, the output command, and a second pause. M64 turns the output on and M65 turns it
    // off, so switching on O3, whose bit is 4, gives the middle line M64 P4.
    return QStringLiteral("G4 P%1\nM6%2 P%3\nG4 P%4")
        .arg(ZeroOffset::displayText(delayBefore),
            turnOn ? QStringLiteral("4") : QStringLiteral("5"), QString::number(pin),
            ZeroOffset::displayText(delayAfter));
}

// Returns an empty string when the command can be used, otherwise the message. For an empty
// command the message still has its %1, which the caller fills with the name of the activation or
// deactivation part.
QString ExecutiveNodeWidget::checkMacroCommand(const QLineEdit *line) const
{
    const QString command = line->text();
    if (command.isEmpty())
        return tr("%1 macrocommand is not defined!");
    if (m_currentNode) {
        const ToolDriver *driver = m_currentNode->driver();
        // storeMacro names a macro after its command, so a match here means the node is keeping a
        // command it owns. Without this test, saving an existing node again would find its own
        // binding and report the command as in use.
        for (const Macro *own : { driver->activationMacro(), driver->deactivationMacro() }) {
            if (own && own->name() == command)
                return QString();
        }
    }
    const CommandBindingManager *bindings = CommandBindingManager::instance();
    if (bindings && bindings->hasCommand(command))
        return tr("Macrocommand \"%1\" is already in use. Please change the value!").arg(command);
    return QString();
}

// The result tells createScript what to do next: an empty string means that a default script may
// be generated, anything else is the script to keep. Yes gives empty, Open gives the editor's
// result, and Abort, the default button, gives the script unchanged.
QString ExecutiveNodeWidget::confirmScriptOverwrite(const QString &script)
{
    if (script.isEmpty()) {
        m_edited = true;
        return QString();
    }
    const auto answer = QMessageBox::question(this, tr("Exists"),
        tr("Macro already exists. If you continue, it will be overwritten, should you continue?"),
        QMessageBox::Yes | QMessageBox::Open | QMessageBox::Abort, QMessageBox::Abort);
    if (answer == QMessageBox::Yes) {
        m_edited = true;
        return QString();
    }
    if (answer == QMessageBox::Open)
        return editScript(script);
    return script;
}

// Returns the edited text only when the dialog is accepted; cancelling gives back what was passed
// in, so callers can assign the result without a test.
QString ExecutiveNodeWidget::editScript(const QString &script)
{
    EditMacros editor(script, this);
    return editor.exec() == QDialog::Accepted ? editor.script() : script;
}

void ExecutiveNodeWidget::createScript(bool activation)
{
    // A reference to the member, so the assignments below change the script that saveNodes will
    // store.
    QString &script = activation ? m_activationScript : m_deactivationScript;
    const QLineEdit *line = activation ? ui->line_activationMacros : ui->line_deactivationMacros;
    script = confirmScriptOverwrite(script);
    QString error = checkMacroCommand(line);
    if (!error.isEmpty()) {
        if (error.contains(QLatin1String("%1")))
            error = error.arg(activation ? tr("Activation") : tr("Dectivation"));
        QMessageBox::critical(this, tr("Macrocommand error"), error, QMessageBox::Ok);
        return;
    }
    // Text left at this point was kept or edited by the user and must not be replaced by the
    // generated macro.
    if (!script.isEmpty())
        return;
    const QComboBox *action = activation ? ui->cb_activationAction : ui->cb_deactivationAction;
    const QDoubleSpinBox *before
        = activation ? ui->dsb_deleyBeforeActivation : ui->dsb_deleyBeforeDeactivation;
    const QDoubleSpinBox *after
        = activation ? ui->dsb_deleyafterActivation : ui->dsb_deleyafterDeactivation;
    // The box holds the output's bit as a number, not its name. The delays are the ones now in the
    // form, so changing them later does not change a script that already exists.
    script = pinMacroText(action->currentIndex() == executivenode::PinAction::TurnOn,
        ui->cb_controlPin->currentData().toInt(), before->value(), after->value());
}

void ExecutiveNodeWidget::on_btn_createActivMacro_clicked() { createScript(true); }

void ExecutiveNodeWidget::on_btn_createDeactivMacro_clicked() { createScript(false); }

void ExecutiveNodeWidget::on_btn_editActivMacro_clicked()
{
    m_activationScript = editScript(m_activationScript);
}

void ExecutiveNodeWidget::on_btn_editDeactivMacro_clicked()
{
    m_deactivationScript = editScript(m_deactivationScript);
}

bool ExecutiveNodeWidget::checkForm()
{
    QString errors;
    // Adds a line break even when the line is empty. Two passed command checks leave errors as two
    // line breaks, which is not an empty string, and so the tests below use isBlank and not
    // isEmpty.
    const auto add = [&errors](const QString &line) { errors += line + QLatin1Char('\n'); };
    const int toolType = ui->cb_toolTypes->currentData().toInt();
    if (ui->line_name->text().isEmpty())
        add(tr("Name of executor is not defined!"));
    if (ui->cb_toolTypes->currentIndex() == 0)
        add(tr("Tool type is not defined!"));
    if (ui->cb_toolTypes->currentIndex() != 0 && toolType == Tool::TangentialBlade
        && ui->cb_rotaryAxis->currentText().isEmpty())
        add(tr("Rotation axis not selected. Please specify rotation axis list via Machine - "
               "Properties - Maximum travel menu."));
    if (!isBlank(errors)) {
        QMessageBox::critical(this, tr("Save data error"), errors, QMessageBox::Ok);
        return false;
    }

    QStringList shownAxes;
    // Only visible boxes count, and a box inside a hidden panel is not visible. X set to the first
    // axis and Y to the same one fails at the second box. Two visible boxes without any text also
    // count as equal.
    for (const QComboBox *box :
        { ui->cb_rotaryAxis, ui->cb_verticalAxis, ui->cb_xAxis, ui->cb_yAxis }) {
        if (!box->isVisible())
            continue;
        if (shownAxes.contains(box->currentText())) {
            QMessageBox::critical(this, tr("Same axis"),
                tr("Rotary, vertical, x, y axis cannot be the same!"), QMessageBox::Ok);
            return false;
        }
        shownAxes << box->currentText();
    }

    // The remaining checks concern macros, which a stepper drive does not have.
    if (ui->cb_driveType->currentIndex() != pneumaticIndex)
        return true;
    const QString activation = ui->line_activationMacros->text();
    // Two empty fields are let through here, because the checks that follow give each of them its
    // own message.
    if (!activation.isEmpty() && ui->line_deactivationMacros->text() == activation) {
        QMessageBox::critical(this, tr("Macrocommand error"),
            tr("Activation and deactivation macrocommands should be different!"), QMessageBox::Ok);
        return false;
    }
    // Only the message for a missing command has a place for the part's name; the one for a
    // command already in use comes complete.
    const auto withPart = [](QString error, const QString &part) {
        return error.contains(QLatin1String("%1")) ? error.arg(part) : error;
    };
    add(withPart(checkMacroCommand(ui->line_activationMacros), tr("Activation")));
    add(withPart(checkMacroCommand(ui->line_deactivationMacros), tr("Deactivation")));
    if (!isBlank(errors)) {
        QMessageBox::critical(this, tr("Save data error"), errors, QMessageBox::Ok);
        return false;
    }
    if (m_activationScript.isEmpty())
        add(tr("Activation macrocommand is not defined!"));
    if (m_deactivationScript.isEmpty())
        add(tr("Deactivation macrocommand is not defined!"));
    if (!isBlank(errors)) {
        const auto answer = QMessageBox::question(this, tr("Save data error"),
            errors + tr("Create default macroses?"), QMessageBox::Yes | QMessageBox::No);
        if (answer == QMessageBox::Yes) {
            // These are the same handlers as the buttons, so a script that already exists is not
            // replaced before the user has been asked.
            on_btn_createActivMacro_clicked();
            on_btn_createDeactivMacro_clicked();
        }
    }
    return true;
}

bool ExecutiveNodeWidget::checkLaserLimits()
{
    // Equal limits are refused as well. saveNodes calls this for every tool type, so the hidden
    // laser fields of a milling node must also hold a valid pair.
    if (ui->spbMinLaserPwr->value() < ui->spbMaxLaserPwr->value())
        return true;
    QMessageBox::warning(this, tr("Error"),
        tr("Minimum laser power must be less than maximum one!"), QMessageBox::Ok);
    return false;
}

bool ExecutiveNodeWidget::checkSpindleLimits()
{
    // Strict like the laser check, and also applied when the spindle fields are hidden: 0 and
    // 24000 pass, 0 and 0 do not.
    if (ui->spbMinSpindleRpm->value() < ui->spbMaxSpindleRpm->value())
        return true;
    QMessageBox::warning(this, tr("Error"),
        tr("Minimum spindle speed must be less the maximum one!"), QMessageBox::Ok);
    return false;
}

// Needs a current node and a form that has passed its checks. The drive, its macros and the node's
// id are handled by saveNodes.
void ExecutiveNodeWidget::writeFormIntoNode()
{
    ExecutiveNode *node = m_currentNode;
    node->setMinSpindleRpm(ui->spbMinSpindleRpm->value());
    node->setMaxSpindleRpm(ui->spbMaxSpindleRpm->value());
    node->setMinLaserPower(ui->spbMinLaserPwr->value());
    node->setMaxLaserPower(ui->spbMaxLaserPwr->value());
    node->setName(ui->line_name->text());
    // Without a controller the node keeps the serial it has.
    if (const controller::CncInfo *info = cncInfo())
        node->setBoardSerial(info->uniqueId());
    node->setToolType(Tool::ToolType(ui->cb_toolTypes->currentData().toInt()));
    node->zeroOffset().setX(ui->dsb_offsetX->value());
    node->zeroOffset().setY(ui->dsb_offsetY->value());
    node->zeroOffset().setZ(ui->dsb_offsetZ->value());
    // An empty box has no data, so the cast gives null and the node is left without a rotary axis.
    node->setRotaryAxis(
        qobject_cast<controller::Axis *>(ui->cb_rotaryAxis->currentData().value<QObject *>()));
    const controller::Axes *all = axes();
    const auto byName
        = [all](const QComboBox *box) { return all ? all->byName(box->currentText()) : nullptr; };
    node->setVerticalAxis(byName(ui->cb_verticalAxis));
    node->setXAxis(byName(ui->cb_xAxis));
    node->setYAxis(byName(ui->cb_yAxis));
    node->setWorkProfileId(ui->cb_workProfile->currentData().toInt());
    node->setBindGcodeToolNumber(ui->chb_bindTool->isChecked());
    node->setGcodeToolNumber(ui->sb_toolNumber->value());
}

// True when the node was saved or there was none to save, false when a check failed or there is no
// manager. Each failing return comes before writeFormIntoNode, so a refused save leaves the node
// unchanged.
bool ExecutiveNodeWidget::saveNodes()
{
    if (!m_currentNode)
        return true;
    if (!checkForm() || !checkLaserLimits() || !checkSpindleLimits())
        return false;
    ExecutiveNodeManager *manager = ExecutiveNodeManager::instance();
    if (!manager)
        return false;
    ExecutiveNode *node = m_currentNode;
    writeFormIntoNode();

    if (ui->cb_driveType->currentIndex() == pneumaticIndex) {
        ToolDriver *driver = node->driver();
        // An existing pneumatic driver is reused together with its macros and bindings, which are
        // then updated in place. A new one is needed only when the node had another kind of drive.
        if (!qobject_cast<executivenode::ToolDriverPneumatic *>(driver)) {
            driver = new executivenode::ToolDriverPneumatic(node);
            node->setDriver(driver);
        }
        // A pneumatic head has no vertical axis of its own. This has to follow writeFormIntoNode,
        // which sets the axis from the box even when the box is hidden.
        node->setVerticalAxis(nullptr);
        // The macros come before the bindings, because each binding refers to its macro by id and
        // a new macro gets that id in storeMacro.
        driver->setActivationMacro(storeMacro(driver->activationMacro(),
            ui->line_activationMacros->text(), tr("Activation macros"), m_activationScript));
        driver->setDeactivationMacro(storeMacro(driver->deactivationMacro(),
            ui->line_deactivationMacros->text(), tr("Deactivation macros"), m_deactivationScript));
        driver->setActivationBinding(storeBinding(driver->activationBinding(),
            ui->line_activationMacros->text(), driver->activationMacro()->id()));
        driver->setDeactivationBinding(storeBinding(driver->deactivationBinding(),
            ui->line_deactivationMacros->text(), driver->deactivationMacro()->id()));
        driver->setPin(ui->cb_controlPin->currentText());
        executivenode::PinAction *on = driver->activationAction();
        on->setAction(ui->cb_activationAction->currentIndex());
        on->setDelayBefore(ui->dsb_deleyBeforeActivation->value());
        on->setDelayAfter(ui->dsb_deleyafterActivation->value());
        executivenode::PinAction *off = driver->deactivationAction();
        off->setAction(ui->cb_deactivationAction->currentIndex());
        off->setDelayBefore(ui->dsb_deleyBeforeDeactivation->value());
        off->setDelayAfter(ui->dsb_deleyafterDeactivation->value());
        // Stored before the node, which refers to their row ids.
        if (MacroManager *macros = macroManager())
            macros->saveUserMacros();
        if (CommandBindingManager *bindings = CommandBindingManager::instance())
            bindings->saveBindings();
    } else {
        // Must run before the driver is replaced, since the macros and bindings to remove are
        // reached through the old driver.
        manager->removeNodeMacrosAndBindings(node);
        if (!qobject_cast<executivenode::ToolDriverStepper *>(node->driver()))
            node->setDriver(new executivenode::ToolDriverStepper(node));
    }

    if (m_newNode) {
        // The manager takes ownership here. The flag is cleared before loadNodes, as
        // setCurrentNode would otherwise delete a node that is no longer the widget's.
        node->setId(0);
        manager->addNode(node);
        m_newNode = false;
    }
    manager->saveNode(node);
    // The reload replaces the manager's nodes, so the local node pointer must not be used after
    // this call.
    manager->loadNodes();
    m_edited = false;
    return true;
}

void ExecutiveNodeWidget::on_btn_apply_clicked() { saveNodes(); }

Macro *ExecutiveNodeWidget::storeMacro(
    Macro *macro, const QString &name, const QString &description, const QString &script)
{
    // Without a macro yet, one is created with a fresh id and handed to the macro manager. An
    // existing macro keeps its id, so bindings that refer to it stay valid.
    if (!macro) {
        auto *created = new MacroAction;
        created->setId(QUuid::createUuid());
        created->setIndex(0);
        created->setBaseId(0);
        if (MacroManager *macros = macroManager())
            macros->addUserMacro(created);
        macro = created;
    }
    // The name is the command itself; checkMacroCommand uses this to recognise the node's own
    // macros.
    macro->setName(name);
    macro->setDescription(description);
    macro->setScript(script);
    macro->setHidden(true);
    macro->setCommon(false);
    macro->setControllerId(connectedControllerId());
    return macro;
}

CommandBinding *ExecutiveNodeWidget::storeBinding(
    CommandBinding *binding, const QString &command, const QUuid &macro)
{
    // A new binding gets its own uuid, while an existing one keeps its identity and only has its
    // command and macro replaced.
    if (!binding) {
        binding = new CommandBinding;
        binding->setUuid(QUuid::createUuid());
        binding->setIndex(0);
        binding->setId(0);
    }
    binding->setCommand(command);
    // Replaces the whole list, so the command runs this one macro and nothing that was bound to it
    // before.
    binding->setMacros({ macro });
    binding->setCommon(false);
    if (CommandBindingManager *bindings = CommandBindingManager::instance())
        bindings->addBinding(binding);
    // Set for new and existing bindings alike, and in place before saveNodes calls saveBindings.
    binding->setControllerId(connectedControllerId());
    return binding;
}
