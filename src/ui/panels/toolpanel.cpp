#include "toolpanel.h"

ToolPanel::ToolPanel(QWidget *parent)
    : QWidget(parent)
{ }

ToolPanel::~ToolPanel() = default;
