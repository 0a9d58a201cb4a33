#pragma once

#include <QList>

class QObject;

// Keeps the mouse wheel from changing inputs while a form is scrolled.
class WheelBlocker
{
public:
    // Every non-null object swallows wheel events from now on.
    static void make(const QList<QObject *> &objects);
};

// WheelBlocker::make on every spin box, double spin box and combo box under
// root, at any depth.
void blockWheelOnInputs(QObject *root);
