#pragma once

#include "stringexecutor.h"
#include "util/error.h"

#include <QWeakPointer>

// A string executor in which binders may replace a line by a nested executor
// (a subprogram call, a line bound to a macro). The nested executor runs in
// the same execution context while this one waits; its commands are
// announced as this one's, its first error stops this one, and its program
// end ends this one too. Comments are never sent.
class BindableExecutor : public StringExecutor
{
    Q_OBJECT
public:
    // Decides which lines are replaced and by what. Not a QObject; the
    // application's binders derive from QObject first and from this second.
    class Binder
    {
    public:
        explicit Binder(BindableExecutor *executor);
        virtual ~Binder();

        Binder(const Binder &) = delete;
        Binder &operator=(const Binder &) = delete;

        // A new executor, not started, to run in place of the line; null
        // when this binder does not take the line.
        virtual ProgramExecutor::SPtr bindExecutor(const QString &line) = 0;
        virtual void setContext(ControllerExecutionContext *context);

        // The parent context of the executors a binder makes, so that the
        // outer executor is not empty while a nested one lives.
        controller::command::CommandContext::Ptr executor() const;
        void setError(const error::Error &error);

    private:
        BindableExecutor *m_executor;
    };

    explicit BindableExecutor(const controller::command::CommandContext::Ptr &parent = {});
    ~BindableExecutor() override;

    ProgramExecutor::SPtr boundExecutor() const { return m_boundExecutor.toStrongRef(); }

Q_SIGNALS:
    // After the nested executor has been started.
    void cmdReplaced(const ProgramExecutor::SPtr &executor);

protected:
    // Asked in order; the executor owns it. Subclasses add theirs in their
    // constructor.
    void addBinder(Binder *binder);

    void setContext(ControllerExecutionContext *context) override;
    void doAbort(bool force) override;
    bool canSendNext() const override;
    QString processLine(const QString &line) override;

private:
    void onBoundExecutorDone(const ProgramExecutor *bound, bool programEndSeen);

    std::vector<std::unique_ptr<Binder>> m_binders;
    QWeakPointer<ProgramExecutor> m_boundExecutor;
    // Until the nested executor has reported its end: its program end must
    // be known before another line is fed.
    bool m_waitingForBound = false;
    // The one waited for: an earlier one's end or going, which may come
    // later, must not end the wait.
    const ProgramExecutor *m_waitedFor = nullptr;
};

namespace error {

// Errors of the checks of program calls.
class CommandCheckCategory : public QObject, public CategoryBase<CommandCheckCategory>
{
    Q_OBJECT
public:
    CNC_TYPE_ID(CommandCheckCategory, 0x9FA84647EF99FBE9ull)

    enum Code { BadRepeatCount = 0 };

    static const CommandCheckCategory *instance();
    QString message(const Error &error) const override;
};

Error commandCheckError(int code);

} // namespace error
