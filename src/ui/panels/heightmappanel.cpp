#include "heightmappanel.h"

HeightmapPanel::HeightmapPanel(QWidget *parent)
    : QWidget(parent)
{
    // Shown by its settings, once they are applied.
    hide();
}

HeightmapPanel::~HeightmapPanel() = default;
