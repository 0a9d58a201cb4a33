#pragma once

#include <QMap>
#include <QPair>
#include <QString>
#include <QVariant>

// The store of gamepad profiles (table gamepad_profile, active rows only). A
// binding maps an input key 0 to 23 to a hot-key action number or a macro's
// braced uuid text; NULL binds nothing. Holds nothing between calls; create
// one for each use. Always on the application's database.
class GamepadSettings
{
public:
    // A profile by id and name, ordered by id and then name.
    using Profile = QPair<int, QString>;
    using Bindings = QMap<int, QVariant>;

    bool profileExists(int id);
    // Updates the bindings of the profile's row, or inserts an active row
    // under the profile's own id. A key the bindings lack stores NULL.
    void saveProfile(const Profile &profile, const Bindings &bindings);
    // Every active row with all 24 keys, the cells as the database gives them.
    QMap<Profile, Bindings> loadProfiles();
};
