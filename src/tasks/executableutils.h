#pragma once

#include <QStringList>

#include <functional>
#include <optional>

class CompositeExecutable;
class Executable;
class MainSettings;

class ExecutableUtils
{
public:
    // A step that streams the lines to the run's controller like a program:
    // each start builds a fresh string executor whose aborter sends the
    // safe-position commands when the settings ask for them after an abort.
    // Nothing is sent until the step starts; the caller owns the step.
    static CompositeExecutable *commands(const QStringList &lines, const MainSettings *settings);
    // Calls then with lines composed from millimetre values put into the
    // units and distance mode of the run's controller
    // (CncParserState::inMillimetres, read first when they are not known);
    // with none when there is no controller or its units cannot be learnt.
    // Nothing is called once the run's context is gone.
    static void inMillimetres(Executable *step, const QStringList &lines,
        const std::function<void(const std::optional<QStringList> &lines)> &then);
    // Puts lines composed from millimetre values into slot as such a step,
    // in the units and distance mode of the run's controller
    // (CncParserState::inMillimetres, read first when they are not known),
    // then ends the running step: failed when there is no controller or its
    // units cannot be learnt. No lines end it at once.
    static void addInMillimetres(Executable *step, CompositeExecutable *slot,
        const QStringList &lines, const MainSettings *settings,
        const std::function<void(bool ok)> &done);
};
