#include "macropanel.h"

MacroPanel::MacroPanel(QWidget *parent)
    : QWidget(parent)
{
    // Shown by its settings, once they are applied.
    hide();
}

MacroPanel::~MacroPanel() = default;
