#pragma once

#include <QHash>
#include <QObject>
#include <QUuid>

class MacroAction;

// The operator's macros as the application holds them, by uuid.
class MacroManager : public QObject
{
    Q_OBJECT
public:
    explicit MacroManager(QObject *parent = nullptr);
    ~MacroManager() override;

    // Null, after a critical log line, for an unknown uuid.
    MacroAction *macro(const QUuid &id) const;
    int count() const { return m_macros.size(); }

public Q_SLOTS:
    // Replaces what is held by the stored macros.
    void loadMacros();

private:
    QHash<QUuid, MacroAction *> m_macros;
};
