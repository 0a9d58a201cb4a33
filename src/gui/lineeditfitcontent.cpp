/*
 * Derives the size hint from the current text and has the layout ask for it again after each text
 * change.
 */
#include "lineeditfitcontent.h"

#include <QStyleOptionFrame>

LineEditFitContent::LineEditFitContent(QWidget *parent)
    : QLineEdit(parent)
{
    connect(this, &QLineEdit::textChanged, this, &QWidget::updateGeometry);
}

QSize LineEditFitContent::sizeHint() const
{
    const QSize text = fontMetrics().size(0, this->text());
    const QMargins textMargins = this->textMargins();
    const QMargins contents = contentsMargins();
    const int w = text.width() + textMargins.left() + textMargins.right() + contents.left()
        + contents.right() + 4;
    const int h = text.height() + textMargins.top() + textMargins.bottom() + contents.top()
        + contents.bottom();
    // The style adds the room its frame takes to the content size.
    QStyleOptionFrame option;
    initStyleOption(&option);
    return style()->sizeFromContents(QStyle::CT_LineEdit, &option, QSize(w, h), this);
}

// With the minimum equal to the hint, a layout does not squeeze the field below its text.
QSize LineEditFitContent::minimumSizeHint() const { return sizeHint(); }
