/*
 * Publishes the most recently constructed manager through a file-wide pointer, without owning it.
 */
#include "gamepadmanager.h"

namespace {

GamepadManager *theManager = nullptr;

} // namespace

GamepadManager::GamepadManager(QObject *parent)
    : QObject(parent)
{
    theManager = this;
}

GamepadManager::~GamepadManager()
{
    // An older manager must not clear its successor's entry.
    if (theManager == this)
        theManager = nullptr;
}

GamepadManager *GamepadManager::instance() { return theManager; }
