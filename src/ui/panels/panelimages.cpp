#include "ui/panels/panelimages.h"

#include <QtGlobal>

// Q_INIT_RESOURCE declares its function where it stands, which must be the
// global namespace.
static void initPanelImages() { Q_INIT_RESOURCE(panel_images); }

void registerPanelImages()
{
    static const bool registered = (initPanelImages(), true);
    Q_UNUSED(registered)
}
