#pragma once

#include <QMap>
#include <QObject>
#include <QString>

class SettingsBase;

// Writes one controller's share of the machine database into another SQLite
// file under a wildcard controllers row ("Any") that the first controller
// without a row of its own adopts: every background task, probe macro and
// probe parameter row; the controller's and the common work profiles, macros
// and command bindings; the controller's executive nodes of every tool type;
// and the empty password row, so that the copy in use can be locked.
// Rows get new ids in the copy and their references are renumbered to match;
// the machine database and the running objects stay as they are.
class BaseClone : public QObject
{
    Q_OBJECT
public:
    using IdMap = QMap<int, int>;

    explicit BaseClone(QObject *parent = nullptr);

    // Whatever the file held is replaced. Refused, with nothing written, for
    // the machine database's own file and without a machine database; false
    // then and when the target does not open.
    bool clone(const QString &fileName, int sourceControllerId);

private:
    bool insertEmptySecurity(SettingsBase *target);
    void copyBackgroundTasks(SettingsBase *target);
    int insertWildcardController(SettingsBase *target);
    IdMap copyWorkProfiles(SettingsBase *target, int newControllerId, int sourceControllerId);
    void copyMacros(SettingsBase *target, int newControllerId, int sourceControllerId);
    IdMap copyCommandBindings(SettingsBase *target, int newControllerId, int sourceControllerId);
    void copyProbeMacros(SettingsBase *target);
    void copyProbeParams(SettingsBase *target);
    void copyExecutiveNodes(SettingsBase *target, int newControllerId, int sourceControllerId,
        const IdMap &workProfileIds, const IdMap &bindingIds);
};
