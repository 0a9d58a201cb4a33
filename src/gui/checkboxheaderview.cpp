/*
 * Lets the base class paint each section and handle each release first, then adds the indicator or
 * the toggle on top. Both read the check state from the model's header data each time, so nothing
 * has to be kept in step here.
 */
#include "checkboxheaderview.h"

#include "checkboxoption.h"

#include <QCheckBox>
#include <QMouseEvent>
#include <QPainter>

namespace {

const int checkableRole = Qt::UserRole + 1;

} // namespace

CheckBoxHeaderView::CheckBoxHeaderView(Qt::Orientation orientation, QWidget *parent)
    : QHeaderView(orientation, parent)
    , m_checkBox(new QCheckBox(parent))
{
    m_checkBox->hide();
}

CheckBoxHeaderView::~CheckBoxHeaderView()
{
    // Goes with the delegate, not only with the widget that holds it.
    delete m_checkBox.data();
}

bool CheckBoxHeaderView::hasCheckBox(int section) const
{
    // Needs a model; both callers test for one first.
    return model()->headerData(section, orientation(), checkableRole).toBool();
}

void CheckBoxHeaderView::paintSection(QPainter *painter, const QRect &rect, int logicalIndex) const
{
    // The base class may leave another pen, font or clipping behind, which would affect the
    // indicator painted next.
    painter->save();
    QHeaderView::paintSection(painter, rect, logicalIndex);
    painter->restore();
    if (!model() || !hasCheckBox(logicalIndex))
        return;
    const bool checked
        = model()->headerData(logicalIndex, orientation(), Qt::CheckStateRole).toBool();
    QStyleOptionButton option;
    option.initFrom(this);
    option.rect = rect;
    if (isEnabled())
        option.state |= QStyle::State_Enabled;
    option.state |= checked ? QStyle::State_On : QStyle::State_Off;
    // The option holds the whole section's rectangle while the style measures the indicator, and
    // only then the indicator's own.
    option.rect = centredCheckBoxIndicator(m_checkBox.data(), option, rect);
    m_checkBox->style()->drawPrimitive(QStyle::PE_IndicatorCheckBox, &option, painter, m_checkBox);
}

void CheckBoxHeaderView::mouseReleaseEvent(QMouseEvent *event)
{
    QHeaderView::mouseReleaseEvent(event);
    if (!model())
        return;
    const QPoint p = event->localPos().toPoint();
    // A horizontal header finds the section from x, a vertical one from y; a point beyond the last
    // section gives -1.
    const int section = logicalIndexAt(orientation() == Qt::Horizontal ? p.x() : p.y());
    if (section < 0 || !hasCheckBox(section))
        return;
    const bool checked = model()->headerData(section, orientation(), Qt::CheckStateRole).toBool();
    model()->setHeaderData(section, orientation(), !checked, Qt::CheckStateRole);
    // Repaints even if the model does not announce the changed header data.
    viewport()->update();
}
