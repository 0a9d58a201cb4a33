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
    // Includes within includes, and the characters of all the includes of a
    // run; past either the run fails, naming the include.
    static constexpr int MaxIncludeDepth = 16;
    static constexpr int MaxIncludedSize = 4 * 1024 * 1024;

    // A script that computes longer than this in one evaluation (waits for
    // the controller or the operator aside) is stopped and fails its run.
    static constexpr int DefaultEvaluationLimit = 10000;
    static int evaluationLimit();
    // Milliseconds, for every executor from its next evaluation on.
    static void setEvaluationLimit(int milliseconds);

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

    enum Code {
        EvaluationFailed = 0,
        SubstitutionUnbounded = 1,
        IncludesTooDeep = 2,
        IncludesTooLarge = 3,
        EvaluationTooLong = 4
    };

    static const ScriptCategory *instance();
    QString message(const Error &error) const override;
};

Error scriptError(int code, const QString &text);

} // namespace error
