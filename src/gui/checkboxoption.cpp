/*
 * Builds the style option for an indicator and centres it; the option first carries the whole
 * rectangle for the style to measure in, then the indicator's.
 */
#include "checkboxoption.h"

#include <QStyle>
#include <QWidget>

QStyleOptionButton makeCheckBoxOption(
    const QWidget *widget, const QRect &rect, bool checked, bool enabled)
{
    QStyleOptionButton option;
    option.initFrom(widget);
    option.rect = rect;
    // The hidden check box is enabled, so flipping the bit turns it off.
    if (enabled)
        option.state |= QStyle::State_Enabled;
    else
        option.state ^= QStyle::State_Enabled;
    option.state |= checked ? QStyle::State_On : QStyle::State_Off;
    option.rect = centredCheckBoxIndicator(widget, option, rect);
    return option;
}

QRect centredCheckBoxIndicator(
    const QWidget *widget, const QStyleOptionButton &option, const QRect &rect)
{
    const QRect indicator
        = widget->style()->subElementRect(QStyle::SE_CheckBoxIndicator, &option, widget);
    // QRect's right is left + width - 1, so dx is one less than the width. A 13 by 13 indicator in
    // a 100 by 30 rectangle at 0,0 has dx 12, left 49 - 6 = 43 and right 55, again 13 wide.
    const int dx = indicator.right() - indicator.left();
    const int dy = indicator.bottom() - indicator.top();
    const int left = (rect.left() + rect.right()) / 2 - dx / 2;
    const int top = (rect.top() + rect.bottom()) / 2 - dy / 2;
    return QRect(QPoint(left, top), QPoint(left + dx, top + dy));
}
