#include "heightmapdatawidget.h"

#include "gcode/programs/activeprogramholder.h"
#include "machine/heightmapdata.h"
#include "machine/heightmapprobeprogram.h"

#include <QMessageBox>

HeightMapDataWidget::HeightMapDataWidget(QWidget *parent)
    : QWidget(parent)
{
    // Shown by its settings, once they are applied.
    hide();
}

HeightMapDataWidget::~HeightMapDataWidget() = default;

bool HeightMapDataWidget::loadFile(const QString &fileName)
{
    const ActiveProgramHolder *holder = activeProgramHolder();
    auto *probe = holder ? qobject_cast<HeightMapProbeProgram *>(holder->probeProgram()) : nullptr;
    if (!probe)
        return false;
    if (const std::optional<QString> error = probe->heightMapData().loadFromFile(fileName)) {
        QMessageBox::critical(this, windowTitle(), *error);
        return false;
    }
    return true;
}
