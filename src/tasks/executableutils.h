#pragma once

#include <QStringList>

class CompositeExecutable;
class MainSettings;

class ExecutableUtils
{
public:
    // A step that streams the lines to the run's controller like a program:
    // each start builds a fresh string executor whose aborter sends the
    // safe-position commands when the settings ask for them after an abort.
    // Nothing is sent until the step starts; the caller owns the step.
    static CompositeExecutable *commands(const QStringList &lines, const MainSettings *settings);
};
