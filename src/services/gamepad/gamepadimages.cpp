#include "services/gamepad/gamepadimages.h"

#include <QtGlobal>

// Q_INIT_RESOURCE declares its function where it stands, which must be the
// global namespace.
static void initGamepadImages() { Q_INIT_RESOURCE(gamepad_images); }

void registerGamepadImages()
{
    static const bool registered = (initGamepadImages(), true);
    Q_UNUSED(registered)
}
