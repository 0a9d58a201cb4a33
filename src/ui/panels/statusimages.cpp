#include "ui/panels/statusimages.h"

#include <QtGlobal>

// Q_INIT_RESOURCE declares its function where it stands, which must be the
// global namespace.
static void initStatusImages() { Q_INIT_RESOURCE(status_images); }

void registerStatusImages()
{
    static const bool registered = (initStatusImages(), true);
    Q_UNUSED(registered)
}
