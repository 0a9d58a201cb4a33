#pragma once

#include "action.h"

#include <QHash>
#include <QObject>

namespace remote_control {

class AKeySequenceDetector;
class ReleaseDetector;

// The actions one remote device raises, looked up by value, and the
// detector that turns its raw keys into sequences.
class DeviceActions : public QObject
{
    Q_OBJECT
public:
    explicit DeviceActions(QObject *parent = nullptr);
    ~DeviceActions() override;

    // A new action, child of this registry. Registering a value again
    // replaces the entry; the older action stays a child, so what was
    // connected to it stays connected, but action() no longer returns it.
    Action *addAction(Action::Value value);
    // Null for a value that was never registered.
    Action *action(Action::Value value) const;

    AKeySequenceDetector *detector() const;

private:
    ReleaseDetector *m_detector;
    QHash<int, Action *> m_actions;
};

} // namespace remote_control
