#include "heightmapdatawidget.h"

HeightMapDataWidget::HeightMapDataWidget(QWidget *parent)
    : QWidget(parent)
{
    // Shown by its settings, once they are applied.
    hide();
}

HeightMapDataWidget::~HeightMapDataWidget() = default;
