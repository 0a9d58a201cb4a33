#include "statepanel.h"

StatePanel::StatePanel(QWidget *parent)
    : QWidget(parent)
{ }

StatePanel::~StatePanel() = default;
