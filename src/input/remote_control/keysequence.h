#pragma once

#include <QObject>
#include <QVector>

namespace remote_control {

// Key codes of one device in the order they were pressed; equal to another
// sequence only with the same codes in the same order.
class KeySequence : public QObject
{
    Q_OBJECT
public:
    explicit KeySequence(QObject *parent = nullptr);

    void addKey(int key);
    // Removes the first occurrence; an absent key changes nothing.
    void removeKey(int key);
    void clear() { m_keys.clear(); }

    const QVector<int> &keys() const { return m_keys; }
    bool isEmpty() const { return m_keys.isEmpty(); }

    bool operator==(const KeySequence &other) const { return m_keys == other.m_keys; }
    bool operator!=(const KeySequence &other) const { return !(*this == other); }

Q_SIGNALS:
    void triggered();

private:
    QVector<int> m_keys;
};

} // namespace remote_control
