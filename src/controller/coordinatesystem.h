#pragma once

#include <QObject>

#include <functional>

namespace controller {

// The work coordinate system the controller is in, as far as the station
// knows, with a one-step memory to put it back after an operation.
class CoordinateSystem : public QObject
{
    Q_OBJECT
public:
    enum Type { CURRENT = 0, G54, G55, G56, G57, G58, G59, G59_1, G59_2 };
    Q_ENUM(Type)

    explicit CoordinateSystem(QObject *parent = nullptr);

    // "G59.2" for G59_2; empty for CURRENT.
    static QString typeName(Type type);
    // Every type but CURRENT in value order, with its index from 0.
    static void forEachType(const std::function<void(Type type, int index)> &visit);

    Type current() const { return m_current; }
    QString currentName() const { return typeName(m_current); }
    // True when the name (such as "g59.1") is a type and differs from the
    // current one.
    bool setCurrentName(const QString &name);
    // Like setCurrentName; a change that did not come from the controller is
    // sent to it.
    bool select(const QString &name, bool fromController);
    Type typeFromName(const QString &name) const;

    void save() { m_saved = m_current; }
    void restore();
    void clearSaved() { m_saved = CURRENT; }

Q_SIGNALS:
    void changed();
    void sendCommand(const QString &text);

private:
    Type m_current = CURRENT;
    Type m_saved = CURRENT;
};

} // namespace controller
