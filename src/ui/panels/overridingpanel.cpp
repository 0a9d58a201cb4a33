#include "overridingpanel.h"

OverridingPanel::OverridingPanel(QWidget *parent)
    : QWidget(parent)
{
    // Shown by its settings, once they are applied.
    hide();
}

OverridingPanel::~OverridingPanel() = default;
