#include "usercommandspanel.h"

UserCommandsPanel::UserCommandsPanel(QWidget *parent)
    : QWidget(parent)
{
    // Shown by its settings, once they are applied.
    hide();
}

UserCommandsPanel::~UserCommandsPanel() = default;
