#pragma once

#include <QObject>
#include <QString>
#include <QUuid>

class QDebug;

// One macro: a script with its identity, ordering, texts and flags. A plain
// value holder; whoever creates it owns it.
class Macro : public QObject
{
    Q_OBJECT
public:
    Macro();
    Macro(const QUuid &id, int baseId, int index, const QString &name, const QString &description,
        const QString &script);
    Macro(const QUuid &id, int baseId, int index, const QString &name, const QString &description,
        const QString &script, bool hidden, bool common, bool show, int controllerId);
    ~Macro() override;

    QUuid id() const { return m_id; }
    void setId(const QUuid &id) { m_id = id; }
    // The database row id; 0 while the macro has no row.
    int baseId() const { return m_baseId; }
    void setBaseId(int baseId) { m_baseId = baseId; }
    // Lists are sorted by it, ascending.
    int index() const { return m_index; }
    void setIndex(int index) { m_index = index; }
    QString name() const { return m_name; }
    void setName(const QString &name) { m_name = name; }
    QString description() const { return m_description; }
    void setDescription(const QString &description) { m_description = description; }
    QString script() const { return m_script; }
    void setScript(const QString &script) { m_script = script; }
    // Not offered in macro lists.
    bool isHidden() const { return m_hidden; }
    void setHidden(bool hidden) { m_hidden = hidden; }
    // Belongs to no controller.
    bool isCommon() const { return m_common; }
    void setCommon(bool common) { m_common = common; }
    // The controllers row; 0 for none.
    int controllerId() const { return m_controllerId; }
    void setControllerId(int controllerId) { m_controllerId = controllerId; }
    // Shown as a button on the macro panel.
    bool isShown() const { return m_show; }
    void setShown(bool show) { m_show = show; }
    // Made for one run and removed after it; never stored.
    bool isTemporary() const { return m_temporary; }
    void setTemporary(bool temporary) { m_temporary = temporary; }

private:
    QUuid m_id;
    int m_baseId = 0;
    int m_index = 0;
    QString m_name;
    QString m_description;
    QString m_script;
    bool m_hidden = false;
    bool m_common = true;
    int m_controllerId = 0;
    bool m_show = true;
    bool m_temporary = false;
};

QDebug operator<<(QDebug debug, const Macro &macro);
