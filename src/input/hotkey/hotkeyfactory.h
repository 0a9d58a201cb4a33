#pragma once

#include "util/genericfactory.h"

#include <QKeySequence>

class QObject;

namespace hotkey {

class HotKey;

// Makes the hot keys of every holder of a registry: shortcut hot keys on the
// window the registry serves, or plain ones for a registry without a window.
class HotkeyFactory
{
public:
    // A widget gets shortcut hot keys on it, no object plain hot keys; an
    // object that is no widget registers nothing. A new registration
    // replaces an earlier one.
    void registerType(QObject *context);
    // Throws "Type does not registered" when nothing is registered.
    HotKey *create(const QKeySequence &keySequence, QObject *parent) const;

private:
    GenericFactory<HotKey> m_creators;
};

} // namespace hotkey
