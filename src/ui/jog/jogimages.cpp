#include "ui/jog/jogimages.h"

#include <QtGlobal>

// Q_INIT_RESOURCE declares its function where it stands, which must be the
// global namespace.
static void initJogImages()
{
    Q_INIT_RESOURCE(jog_images);
    Q_INIT_RESOURCE(probe_images);
}

void registerJogImages()
{
    static const bool registered = (initJogImages(), true);
    Q_UNUSED(registered)
}
