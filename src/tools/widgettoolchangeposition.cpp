/*
 * Edits a single X, Y, Z and rotary tool-change position. Axis visibility, ranges and filling in
 * values are delegated to a ToolChangePositionBoxes built afresh from the form's widgets for each
 * call, while reading the values back goes straight to the spin boxes. The provider supplies the
 * machine position and the changer's parameters name the rotary axis; either pointer may be null
 * when the position is filled.
 */
#include "tools/widgettoolchangeposition.h"

#include "controller/axes.h"
#include "controller/axisid.h"
#include "controller/cncdataprovider.h"
#include "controller/status/cncstatus.h"
#include "tools/atcparamsprovider.h"
#include "tools/toolchangepositionboxes.h"
#include "ui_widgettoolchangeposition.h"

namespace {

ToolChangePositionBoxes boxesOf(const Ui::WidgetToolChangePosition &ui)
{
    // Filled by position: the widgets must stay in the order in which ToolChangePositionBoxes
    // declares its members.
    return { ui.widgetLinear, ui.widgetRotate, ui.labelToolChangeA, ui.doubleSpinBoxToolChangeX,
        ui.doubleSpinBoxToolChangeY, ui.doubleSpinBoxToolChangeZ, ui.doubleSpinBoxToolChangeA };
}

} // namespace

WidgetToolChangePosition::WidgetToolChangePosition(
    controller::CncDataProxyProvider *provider, AtcParamsProvider *params, QWidget *parent)
    : QWidget(parent)
    , m_ui(std::make_unique<Ui::WidgetToolChangePosition>())
    , m_provider(provider)
    , m_params(params)
{
    m_ui->setupUi(this);
    // The rotary box has no choice to offer: its mask component below is a constant 1.
    m_ui->checkBoxToolChangeA->hide();
}

WidgetToolChangePosition::~WidgetToolChangePosition() = default;

void WidgetToolChangePosition::updateAxisVisible() { boxesOf(*m_ui).updateAxisVisible(m_params); }

void WidgetToolChangePosition::setRanges() { boxesOf(*m_ui).setRanges(m_provider, m_params); }

void WidgetToolChangePosition::getValues(Vector4D *position, Vector4D *mask) const
{
    *position
        = Vector4D(m_ui->doubleSpinBoxToolChangeX->value(), m_ui->doubleSpinBoxToolChangeY->value(),
            m_ui->doubleSpinBoxToolChangeZ->value(), m_ui->doubleSpinBoxToolChangeA->value());
    *mask = Vector4D(1, 1, 1, 1);
}

void WidgetToolChangePosition::fillFromMachinePosition()
{
    // Without a provider or a status the boxes keep their values.
    const controller::CncStatus *status = m_provider ? m_provider->status.object() : nullptr;
    if (!status)
        return;
    const Vector6D machine = status->machinePos();
    // A carousel turns on its own rotary axis, which need not be A.
    const controller::Axis *axis = m_params ? m_params->rotaryAxis() : nullptr;
    // The axis id is used as an index into the machine position, so a carousel on B puts the B
    // coordinate into the fourth component.
    const int rotary = axis ? int(axis->id()) : int(controller::A);
    const Vector4D position(machine[0], machine[1], machine[2], machine[rotary]);
    const Vector4D mask(m_ui->checkBoxToolChangeX->isChecked(),
        m_ui->checkBoxToolChangeY->isChecked(), m_ui->checkBoxToolChangeZ->isChecked(), 1);
    boxesOf(*m_ui).setValues(position, mask, m_params && m_params->isCarousel());
}

void WidgetToolChangePosition::setChildrenEnabled(bool enabled)
{
    // The search is recursive, so widgets nested in the linear and rotary containers are included.
    const QList<QWidget *> children = findChildren<QWidget *>();
    for (QWidget *child : children)
        child->setEnabled(enabled);
}
