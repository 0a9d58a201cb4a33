#include "macromanager.h"

MacroManager::MacroManager(QObject *parent)
    : QObject(parent)
{ }

MacroManager::~MacroManager() = default;

void MacroManager::loadMacros() { }
