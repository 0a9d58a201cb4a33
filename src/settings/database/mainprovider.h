#pragma once

class SettingsBase;

// The application's services as the database stores reach them. The
// application object implements it; while such an object exists,
// mainProvider() returns it.
class MainProvider
{
public:
    MainProvider();
    virtual ~MainProvider();

    MainProvider(const MainProvider &) = delete;
    MainProvider &operator=(const MainProvider &) = delete;

    // The application's database, or null when it could not be opened.
    virtual SettingsBase *database() const = 0;
};

// The provider made last that still exists; null when there is none.
MainProvider *mainProvider();

// The database of mainProvider(); null when there is none.
SettingsBase *applicationDatabase();

// The database given, or the application's when none is.
SettingsBase *applicationDatabaseOr(SettingsBase *database);
