#pragma once

#include "controller/unlockrestore.h"
#include "programexecutor.h"

#include <QStringList>

#include <functional>
#include <optional>
#include <vector>

class QRegularExpression;

namespace controller {
class CmdTransformer;
}

// The executor of text lines, taken one by one from a provider only when the
// queue can take the next command, so a program of any length is never
// turned into commands ahead of the queue. Blank lines and lines that match
// a skip pattern are not sent; the others pass the transformers in order,
// and a line a transformer refuses stops the run with the refusal.
// The first alarm the controller reports stops the run: nothing more is
// sent, and the distance mode and units it started with are put back once
// the operator unlocks.
class StringExecutor : public ProgramExecutor
{
    Q_OBJECT
public:
    // The next raw line, or no value when the lines are exhausted.
    using LineProvider = std::function<std::optional<QString>()>;

    explicit StringExecutor(const controller::command::CommandContext::Ptr &parent = {});
    ~StringExecutor() override;

    void feedFromList(const QStringList &lines);
    // Lines split at every "\n".
    void feedFromText(const QString &text);
    virtual void setCommandsProvider(const LineProvider &provider);

    std::optional<QString> nextLine();
    // Matched on the upper-cased line without its comments.
    bool isSkipped(const QString &line) const;
    QString prepareLine(const QString &line);

    void addSkipPattern(const QString &pattern);
    // The executor owns the transformer from now on.
    void addTransformer(controller::CmdTransformer *transformer);
    // Deletes the transformers the predicate picks; the others keep their order.
    void removeTransformers(const std::function<bool(controller::CmdTransformer *)> &predicate);
    void clearSkipPatterns();

protected:
    controller::command::TCommand nextCommand() override;
    void setContext(ControllerExecutionContext *context) override;
    // The last step before a line is sent; an empty result drops the line.
    virtual QString processLine(const QString &line);

private:
    void onResponseError(const error::Error &error);

    LineProvider m_lineProvider;
    controller::UnlockRestore::ModalState m_modalAtStart;
    std::vector<std::unique_ptr<QRegularExpression>> m_skipPatterns;
    std::vector<std::unique_ptr<controller::CmdTransformer>> m_transformers;
};
