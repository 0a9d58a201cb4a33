#pragma once

#include "controller/executors/bindableexecutor.h"
#include "gcode/programs/program.h"

#include <QPointer>

class SubprogramBinder;

// Sends a G-code program line by line. Before a line goes out its binders
// may replace it: first the subprogram binder (a call of a subprogram of the
// same program), then the macro binder (a command bound to macros). Each
// nested executor owns both binders again, so calls nest; deeper than
// MaxCallDepth levels the run fails.
//
// Only a top-level executor (no parent) must see its program end: a
// subprogram body has none.
class GCodeExecutor : public BindableExecutor
{
    Q_OBJECT
public:
    // As deep as the tool-path walk follows subprogram calls.
    static constexpr int MaxCallDepth = 64;

    // Always created by SharedPtrDelayedDelete::makeShared. The parent is the
    // calling executor of a nested one, null for a program's own.
    explicit GCodeExecutor(
        Program *program, const controller::command::CommandContext::Ptr &parent = {});
    ~GCodeExecutor() override;

    // Null once the program is gone.
    Program *program() const { return m_program.data(); }
    // The G-code executors above this one; 0 for a top-level executor.
    int callDepth() const;

    // Makes every GCodeProgram run through a GCodeExecutor.
    static void installForGCodePrograms();

    // A top-level executor sends nothing of a program whose lines can't run
    // as they stand, and steps over the lines the controller never gets
    // (SubprogramBinder::steppedOver).
    void setCommandsProvider(const LineProvider &provider) override;

private:
    QPointer<Program> m_program;
    SubprogramBinder *m_subprograms;
};

namespace error {

// Failures of a program's layout while it runs: its subprogram calls, lines
// that cannot run as they stand.
class SubprogramCallCategory : public QObject, public CategoryBase<SubprogramCallCategory>
{
    Q_OBJECT
public:
    CNC_TYPE_ID(SubprogramCallCategory, 0x6C0E52B4D91A37F5ull)

    enum Code { CallsTooDeep = 0, RefusedLine = 1 };

    static const SubprogramCallCategory *instance();
    QString message(const Error &error) const override;
};

Error subprogramCallError(int code);
// A line that can't run as it stands, for the reason given.
Error refusedLineError(const QString &reason);

} // namespace error
