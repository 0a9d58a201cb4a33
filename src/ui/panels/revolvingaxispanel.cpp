#include "revolvingaxispanel.h"

RevolvingAxisPanel::RevolvingAxisPanel(QWidget *parent)
    : QWidget(parent)
{
    // Shown by its settings, once they are applied.
    hide();
}

RevolvingAxisPanel::~RevolvingAxisPanel() = default;
