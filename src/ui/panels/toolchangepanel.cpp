#include "toolchangepanel.h"

ToolChangePanel::ToolChangePanel(QWidget *parent)
    : QWidget(parent)
{
    // Shown by its settings, once they are applied.
    hide();
}

ToolChangePanel::~ToolChangePanel() = default;
