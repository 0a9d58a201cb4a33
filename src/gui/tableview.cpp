/*
 * Replaces the width of the scroll area's size hint once a preferred width is set, leaving its
 * height.
 */
#include "gui/tableview.h"

void TableView::setPreferredWidth(int width)
{
    m_preferredWidth = width;
    m_usePreferredWidth = true;
    setSizeAdjustPolicy(QAbstractScrollArea::AdjustToContents);
}

QSize TableView::sizeHint() const
{
    QSize hint = QAbstractScrollArea::sizeHint();
    if (m_usePreferredWidth)
        hint.setWidth(m_preferredWidth);
    return hint;
}
