/*
 * Ties a task's settings to the program that is built from them. State queries and load requests
 * go straight to the program, whose signals come back out as the task's own. A change of settings
 * is compared first and reloads the program only if needed.
 */
#include "tasks/programtask.h"

#include "gcode/gcodeprogramdata.h"
#include "tasks/taskprogram.h"

ProgramTask::ProgramTask(QObject *parent)
    : QObject(parent)
    , m_program(new TaskProgram(this))
{
    connect(m_program, &TaskProgram::loaded, this, &ProgramTask::loaded);
    connect(m_program, &TaskProgram::unloaded, this, &ProgramTask::unloaded);
    connect(m_program->signals(), &ExecutableSignals::enabledChanged, this,
        &ProgramTask::enabledChanged);
    connect(m_program->signals(), &ExecutableSignals::enabledChanged, this, &ProgramTask::changed);
    connect(this, &ProgramTask::loaded, this, &ProgramTask::changed);
    connect(this, &ProgramTask::unloaded, this, &ProgramTask::changed);
    connect(events(), &AttrEvents::changed, this, &ProgramTask::changed);
}

ProgramTask::~ProgramTask()
{
    // The program and its steps read the settings, which go before the
    // QObject part would delete its children.
    delete m_program;
}

ProgramTask *ProgramTask::clone(const ProgramTask *other)
{
    auto *task = new ProgramTask(other->parent());
    task->setAttributes(*other);
    return task;
}

bool ProgramTask::isEnabled() const { return m_program->isEnabled(); }

void ProgramTask::setEnabled(bool enabled) { m_program->setEnabled(enabled); }

Executable *ProgramTask::program() const { return m_program; }

AProgramData *ProgramTask::programData() const { return m_program->data(); }

bool ProgramTask::isLoaded() const { return m_program->isLoaded(); }

void ProgramTask::load(bool force) { m_program->load(force); }

bool ProgramTask::unload() { return m_program->unload(); }

void ProgramTask::deleteAfterUnload()
{
    // Sent while the task is still whole, so that a list can drop its row and its connections
    // before the unload starts.
    Q_EMIT aboutToDelete();
    if (!isLoaded()) {
        deleteLater();
        return;
    }
    // A former parent that goes now must not take the task with it while it
    // unloads.
    setParent(nullptr);
    // Connected before the unload is asked for, since the signal may come from within that call.
    connect(this, &ProgramTask::unloaded, this, &QObject::deleteLater);
    unload();
}

void ProgramTask::setAttributes(const TaskAttributes &other)
{
    // Must be asked before the assignment, after which the old settings are gone and no difference
    // could be found.
    const bool reload = programDiffers(other);
    assign(other);
    if (reload && isLoaded())
        load(true);
}
