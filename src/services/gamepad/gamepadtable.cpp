#include "services/gamepad/gamepadtable.h"

#include "gui/wheelblocker.h"
#include "input/hotkey/action.h"
#include "input/hotkey/actions.h"
#include "scripting/macromanager.h"
#include "settings/records/macroaction.h"

#include <QComboBox>
#include <QHeaderView>

namespace {

using hotkey::HotKeys;

// What a gamepad input may fire: the moves, the feed and spindle overrides,
// the program and the homing actions; never the windows' switches, the held
// modifiers or the program editor's keys.
const HotKeys::Action allowedActions[] = { HotKeys::EMPTY, HotKeys::JOG_FEED_XY_NEXT,
    HotKeys::JOG_FEED_XY_PREV, HotKeys::JOG_FEED_Z_NEXT, HotKeys::JOG_FEED_Z_PREV,
    HotKeys::JOG_STEP_NEXT, HotKeys::JOG_STEP_PREV, HotKeys::JOG_STOP, HotKeys::JOG_X_LEFT,
    HotKeys::JOG_X_RIGHT, HotKeys::JOG_Y_BACK, HotKeys::JOG_Y_AHEAD, HotKeys::JOG_Z_DOWN,
    HotKeys::JOG_Z_UP, HotKeys::JOG_A_BACK, HotKeys::JOG_A_AHEAD, HotKeys::JOG_XY_WORK_ZERO,
    HotKeys::SPINDLE_ON_OFF, HotKeys::SPINDLE_SLOW_DOWN, HotKeys::SPINDLE_SPEED_UP,
    HotKeys::GCODE_SEND_PAUSE, HotKeys::GCODE_ABORT, HotKeys::GCODE_SAFE_POSITION,
    HotKeys::GCODE_ZERO_XY, HotKeys::GCODE_ZERO_Z, HotKeys::GCODE_PROBE_Z, HotKeys::W_HOME,
    HotKeys::M_HOME, HotKeys::FEED_PLUS, HotKeys::FEED_MINUS };

bool isAllowed(HotKeys::Action action)
{
    return std::find(std::begin(allowedActions), std::end(allowedActions), action)
        != std::end(allowedActions);
}

} // namespace

GamepadTable::GamepadTable(QWidget *parent)
    : QTableWidget(0, 2, parent)
{
    setHorizontalHeaderLabels({ tr("Button"), tr("Action") });
    horizontalHeader()->setStretchLastSection(true);
    if (const hotkey::Actions *actions = hotkey::Actions::instance()) {
        // The map is in ascending action order.
        for (const hotkey::Action *action : actions->actions()) {
            if (isAllowed(action->id()))
                m_actions.append({ action->text(), int(action->id()) });
        }
    }
    // Names and ids only: a macro load replaces every macro object.
    if (const MacroManager *macros = MacroManager::instance()) {
        for (const MacroAction *macro : macros->selectableMacros())
            m_macros.append({ macro->name(), macro->id() });
    }
}

void GamepadTable::setGamepad(Gamepad *gamepad)
{
    m_gamepad = gamepad;
    fillRows();
    if (m_gamepad)
        loadMapping();
}

void GamepadTable::fillRows()
{
    setRowCount(0);
    if (!m_gamepad)
        return;
    // Each new row goes on top: the table lists the inputs from the last
    // of the signal table to the first.
    for (const Gamepad::SignalEntry &entry : m_gamepad->signalTable()) {
        insertRow(0);
        auto *input = new QTableWidgetItem(entry.name);
        input->setData(Qt::UserRole, entry.key);
        setItem(0, 0, input);
        setCellWidget(0, 1, createChoices(entry.key));
    }
    resizeColumnsToContents();
    horizontalHeader()->setSectionResizeMode(0, QHeaderView::Fixed);
    horizontalHeader()->setSectionResizeMode(1, QHeaderView::Stretch);
}

QComboBox *GamepadTable::createChoices(int input)
{
    auto *box = new QComboBox;
    box->addItem(QStringLiteral("-"), 0);
    for (const auto &[text, number] : qAsConst(m_actions))
        box->addItem(text, number);
    for (const auto &[name, id] : qAsConst(m_macros))
        box->addItem(tr("Macro \"%1\"").arg(name), id);
    WheelBlocker::make({ box });
    // Connected once the items exist: the first item added would otherwise
    // write "-" into the map.
    connect(box, QOverload<int>::of(&QComboBox::currentIndexChanged), this, [this, box, input] {
        if (m_gamepad)
            m_gamepad->setMapping(input, box->currentData());
    });
    return box;
}

void GamepadTable::loadMapping()
{
    const Gamepad::ButtonMap map = m_gamepad->mapping();
    for (int row = 0; row < rowCount(); ++row) {
        auto *box = qobject_cast<QComboBox *>(cellWidget(row, 1));
        if (!box)
            continue;
        // A value no item has (an action a pad may not fire, a macro gone,
        // a NULL cell) shows "-" and stays in the map.
        const int index = box->findData(map.value(item(row, 0)->data(Qt::UserRole).toInt()),
            Qt::UserRole, Qt::MatchExactly | Qt::MatchCaseSensitive);
        if (index >= 0)
            box->setCurrentIndex(index);
    }
}

void GamepadTable::highlightCell(Gamepad::Signals input)
{
    for (int row = 0; row < rowCount(); ++row) {
        QTableWidgetItem *cell = item(row, 0);
        if (cell && cell->data(Qt::UserRole).toInt() == int(input)) {
            setCurrentCell(row, 0);
            scrollToItem(cell, QAbstractItemView::EnsureVisible);
        }
    }
}
