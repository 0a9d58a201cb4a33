/*
 * Builds the minimum size from the title, the check indicator if there is one and the style's
 * frame, but not below what QWidget asks for the layout.
 */
#include "gui/groupbox.h"

#include <QStyle>
#include <QStyleOptionGroupBox>

namespace {

// Space around the title that the style's frame leaves out.
constexpr int titleMargin = 20;

} // namespace

QSize GroupBox::minimumSizeHint() const
{
    QStyleOptionGroupBox option;
    initStyleOption(&option);
    const QFontMetrics metrics = fontMetrics();
    int width = metrics.horizontalAdvance(title());
    int height = metrics.height();
    if (isCheckable()) {
        // With a title of 80, an indicator of 16 and a spacing of 6 the width is 80 + 16 + 6 + 20
        // = 122.
        width += style()->pixelMetric(QStyle::PM_IndicatorWidth, &option, this)
            + style()->pixelMetric(QStyle::PM_CheckBoxLabelSpacing, &option, this) + titleMargin;
        height = qMax(height, style()->pixelMetric(QStyle::PM_IndicatorHeight, &option, this));
    } else {
        width += titleMargin;
    }
    return style()
        ->sizeFromContents(QStyle::CT_GroupBox, &option, QSize(width, height), this)
        .expandedTo(QWidget::minimumSizeHint());
}
