#pragma once

#include "controller/executors/bindableexecutor.h"
#include "gcode/programdata.h"
#include "gcode/programs/program.h"
#include "gcode/subprogramend.h"
#include "tasks/visualizerprogramdata.h"

#include <QObject>
#include <QPointer>

#include <memory>
#include <optional>

class GCodeExecutor;
class GcodeLexer;
struct SubprogramEntry;

// Replaces a call of a subprogram of the same program ("G65" or "M98" with a
// P number and an optional L repeat count, read as the walk reads it:
// subprogram::callOf) by a nested executor that sends the lines strictly
// between the subprogram's O line and the line that closes its body
// (subprogramend.h), once per repetition. The subprogram table is that of
// the program's visualiser model, read at each call; a program without
// program data or visualiser data calls no subprogram.
class SubprogramBinder : public QObject, public BindableExecutor::Binder
{
    Q_OBJECT
public:
    SubprogramBinder(Program *program, GCodeExecutor *executor);
    ~SubprogramBinder() override;

    ProgramExecutor::SPtr bindExecutor(const QString &line) override;

    // Whether the program's line just handed out, line, is stepped over where
    // it stands, and how many lines after it go with it: an O line with the
    // body it defines (none when it names the program), the end of a body
    // met outside any body, and a tape mark ("%"). The controller refuses
    // each of them, and the tool-path walk draws nothing for them. -1 when
    // the line is sent.
    int steppedOver(const QString &line);
    // Whether a line of a body is stepped over: an O line, which is one more
    // line of the body, or a tape mark. Bodies end before their end line.
    bool isNeverSent(const QString &line);
    // Why the program's lines as they stand now can't run; none when they
    // can.
    std::optional<QString> refusal() const;

private:
    // What a line is in the program's layout, besides code to send.
    enum Layout { Code, Label, End, TapeMark };
    Layout layoutOf(const QString &line);
    // The line that closes the subprogram's body: as the tool-path walk
    // found it, else as the walk would find it.
    int closeLine(const SubprogramEntry &entry);
    // A nested executor that sends nothing and fails the run for the reason
    // given, as the walk stops there.
    ProgramExecutor::SPtr failingExecutor(const QString &reason);

    QPointer<Program> m_program;
    QPointer<ProgramData> m_programData;
    QPointer<VisualizerProgramData> m_visualizerData;
    std::unique_ptr<GcodeLexer> m_lexer;
    subprogram::DefinitionEnds m_definitionEnds;
};
