#include "executivenodemanager.h"

ExecutiveNodeManager::ExecutiveNodeManager(QObject *parent)
    : QObject(parent)
{ }

ExecutiveNodeManager::~ExecutiveNodeManager() = default;
