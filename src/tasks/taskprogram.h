#pragma once

#include "gcode/programs/programwithdata.h"
#include "tasks/taskprogrambase.h"

#include <QPointer>

#include <memory>

class GCodeProgramData;
class ProgramTask;
class SubLoader;
class WorkProfile;

// The runnable program of one task: it owns the task's data, loads and
// unloads it on request, and at each start runs [loading when not loaded],
// the preparation steps, the G-code, and inside a task-list run the macros
// after the task. Only one load runs in the whole process at a time; a load
// asked for meanwhile is dropped. Loading a task of a list first unloads the
// list's loaded task. GUI thread only.
class TaskProgram : public ProgramWithData, public TaskProgramBase
{
    Q_OBJECT
public:
    // The parent is the task.
    explicit TaskProgram(ProgramTask *task);
    ~TaskProgram() override;

    bool isLoaded() const;
    // Nothing when loaded and not forced, or while any task program loads.
    void load(bool force = false);
    // Starts the unloader; false, and nothing done, when not loaded.
    bool unload();

    // The load steps of the next run; none when loaded and not forced.
    void makeLoader(bool force);
    GCodeProgramData *programData() const;
    SubLoader *subLoader() const;

    // Load runs whose context still exists, in the whole process.
    static int loadsInProgress();

Q_SIGNALS:
    void loaded();
    void unloaded();

protected:
    void createExecutors(ExecutionContext *context) override;

private:
    void makeUnloader();
    void onInnerExecutorChanged(ProgramWithData *inner);

    GCodeProgramData *m_data;
    std::unique_ptr<CompositeExecutable> m_loadChain;
    QPointer<SubLoader> m_subLoader;
    std::unique_ptr<Executable> m_unloader;
};

// The work profile of a task: the one it overrides with, otherwise the one of
// its first executive node; null when there is none.
const WorkProfile *taskWorkProfile(const ProgramTask *task);
// The same for a ProgramTask or a TaskProgram; null for any other object.
const WorkProfile *programWorkProfile(const QObject *program);
// The XY feed that applies to such a task: its own override, otherwise that
// of its profile when the profile overrides it, otherwise 0.
double programXyFeedRate(const QObject *program);
