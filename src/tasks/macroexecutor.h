#pragma once

#include "scripting/evaluableexecutor.h"

#include <QHash>

namespace controller::command {
class Command;
}

// Runs the text of a macro in the script host; includes resolve against the
// stored macros.
class MacroExecutor : public EvaluableExecutor
{
    Q_OBJECT
public:
    // Always created by SharedPtrDelayedDelete::makeShared.
    explicit MacroExecutor(const controller::command::CommandContext::Ptr &parent = {});
    ~MacroExecutor() override;

    // The script of the first macro, in the order of the macro lists, named
    // exactly name; empty when there is none.
    QString includeContent(const QString &name) const override;

    // The macro executor whose command this is, or null.
    static MacroExecutor *fromCommand(controller::command::Command *command);

private:
    // Scripts by name, read at the first include of the run: many includes
    // do not each walk every macro.
    mutable QHash<QString, QString> m_scripts;
    mutable bool m_scriptsRead = false;
};
