#pragma once

#include <QPointer>
#include <QString>

#include <memory>
#include <optional>

class AProgramData;
class ProgramData;
class IProgramExecutionState;
class ProgramExecutionState;

// Hands a program's lines out one by one and keeps the execution indexes
// that say how far it has come. Destroyed only as part of its program.
class ProgramProvider
{
public:
    explicit ProgramProvider(AProgramData *data = nullptr);
    ProgramProvider(const ProgramProvider &) = delete;
    ProgramProvider &operator=(const ProgramProvider &) = delete;

    // The next line exactly as stored, or nothing past the end or without
    // data; each line handed out advances the next index.
    virtual std::optional<QString> nextCommand();

    void setData(AProgramData *data);
    // Null when there is none or it is gone.
    AProgramData *data() const;
    ProgramExecutionState *executionState() const { return m_state; }
    // The indexes moved from now on are the other provider's (a task's
    // inner program moves the task's).
    void shareExecutionState(const ProgramProvider *other);

protected:
    ~ProgramProvider();

private:
    std::unique_ptr<IProgramExecutionState> m_ownState;
    ProgramExecutionState *m_state;
    QPointer<AProgramData> m_data;
    // The same object as m_data when it holds lines.
    QPointer<ProgramData> m_lines;
};
