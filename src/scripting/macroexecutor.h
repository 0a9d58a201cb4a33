#pragma once

#include "controller/executors/stringexecutor.h"

namespace controller::command {
class Command;
}

// Runs the lines of a macro. Until scripts are evaluated, every line goes out
// as it stands, each only after the one before has been answered. Includes
// resolve against the stored macros.
class MacroExecutor : public StringExecutor
{
    Q_OBJECT
public:
    // Always created by SharedPtrDelayedDelete::makeShared.
    explicit MacroExecutor(const controller::command::CommandContext::Ptr &parent = {});
    ~MacroExecutor() override;

    // The script of the first macro, in the order of the macro lists, named
    // exactly name; empty when there is none.
    virtual QString includeContent(const QString &name) const;

    // The macro executor whose command this is, or null.
    static MacroExecutor *fromCommand(controller::command::Command *command);
};
