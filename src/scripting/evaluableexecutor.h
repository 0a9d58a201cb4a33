#pragma once

#include "controller/executors/stringexecutor.h"
#include "util/error.h"

#include <memory>

// The executor of macro text: G-code lines whose brace expressions are
// evaluated, and brace blocks of script, each evaluated in the executor's
// script engine once its last line has been read and before anything of it
// is sent. Scripts talk to the machine through the global object `$`.
// Commands queued by a script and a block's result line are sent, one after
// another, before the next source line is read.
//
// A script that fails (syntax error, undefined name, failed brace
// expression) fails the run with the error's text; nothing of it is sent.
// Always created by SharedPtrDelayedDelete::makeShared. GUI thread only.
class EvaluableExecutor : public StringExecutor
{
    Q_OBJECT
public:
    // Passes of brace-expression substitution allowed on one line; a value
    // that keeps yielding brace groups fails the run past it.
    static constexpr int MaxSubstitutionPasses = 1000;
    // Longest line substitution may build; far beyond any controller's line.
    static constexpr int MaxSubstitutedLength = 65536;

    explicit EvaluableExecutor(const controller::command::CommandContext::Ptr &parent = {});
    ~EvaluableExecutor() override;

    void setCommandsProvider(const LineProvider &provider) override;

    // The text of the script included under name; empty when there is none.
    virtual QString includeContent(const QString &name) const;

protected:
    void doAbort(bool force) override;
    bool canSendNext() const override;
    QString processLine(const QString &line) override;

private:
    class EvaluableExecutorImpl;
    friend class EvaluableExecutorImpl;
    std::unique_ptr<EvaluableExecutorImpl> m_impl;
};

namespace error {

// Failures of the scripts of a macro; the extra "text" carries the script
// engine's own description.
class ScriptCategory : public QObject, public CategoryBase<ScriptCategory>
{
    Q_OBJECT
public:
    CNC_TYPE_ID(ScriptCategory, 0x5C7E2B9A40D31F68ull)

    enum Code { EvaluationFailed = 0, SubstitutionUnbounded = 1 };

    static const ScriptCategory *instance();
    QString message(const Error &error) const override;
};

Error scriptError(int code, const QString &text);

} // namespace error
