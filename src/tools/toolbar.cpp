/*
 * Fills one row of a node selector from the node's name and driver type, and passes the toggles of
 * its two buttons on as the row's own signals.
 */
#include "tools/toolbar.h"

#include "services/executivenode/executivenode.h"
#include "services/executivenode/tooldriver.h"
#include "ui_toolbar.h"

using executivenode::ToolDriver;

ToolBar::ToolBar(executivenode::ExecutiveNode *node, bool selectionMode, QWidget *parent)
    : QWidget(parent)
    , m_ui(std::make_unique<Ui::ToolBar>())
    , m_node(node)
{
    m_ui->setupUi(this);
    m_ui->lbl_name->setText(node->name());
    // Read once, so node must not be null here, though m_node may become null later. Selection
    // mode shows both the check box and the spacer.
    const bool pneumatic = node->driver()->type() == ToolDriver::Pneumatic;
    m_ui->chb_activate->setVisible(selectionMode || pneumatic);
    m_ui->w_spacer->setVisible(selectionMode || !pneumatic);
    connect(m_ui->chb_activate, &QCheckBox::toggled, this, &ToolBar::activate);
    connect(m_ui->rb_offset, &QRadioButton::toggled, this, &ToolBar::picked);
}

ToolBar::~ToolBar() = default;

executivenode::ExecutiveNode *ToolBar::node() const { return m_node; }

// A real change made here also emits picked, since toggled fires for code as well as for clicks.
void ToolBar::setChecked(bool checked) { m_ui->rb_offset->setChecked(checked); }

void ToolBar::setActivated(bool activated) { m_ui->chb_activate->setChecked(activated); }

bool ToolBar::isActivated() const { return m_ui->chb_activate->isChecked(); }

void ToolBar::setOffsetVisible(bool visible) { m_ui->rb_offset->setVisible(visible); }
