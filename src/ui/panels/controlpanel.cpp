#include "controlpanel.h"

ControlPanel::ControlPanel(QWidget *parent)
    : QWidget(parent)
{ }

ControlPanel::~ControlPanel() = default;
