#pragma once

#include <QList>
#include <QMap>
#include <QObject>
#include <QStringList>
#include <QUuid>

class MacroAction;

// Every macro the system knows, by uuid: the operator's (table macros,
// marked as user macros), the probe macros and the tool-change macros (both
// hidden, index -1). Holders of its macros fetch them again after each
// macrosLoaded: a load replaces every object.
class MacroManager : public QObject
{
    Q_OBJECT
public:
    explicit MacroManager(QObject *parent = nullptr);
    ~MacroManager() override;

    // The one of the application's managers; null when there is none.
    static MacroManager *instance();

    // Takes ownership; a different macro held under the same uuid is deleted.
    // Null, and the very macro already held, change nothing.
    void insertMacro(MacroAction *macro);
    // Holds the macro as one of the operator's; null is ignored.
    void addUserMacro(MacroAction *macro);
    static bool isUserMacro(const QObject *macro);

    bool contains(const QUuid &id) const;
    bool contains(const QString &id) const;
    // Null, after a critical log line, for an unknown uuid.
    MacroAction *macro(const QUuid &id) const;
    // Null, after the same line, for an unknown id or one that is no uuid.
    MacroAction *macroById(const QString &id) const;
    // The first in uuid order with exactly that name, or null.
    MacroAction *macroByName(const QString &name) const;
    // Those of no controller or of the connected one, by index.
    QList<MacroAction *> macros() const;
    // As macros, from the user macros and the tool-change entries the
    // operator may pick.
    QList<MacroAction *> selectableMacros() const;
    // Null outside the selectable list.
    MacroAction *selectableMacroAt(int index) const;
    bool isSelectableIndex(int index) const;
    int count() const { return m_macros.size(); }

    void removeMacro(const QUuid &id);
    void removeMacro(MacroAction *macro);
    // Only a macro made for one run.
    void removeTemporaryMacro(const QUuid &id);
    // Deletes the rows and the objects of the macros the texts name.
    void removeMacros(const QStringList &uuids);

    // Every user macro into the table, for the connected controller, with
    // the next macro index.
    void saveUserMacros();
    // The first macro of that name, when it is a user macro.
    void saveUserMacro(const QString &name);
    // The macro of that uuid, when it is a user macro: names need not be
    // unique.
    void saveUserMacroById(const QUuid &id);
    // Store, then load everything again.
    void saveProbeMacros(const QList<MacroAction *> &macros);
    void saveToolChangeMacros(const QList<MacroAction *> &macros);

    int nextMacroIndex() const { return m_nextMacroIndex; }
    void setNextMacroIndex(int index) { m_nextMacroIndex = index; }

public Q_SLOTS:
    // Replaces what is held by the stored macros.
    void loadMacros();
    // Refreshes each held macro from its row, in place.
    void reloadMacros();

Q_SIGNALS:
    void macrosLoaded();

private:
    QList<MacroAction *> filteredByController(QList<MacroAction *> macros) const;
    void saveUserMacroRow(MacroAction *macro, int controllerId);

    // Ascending uuid order is the order of every lookup by name.
    QMap<QUuid, MacroAction *> m_macros;
    int m_nextMacroIndex = 0;
};

// The application's macro manager; null when there is none.
MacroManager *macroManager();
