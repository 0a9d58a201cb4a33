#pragma once

#include "controller/executors/bindableexecutor.h"
#include "scripting/scriptvars.h"

#include <QObject>
#include <QPointer>

// Replaces a line that an enabled command binding finds by a macro executor
// of the binding's macro scripts. The bindings are tried in uuid order; the
// first enabled one whose scripts are not all empty wins. A tool word of the
// line becomes the script's next tool number.
class MacroBinder : public QObject, public BindableExecutor::Binder
{
    Q_OBJECT
public:
    explicit MacroBinder(BindableExecutor *executor);
    ~MacroBinder() override;

    ProgramExecutor::SPtr bindExecutor(const QString &line) override;
    // Takes the script variables of a run's context; other contexts have none.
    void setContext(ControllerExecutionContext *context) override;

    ScriptVars *scriptVars() const { return m_scriptVars.data(); }

private:
    QPointer<ScriptVars> m_scriptVars;
};
