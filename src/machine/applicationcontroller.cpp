/*
 * Looks the controller up through the application base on each call; a missing base or controller
 * gives null, and the id is then 0.
 */
#include "applicationcontroller.h"

#include "aapplication.h"
#include "controller/cncinfo.h"
#include "controller/controller.h"

controller::Controller *applicationController()
{
    const AApplication *application = AApplication::instance();
    return application ? application->controller() : nullptr;
}

int connectedControllerId()
{
    const controller::Controller *cnc = applicationController();
    return cnc ? cnc->info.object()->controllerId() : 0;
}
