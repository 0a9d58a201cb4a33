#include "commandbindingmanager.h"

CommandBindingManager::CommandBindingManager(QObject *parent)
    : QObject(parent)
{ }

CommandBindingManager::~CommandBindingManager() = default;

void CommandBindingManager::loadBindings() { }
