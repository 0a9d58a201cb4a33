#pragma once

#include "tasks/taskprogrambase.h"
#include "util/compositeexecutable.h"

#include <QObject>
#include <QStringList>

#include <array>

// The step that brings the machine back to where a remembered run was
// interrupted, in place of the hard-limits check of a restored run: the tool
// mode, the work time and start line of the program, then the tool, homing
// (not on a controller with homing off, where the operator vouched for the
// machine position instead) and the remembered work offset. Without a remembered state it does
// nothing.
class RestoreExecutable : public QObject, public CompositeExecutable, public TaskProgramBase
{
    Q_OBJECT
public:
    explicit RestoreExecutable(ProgramTask *task);
    ~RestoreExecutable() override;

    // The G10 line that writes the offset into the named coordinate system,
    // or the controller's current one for an empty or unknown name. The
    // values are written with all their decimals and never in exponent form.
    static QStringList workOffsetCommands(
        const QString &coordSystem, const std::array<double, 4> &offset);

protected:
    void doStart(ExecutionContext *context) override;
};
