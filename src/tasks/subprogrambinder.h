#pragma once

#include "controller/executors/bindableexecutor.h"
#include "gcode/programdata.h"
#include "gcode/programs/program.h"
#include "gcode/subprogramend.h"
#include "tasks/visualizerprogramdata.h"

#include <QObject>
#include <QPointer>

#include <memory>

class GCodeExecutor;
class GcodeWords;
struct SubprogramEntry;

// Replaces a call of a subprogram of the same program ("G65" or "M98" with a
// P number and an optional L repeat count) by a nested executor that sends
// the lines strictly between the subprogram's O line and the line that closes
// its body (subprogramend.h), once per repetition. The subprogram table is
// that of the program's visualiser model, read at each call; a program
// without program data or visualiser data calls no subprogram.
class SubprogramBinder : public QObject, public BindableExecutor::Binder
{
    Q_OBJECT
public:
    SubprogramBinder(Program *program, GCodeExecutor *executor);
    ~SubprogramBinder() override;

    ProgramExecutor::SPtr bindExecutor(const QString &line) override;

    // The lines after the program's line just handed out, line, up to and
    // including the end of the subprogram it defines: they are stepped over
    // where they stand, as the tool-path walk steps over them. 0 when the
    // line defines none.
    int definitionLength(const QString &line);

private:
    // The line that closes the subprogram's body: as the tool-path walk
    // found it, else as the walk would find it.
    int closeLine(const SubprogramEntry &entry);

    QPointer<Program> m_program;
    QPointer<ProgramData> m_programData;
    QPointer<VisualizerProgramData> m_visualizerData;
    std::unique_ptr<GcodeWords> m_words;
    subprogram::DefinitionEnds m_definitionEnds;
};
