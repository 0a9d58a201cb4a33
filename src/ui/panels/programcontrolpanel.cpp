#include "programcontrolpanel.h"

ProgramControlPanel::ProgramControlPanel(QWidget *parent)
    : QWidget(parent)
{ }

ProgramControlPanel::~ProgramControlPanel() = default;
