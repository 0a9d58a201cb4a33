#pragma once

#include "backgroundtaskattributes.h"
#include "util/executable.h"
#include "util/genericfactory.h"
#include "util/postable.h"

#include <QList>
#include <QObject>

#include <memory>
#include <optional>

namespace controller {

class BackgroundTask;
class Controller;

// The controller's background-task settings as running tasks, built anew
// whenever the list changes. The application registers in the two factories
// how a macro uuid becomes a step (under Executable; null when there is no
// such macro) and the context a run gets (under ExecutionContext).
class BackgroundTasks : public QObject, public Postable
{
    Q_OBJECT
public:
    BackgroundTasks(Controller *controller, QObject *parent);
    ~BackgroundTasks() override;

    GenericFactory<Executable> &executableFactory() { return m_executableFactory; }
    GenericFactory<ExecutionContext> &contextFactory() { return m_contextFactory; }

    // A task for every enabled set with a frequency and a macro that exists.
    void rebuild();
    void reload();
    // Aborts and deletes every task.
    void stopAll();

    const QList<BackgroundTask *> &tasks() const { return m_tasks; }

private:
    Controller *m_controller;
    BackgroundTaskList m_settings;
    QList<BackgroundTask *> m_tasks;
    GenericFactory<Executable> m_executableFactory;
    GenericFactory<ExecutionContext> m_contextFactory;
};

// One macro run again and again: the next run starts a period after the
// start of the last one, or at once when the run took longer. A run that
// fails ends the repetition until the list is rebuilt.
class BackgroundTask : public QObject, public Postable, public BackgroundTaskAttributes
{
    Q_OBJECT
public:
    // Takes ownership of the executable.
    BackgroundTask(const BackgroundTaskAttributes &attributes, Executable *executable,
        BackgroundTasks *parent);
    ~BackgroundTask() override;

    void run();
    Executable *executable() const { return m_executable.get(); }

    // 1000 / frequency ms less the time of the run, at least 0; none when the
    // frequency gives no period.
    static std::optional<qint64> nextRunDelayMs(int frequency, qint64 runMs);

private:
    void scheduleNext();

    BackgroundTasks *m_tasks;
    std::unique_ptr<Executable> m_executable;
};

} // namespace controller
