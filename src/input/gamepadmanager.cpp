#include "gamepadmanager.h"

GamepadManager::GamepadManager(QObject *parent)
    : QObject(parent)
{ }

GamepadManager::~GamepadManager() = default;
