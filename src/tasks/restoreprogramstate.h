#pragma once

#include <QObject>
#include <QVariantMap>

#include <functional>

class Executable;
class TaskListHolder;

namespace controller {
class CncDataProxyProvider;
}

// The memory of an interrupted task-program run. For now the mark that a run
// continues a remembered one, and the links the main window gives it: what
// to add to a remembered record, the task lists, and the run it asks for.
class RestoreProgramState : public QObject
{
    Q_OBJECT
public:
    // Adds the window's own values (the tool in the spindle) to a record.
    using StateFiller = std::function<void(QVariantMap &record)>;

    // provider is borrowed and must outlive the object.
    explicit RestoreProgramState(
        controller::CncDataProxyProvider *provider, QObject *parent = nullptr);
    ~RestoreProgramState() override;

    void setStateFiller(StateFiller filler) { m_filler = std::move(filler); }
    const StateFiller &stateFiller() const { return m_filler; }
    void setTaskListHolder(TaskListHolder *holder) { m_holder = holder; }
    TaskListHolder *taskListHolder() const { return m_holder; }

    // The "restored" property of the executable's current run; false for a
    // null executable or a run without the mark.
    static bool isRestored(const Executable *executable);
    static void markRestored(Executable *executable);

Q_SIGNALS:
    // A remembered job is to run again.
    void execute(Executable *executable);

private:
    controller::CncDataProxyProvider *m_provider;
    StateFiller m_filler;
    TaskListHolder *m_holder = nullptr;
};
