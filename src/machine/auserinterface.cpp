/*
 * Finds the user interface through the application base, so instance is null without a base or
 * before one is set.
 */
#include "auserinterface.h"

#include "aapplication.h"

AUserInterface::AUserInterface(QObject *parent)
    : QObject(parent)
{ }

AUserInterface::~AUserInterface() = default;

AUserInterface *AUserInterface::instance()
{
    const AApplication *application = AApplication::instance();
    return application ? application->userInterface() : nullptr;
}
