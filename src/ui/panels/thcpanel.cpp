#include "thcpanel.h"

ThcPanel::ThcPanel(QWidget *parent)
    : QWidget(parent)
{ }

ThcPanel::~ThcPanel() = default;
