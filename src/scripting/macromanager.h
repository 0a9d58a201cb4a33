#pragma once

#include <QHash>
#include <QObject>
#include <QStringList>
#include <QUuid>

class MacroAction;

// The operator's macros as the application holds them, by uuid. Every macro
// held is a user macro: one of the operator's, kept in the table macros.
class MacroManager : public QObject
{
    Q_OBJECT
public:
    explicit MacroManager(QObject *parent = nullptr);
    ~MacroManager() override;

    // The one of the application's managers; null when there is none.
    static MacroManager *instance();

    // Null, after a critical log line, for an unknown uuid.
    MacroAction *macro(const QUuid &id) const;
    int count() const { return m_macros.size(); }

    // Takes ownership; a different macro held under the same uuid is deleted.
    void insertMacro(MacroAction *macro);
    // Holds the macro as one of the operator's; null is ignored.
    void addUserMacro(MacroAction *macro);
    // Deletes the rows and the objects of the macros the texts name.
    void removeMacros(const QStringList &uuids);
    // Every user macro into the table, for the connected controller.
    void saveUserMacros();

public Q_SLOTS:
    // Replaces what is held by the stored macros.
    void loadMacros();

private:
    QHash<QUuid, MacroAction *> m_macros;
};

// The application's macro manager; null when there is none.
MacroManager *macroManager();
