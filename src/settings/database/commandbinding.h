#pragma once

#include <QList>
#include <QString>
#include <QUuid>

// A command of G-code bound to the macros that run in its place. A binding
// belongs to one controller or, when common, to all of them.
class CommandBinding
{
public:
    // A new binding: a fresh uuid, no row yet (id 0), enabled and common.
    CommandBinding();
    CommandBinding(const QUuid &uuid, int id, int index, const QString &command,
        const QList<QUuid> &macros, bool enabled, bool common, int controllerId);

    QUuid uuid() const { return m_uuid; }
    // The macrocalls row; 0 while the binding has none.
    int id() const { return m_id; }
    int index() const { return m_index; }
    QString command() const { return m_command; }
    const QList<QUuid> &macros() const { return m_macros; }
    bool isEnabled() const { return m_enabled; }
    bool isCommon() const { return m_common; }
    // 0 for none.
    int controllerId() const { return m_controllerId; }

    void setUuid(const QUuid &uuid) { m_uuid = uuid; }
    void setId(int id) { m_id = id; }
    void setIndex(int index) { m_index = index; }
    void setCommand(const QString &command) { m_command = command; }
    void setMacros(const QList<QUuid> &macros) { m_macros = macros; }
    void setEnabled(bool enabled) { m_enabled = enabled; }
    void setCommon(bool common) { m_common = common; }
    void setControllerId(int controllerId) { m_controllerId = controllerId; }

    // Orders the operator's list: a before b when its index is smaller.
    static bool lessByIndex(const CommandBinding *a, const CommandBinding *b)
    {
        return a->index() < b->index();
    }

    // Braced uuids joined by "," alone; an empty list gives the empty text.
    static QString macrosToString(const QList<QUuid> &macros);
    // Empty pieces are skipped; a piece that is no uuid stays as the null uuid.
    static QList<QUuid> macrosFromString(const QString &text);

private:
    QUuid m_uuid;
    int m_id = 0;
    int m_index = 0;
    QString m_command;
    QList<QUuid> m_macros;
    bool m_enabled = true;
    bool m_common = true;
    int m_controllerId = 0;
};
