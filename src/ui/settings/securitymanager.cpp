#include "securitymanager.h"

SecurityManager::SecurityManager(QObject *parent)
    : QObject(parent)
{ }

SecurityManager::~SecurityManager() = default;
