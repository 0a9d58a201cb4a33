/*
 * Prepares the controller and the program for continuing a remembered run. The state comes from
 * the mark that RestoreProgramState put on the program's run token; a program without one passes
 * through with success and no commands. A state that refuses itself ends the step as failed before
 * anything is changed. Otherwise the tool mode, elapsed time and start line are set first, and
 * then the command lines go into the step's slot.
 */
#include "tasks/restoreexecutable.h"

#include "controller/cncdataprovider.h"
#include "controller/config/config.h"
#include "controller/coordinatesystem.h"
#include "controller/tool.h"
#include "gcode/programs/programwithdata.h"
#include "settings/mainsettings.h"
#include "tasks/executableutils.h"
#include "tasks/programtask.h"
#include "tasks/restoreprogramstate.h"

#include <QDebug>
#include <QLocale>

namespace {

// The bit of the A axis among the shown axes.
constexpr int showAxisA = 8;

} // namespace

RestoreExecutable::RestoreExecutable(ProgramTask *task)
    : TaskProgramBase(task)
{ }

RestoreExecutable::~RestoreExecutable() = default;

void RestoreExecutable::doStart(ExecutionContext *context)
{
    // Drops the steps of an earlier start, so that a second start does not run the preparation
    // twice. The step has to be added before the base class starts.
    clear();
    addStepWithCommandsSlot(
        this, [this](const DoneCallback &done, Executable *step, CompositeExecutable *slot) {
            // A missing task or another kind of program gives null, for which stateOf finds no
            // state. Past the check below the program is therefore not null.
            auto *program = task() ? dynamic_cast<ProgramWithData *>(task()->program()) : nullptr;
            const std::optional<ProgramState> state = RestoreProgramState::stateOf(program);
            if (!state) {
                done(true);
                return;
            }
            // Read from a file: nothing of it reaches the controller unchecked.
            if (const QString refusal = state->refusal(); !refusal.isEmpty()) {
                qWarning().noquote() << "[restore_exec]"
                                     << "The remembered run is not continued:" << refusal;
                done(false);
                return;
            }
            controller::CncDataProxyProvider *provider = cncDataProvider();
            controller::config::Config *config = provider ? provider->config.object() : nullptr;
            if (config)
                config->setToolMode(controller::Tool::fromName(state->mode));
            program->setElapsedOffset(state->timeSpent);
            // A negative last line, such as -1, starts the program from its beginning. Any other
            // one is itself run again, not the line after it.
            const int startLine = std::max(state->lastLine, 0);
            program->setStartIndex(startLine);
            qDebug() << "[restore_exec]"
                     << "Last line is" << state->lastLine;
            qDebug() << "[restore_exec]"
                     << "Buffer size is" << state->bufSize;
            qDebug() << "[restore_exec]"
                     << "Start on line" << startLine;
            // Homing finds the machine position again. A controller with
            // homing off refuses "$H"; the operator, asked before the restore
            // began, has said the machine has not moved since.
            QStringList lines { QStringLiteral("T%1").arg(state->toolNumber) };
            if (RestoreProgramState::homesOnRestore(config))
                lines << QStringLiteral("$H");
            // Selected before the offset is written: when no number is found for the system, the
            // G10 line uses P0, which means the system active at that moment.
            if (!state->coordSystem.isEmpty())
                lines << state->coordSystem;
            lines << workOffsetCommands(state->coordSystem, state->workOffset);
            ExecutableUtils::addInMillimetres(step, slot, lines, mainSettings(), done);
        });
    CompositeExecutable::doStart(context);
}

namespace {

// The 'f' format keeps a small value such as 0.0000001 free of an exponent, which a G code word
// cannot hold.
QString offsetText(double value)
{
    return QString::number(value, 'f', QLocale::FloatingPointShortest);
}

} // namespace

QStringList RestoreExecutable::workOffsetCommands(
    const QString &coordSystem, const std::array<double, 4> &offset)
{
    controller::CncDataProxyProvider *provider = cncDataProvider();
    const controller::CoordinateSystem *systems
        = provider ? provider->coordinateSystem.object() : nullptr;
    const int number = systems ? int(systems->typeFromName(coordSystem)) : 0;
    // Offsets of -100.5, -20 and -3.25 for system 1 give "G10 L2 P1 X-100.5Y-20Z-3.25". L2 sets
    // the offset itself, independent of where the tool stands.
    QString line = QStringLiteral("G10 L2 P%1 X%2Y%3Z%4")
                       .arg(number)
                       .arg(offsetText(offset[0]), offsetText(offset[1]), offsetText(offset[2]));
    const MainSettings *settings = mainSettings();
    // A shown-axes value of 15 contains the bit 8 and adds the A word, 7 does not. Without
    // settings the word is left out too.
    if (settings && (settings->showAxis() & showAxisA))
        line += QStringLiteral("A%1").arg(offsetText(offset[3]));
    return { line };
}
