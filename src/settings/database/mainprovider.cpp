/*
 * Keeps one pointer to the newest provider, from which every database lookup starts.
 */
#include "settings/database/mainprovider.h"

namespace {

MainProvider *current = nullptr;

} // namespace

MainProvider::MainProvider() { current = this; }

MainProvider::~MainProvider()
{
    // A provider destroyed after a newer one registered must not unregister that one.
    if (current == this)
        current = nullptr;
}

MainProvider *mainProvider() { return current; }

SettingsBase *applicationDatabase() { return current ? current->database() : nullptr; }

SettingsBase *applicationDatabaseOr(SettingsBase *database)
{
    return database ? database : applicationDatabase();
}
