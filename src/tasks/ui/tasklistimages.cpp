#include "tasks/ui/tasklistimages.h"

#include <QtGlobal>

// Q_INIT_RESOURCE declares its function where it stands, which must be the
// global namespace.
static void initTaskListImages() { Q_INIT_RESOURCE(tasklist_images); }

void registerTaskListImages()
{
    static const bool registered = (initTaskListImages(), true);
    Q_UNUSED(registered)
}
