/*
 * Edits one position in a form whose box handling is shared through ToolChangePositionBoxes. The
 * magazine kind is asked of the params provider at each call, so the same dialog serves linear and
 * carousel changers. Showing the dialog takes a snapshot of the boxes, and reject puts that
 * snapshot back.
 */
#include "tools/dialogtoolchangeposition.h"

#include "tools/atcparamsprovider.h"
#include "tools/toolchangepositionboxes.h"
#include "ui_dialogtoolchangeposition.h"

namespace {

// A short-lived bundle of pointers to the form's widgets, built anew for each call; the form keeps
// owning them.
ToolChangePositionBoxes boxesOf(const Ui::DialogToolChangePosition &ui)
{
    return { ui.widgetLinear, ui.widgetRotate, ui.labelToolChangeA, ui.doubleSpinBoxToolChangeX,
        ui.doubleSpinBoxToolChangeY, ui.doubleSpinBoxToolChangeZ, ui.doubleSpinBoxToolChangeA };
}

} // namespace

DialogToolChangePosition::DialogToolChangePosition(
    controller::CncDataProxyProvider *provider, AtcParamsProvider *params, QWidget *parent)
    : QDialog(parent)
    , m_ui(std::make_unique<Ui::DialogToolChangePosition>())
    , m_provider(provider)
    , m_params(params)
{
    m_ui->setupUi(this);
}

DialogToolChangePosition::~DialogToolChangePosition() = default;

bool DialogToolChangePosition::isCarousel() const { return m_params && m_params->isCarousel(); }

void DialogToolChangePosition::updateAxisVisible() { boxesOf(*m_ui).updateAxisVisible(m_params); }

void DialogToolChangePosition::setRanges() { boxesOf(*m_ui).setRanges(m_provider, m_params); }

void DialogToolChangePosition::setValues(const Vector4D &position, const Vector4D &mask)
{
    boxesOf(*m_ui).setValues(position, mask, isCarousel());
}

void DialogToolChangePosition::getValues(Vector4D *position, Vector4D *mask) const
{
    // Cleared first, so that a mask the caller used before keeps no old marks.
    if (mask)
        *mask = Vector4D();
    // Components 0 to 2 are X, Y and Z and component 3 is the rotary position; a carousel fills
    // only the last one.
    if (isCarousel()) {
        (*position)[3] = m_ui->doubleSpinBoxToolChangeA->value();
        if (mask)
            (*mask)[3] = 1;
        return;
    }
    (*position)[0] = m_ui->doubleSpinBoxToolChangeX->value();
    (*position)[1] = m_ui->doubleSpinBoxToolChangeY->value();
    (*position)[2] = m_ui->doubleSpinBoxToolChangeZ->value();
    if (mask)
        *mask = Vector4D(1, 1, 1, 0);
}

void DialogToolChangePosition::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    if (const QWidget *parent = parentWidget()) {
        const QRect area = parent->geometry();
        // Puts the dialog's top left corner, not its centre, on the middle of the parent.
        move((area.left() + area.right()) / 2, (area.top() + area.bottom()) / 2);
    }
    getValues(&m_shown);
}

void DialogToolChangePosition::reject()
{
    setValues(m_shown, Vector4D(1, 1, 1, 1));
    QDialog::reject();
}
