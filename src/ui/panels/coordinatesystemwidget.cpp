#include "coordinatesystemwidget.h"

CoordinateSystemWidget::CoordinateSystemWidget(QWidget *parent)
    : QWidget(parent)
{
    // Shown by its settings, once they are applied.
    hide();
}

CoordinateSystemWidget::~CoordinateSystemWidget() = default;
