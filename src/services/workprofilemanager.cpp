#include "workprofilemanager.h"

WorkProfileManager::WorkProfileManager(QObject *parent)
    : QObject(parent)
{ }

WorkProfileManager::~WorkProfileManager() = default;
