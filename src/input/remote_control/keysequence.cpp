/*
 * Adds and removes key codes while keeping the order of the others, on which equality depends.
 */
#include "keysequence.h"

namespace remote_control {

KeySequence::KeySequence(QObject *parent)
    : QObject(parent)
{ }

void KeySequence::addKey(int key) { m_keys.append(key); }

void KeySequence::removeKey(int key)
{
    // Removing 2 from 1, 2, 3, 2 leaves 1, 3, 2.
    const int index = m_keys.indexOf(key);
    if (index >= 0)
        m_keys.remove(index);
}

} // namespace remote_control
