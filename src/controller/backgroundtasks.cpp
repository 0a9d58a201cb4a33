/*
 * Turns the background-task settings into repeating macro runs. rebuild() takes a snapshot of the
 * settings and creates a task for each usable entry; a task posts its first run, and the
 * executable's success signal schedules the next one. A changed list goes through reload(), which
 * deletes the old tasks before it builds new ones.
 */
#include "backgroundtasks.h"

#include "controller.h"

#include <QDebug>

#include <exception>

namespace controller {

BackgroundTasks::BackgroundTasks(Controller *controller, QObject *parent)
    : QObject(parent)
    , Postable(this)
    , m_controller(controller)
{
    // After the application has registered its creators.
    post([this] { rebuild(); });
}

BackgroundTasks::~BackgroundTasks() { stopAll(); }

void BackgroundTasks::rebuild()
{
    storeAttributeValue(m_settings, m_controller->backgroundTasks());
    for (const BackgroundTaskAttributes &settings : qAsConst(m_settings)) {
        if (!settings.enabled.value() || settings.frequency.value() <= 0
            || settings.uuid.value().isEmpty())
            continue;
        Executable *executable = nullptr;
        try {
            // A throw or a null result drops this one entry, and the loop goes on with the rest.
            executable = m_executableFactory.create<Executable>(settings.uuid.value());
        } catch (const std::exception &e) {
            // Rebuilds run from the event loop: nothing may escape them.
            qCritical() << "[ctrl]"
                        << "Background task" << settings.uuid.value() << "not created:" << e.what();
        }
        if (executable)
            m_tasks.append(new BackgroundTask(settings, executable, this));
    }
    // Each reload comes through here again. Without the unique connection every pass would add
    // another one, and a single change would reload several times.
    connect(m_controller, &Controller::backgroundTasksChanged, this, &BackgroundTasks::reload,
        Qt::UniqueConnection);
}

void BackgroundTasks::reload()
{
    stopAll();
    rebuild();
}

void BackgroundTasks::stopAll()
{
    qDeleteAll(m_tasks);
    m_tasks.clear();
    m_settings.clear();
}

BackgroundTask::BackgroundTask(
    const BackgroundTaskAttributes &attributes, Executable *executable, BackgroundTasks *parent)
    : QObject(parent)
    , Postable(this)
    , BackgroundTaskAttributes(attributes)
    , m_tasks(parent)
    , m_executable(executable)
{
    // Connected before the first run is posted, so no completion is missed.
    connect(m_executable->signals(), &ExecutableSignals::doneSuccessfully, this,
        &BackgroundTask::scheduleNext);
    post([this] { run(); });
}

BackgroundTask::~BackgroundTask()
{
    m_executable->abort(true);
    m_executable.reset();
}

void BackgroundTask::run()
{
    try {
        m_executable->start(m_tasks->contextFactory().create<ExecutionContext>());
    } catch (const std::exception &e) {
        qCritical() << "[ctrl]"
                    << "Background task" << uuid.value() << "not started:" << e.what();
    }
}

std::optional<qint64> BackgroundTask::nextRunDelayMs(int frequency, qint64 runMs)
{
    if (frequency <= 0)
        return std::nullopt;
    // Integer milliseconds: frequency 3 gives 333, so a run of 100 ms waits 233 and one of 400 ms
    // waits 0.
    return qMax<qint64>(0, 1000 / frequency - runMs);
}

void BackgroundTask::scheduleNext()
{
    const std::optional<qint64> delay
        = nextRunDelayMs(frequency.value(), m_executable->elapsedMs());
    if (!delay)
        return;
    // Even without a delay the run is posted, which lets the event loop turn and keeps runs from
    // nesting inside the done signal.
    if (*delay == 0)
        post([this] { run(); });
    else
        postDelayed(int(qMin<qint64>(*delay, 1000)), [this] { run(); });
}

} // namespace controller
