/*
 * Hands the parent to QObject, which deletes the manager along with it.
 */
#include "thememanager.h"

ThemeManager::ThemeManager(QObject *parent)
    : QObject(parent)
{ }

ThemeManager::~ThemeManager() = default;
