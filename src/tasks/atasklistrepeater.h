#pragma once

#include <QObject>

// What the repeater of a task list tells those who follow the list's passes.
// The repeater is a child of its list, found with findChild; the 3D view's
// grid follows these signals without knowing how the passes are run.
class ATaskListRepeater : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;

Q_SIGNALS:
    // A run of the list starts; the pass counter is back at its start.
    void reset();
    // A pass begins: its number (from 1) and the passes planned (0: endless).
    void iteration(int pass, int planned);
    // The pass of a grid cell has ended.
    void cellCompleted();
};
