/*
 * Lets the user choose a tool type and shows a row for each node of that type. The combo box holds
 * the current type, and updateNodes rebuilds the rows from it whenever it changes or the box is
 * refilled. Refills run through fillToolTypes, which silences the box's signals until the rows are
 * rebuilt, so a refill emits no toolTypeChanged. Call init before use: the first refill is also
 * what connects the box's signals.
 */
#include "tools/toolselector.h"

#include "gui/wheelblocker.h"
#include "machine/machine.h"
#include "machine/machinedescriptor.h"
#include "services/executivenode/executivenode.h"
#include "services/executivenode/executivenodemanager.h"
#include "services/executivenode/tooldriver.h"
#include "tools/toolbar.h"
#include "ui_toolselector.h"

using controller::Tool;
using executivenode::ToolDriver;

namespace {

QList<executivenode::ExecutiveNode *> nodesOfType(Tool::ToolType type)
{
    const ExecutiveNodeManager *manager = ExecutiveNodeManager::instance();
    // No manager gives an empty list, which callers treat like a type without nodes.
    return manager ? manager->nodesByToolType(type) : QList<executivenode::ExecutiveNode *>();
}

bool isPneumatic(const ToolBar *row)
{
    return row->node()->driver()->type() == ToolDriver::Pneumatic;
}

// Works on a copy, so the font passed in keeps its own look.
QFont struckOut(QFont font)
{
    font.setStrikeOut(true);
    return font;
}

} // namespace

ToolSelector::ToolSelector(QWidget *parent)
    : QWidget(parent)
    , m_ui(std::make_unique<Ui::ToolSelector>())
{
    m_ui->setupUi(this);
    WheelBlocker::make({ m_ui->cb_mode });
}

ToolSelector::~ToolSelector() = default;

// Each call adds its connections again, so call it once. Later refills keep the chosen type only
// in selection mode; otherwise they go back to defaultToolType.
void ToolSelector::init(bool selectionMode)
{
    m_selectionMode = selectionMode;
    if (machine::MachineDescriptor *descriptor = machine::MachineDescriptor::instance()) {
        connect(descriptor, &machine::MachineDescriptor::availableToolsChanged, this,
            [this, selectionMode] { fillToolTypes(selectionMode); });
    }
    if (selectionMode) {
        m_ui->cb_mode->setPlaceholderShown(true);
        m_ui->cb_mode->setPlaceholderFont(struckOut(m_ui->cb_mode->font()));
    }
    // Queued: the refill runs after the manager has finished loading.
    if (ExecutiveNodeManager *manager = ExecutiveNodeManager::instance()) {
        connect(
            manager, &ExecutiveNodeManager::nodesLoaded, this,
            [this, selectionMode] { fillToolTypes(selectionMode); }, Qt::QueuedConnection);
    }
    fillToolTypes(true);
}

std::optional<Tool::ToolType> ToolSelector::toolType() const
{
    // An index below zero means that nothing is chosen, which is different from choosing the type
    // whose value is 0.
    if (m_ui->cb_mode->currentIndex() < 0)
        return std::nullopt;
    return Tool::ToolType(m_ui->cb_mode->currentData().toInt());
}

void ToolSelector::setToolType(ToolType type)
{
    // The title is also set as the placeholder because findData gives -1 for a type the box does
    // not offer, leaving no current entry to show.
    m_ui->cb_mode->setPlaceholder(Tool::toolTypeTitle(type));
    m_ui->cb_mode->setCurrentIndex(m_ui->cb_mode->findData(int(type)));
}

void ToolSelector::fillToolTypes(bool keepCurrent)
{
    // Read before the refill, because clearing the box loses the current entry.
    std::optional<ToolType> type = keepCurrent ? toolType() : std::nullopt;
    // Lives to the end of the method, so the box is reconnected only after updateNodes has run.
    const ComboBoxSignalGuard guard = suppressComboBoxSignals();
    fillComboBox();
    if (!type)
        type = defaultToolType();
    // A QComboBox may select the first item added to it on its own; this drops that choice, so
    // without a type nothing is current.
    m_ui->cb_mode->setCurrentIndex(-1);
    if (type)
        setToolType(*type);
    // Called directly, since the disconnected box cannot trigger it.
    updateNodes(false);
}

ToolSelector::ComboBoxSignalGuard::ComboBoxSignalGuard(ToolSelector *selector)
    : m_selector(selector)
{
    // Null for signal and slot drops every connection from the box to the selector; the destructor
    // restores only the two that connectComboBox makes, so another one added elsewhere would be
    // lost.
    QObject::disconnect(m_selector->m_ui->cb_mode, nullptr, m_selector, nullptr);
}

ToolSelector::ComboBoxSignalGuard::~ComboBoxSignalGuard() { m_selector->connectComboBox(); }

ToolSelector::ComboBoxSignalGuard ToolSelector::suppressComboBoxSignals()
{
    // Returned as a temporary that C++17 builds directly in the caller's variable, so the
    // destructor reconnects once.
    return ComboBoxSignalGuard(this);
}

void ToolSelector::fillComboBox()
{
    ComboBox *box = m_ui->cb_mode;
    box->clear();
    const ExecutiveNodeManager *manager = ExecutiveNodeManager::instance();
    const machine::MachineDescriptor *descriptor = machine::MachineDescriptor::instance();
    const machine::Machine *machine = descriptor ? descriptor->machine() : nullptr;
    // Without a manager or a machine the box stays empty.
    if (!manager || !machine)
        return;
    const QList<Node *> nodes = manager->availableNodes();
    for (const Node *node : nodes) {
        const ToolType type = node->toolType();
        // Several nodes may share a type, so a type already in the box is skipped: two spindle
        // nodes still give one entry.
        if (!machine->isToolAvailable(type) || box->findData(int(type)) >= 0)
            continue;
        box->addItem(Tool::toolTypeTitle(type), int(type));
    }
}

void ToolSelector::connectComboBox()
{
    // currentIndexChanged also fires on changes made by code, while activated fires only when the
    // user picks an entry.
    connect(m_ui->cb_mode, qOverload<int>(&QComboBox::currentIndexChanged), this,
        &ToolSelector::onCurrentTypeChanged);
    connect(
        m_ui->cb_mode, qOverload<int>(&QComboBox::activated), this, &ToolSelector::onModeActivated);
}

void ToolSelector::onCurrentTypeChanged()
{
    updateNodes(true);
    Q_EMIT toolTypeChanged();
}

// Visits the rows in layout order and stops as soon as the function returns true; callers that
// want them all return false. Layout items that are not a ToolBar are skipped.
void ToolSelector::forEachNode(const std::function<bool(ToolBar *)> &function) const
{
    for (int i = 0; i < m_ui->vla_nodes->count(); ++i) {
        auto *row = qobject_cast<ToolBar *>(m_ui->vla_nodes->itemAt(i)->widget());
        if (row && function(row))
            return;
    }
}

void ToolSelector::setNodesValid(bool valid)
{
    m_ui->cb_mode->setTextFont(
        valid ? std::nullopt : std::optional<QFont>(struckOut(m_ui->cb_mode->font())));
}

void ToolSelector::updateNodes(bool)
{
    // A layout does not own its widgets, so the row and its layout item are deleted separately.
    while (QLayoutItem *item = m_ui->vla_nodes->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    const std::optional<ToolType> type = toolType();
    if (!type)
        return;
    const QList<Node *> nodes = nodesOfType(*type);
    for (Node *node : nodes)
        m_ui->vla_nodes->addWidget(new ToolBar(node, m_selectionMode, this));
    showRows();
    // Runs before the rows are connected, so a state set there does not come back as a pick or an
    // activation.
    setCurrentNode();
    forEachNode([this](ToolBar *row) {
        connect(row, &ToolBar::picked, this, [this, row](bool checked) {
            if (checked)
                pickNode(row);
        });
        connect(row, &ToolBar::activate, this,
            [this, row](bool checked) { activateNode(row, checked); });
        return false;
    });
}

void ToolSelector::showRows()
{
    // A lone pneumatic node outside selection mode stays visible, a lone node of another type is
    // hidden, and two or more are all shown.
    const bool single = m_ui->vla_nodes->count() <= 1;
    forEachNode([this, single](ToolBar *row) {
        // One node is shown only when there is something to switch; radio
        // buttons only when there is a choice.
        row->setOffsetVisible(!single && !m_selectionMode);
        row->setVisible(!single || (isPneumatic(row) && !m_selectionMode));
        return false;
    });
}

void ToolSelector::onModeActivated(int) { }

void ToolSelector::setCurrentNode() { }

void ToolSelector::pickNode(ToolBar *) { }

void ToolSelector::activateNode(ToolBar *, bool) { }

// With no default, fillToolTypes leaves the box without a current entry and updateNodes shows no
// rows.
std::optional<Tool::ToolType> ToolSelector::defaultToolType() const { return std::nullopt; }
