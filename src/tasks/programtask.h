#pragma once

#include "settings/records/taskattributes.h"

#include <QObject>

class AProgramData;
class Executable;
class TaskProgram;

// One task of a task list: its settings and the program that loads the
// task's file and runs it. The task keeps no state of its own: enabled and
// loaded are its program's. New settings reload the program only when they
// change what it is built from, and only when it is loaded.
class ProgramTask : public QObject, public TaskAttributes
{
    Q_OBJECT
public:
    explicit ProgramTask(QObject *parent = nullptr);
    ~ProgramTask() override;

    // A task with the other's parent and settings; nothing is loaded.
    static ProgramTask *clone(const ProgramTask *other);

    // A disabled task stays in its list; the list's run passes it over.
    bool isEnabled() const;
    void setEnabled(bool enabled);

    // The step the task list's run holds; a TaskProgram, so also a
    // ProgramWithData.
    Executable *program() const;
    TaskProgram *taskProgram() const { return m_program; }
    // The program's data while it exists, otherwise null.
    AProgramData *programData() const;
    bool isLoaded() const;
    void load(bool force = false);
    // False, and nothing done, when the program is not loaded.
    bool unload();

    // Announces the deletion at once; the task goes on a later turn, after
    // its program has unloaded when it was loaded.
    void deleteAfterUnload();

    // Copies every setting; a loaded program whose file-related settings
    // changed is loaded again.
    void setAttributes(const TaskAttributes &other);

Q_SIGNALS:
    // Once a turn for a burst of setting changes; at once for enabled and
    // load changes.
    void changed();
    void loaded();
    void unloaded();
    void enabledChanged();
    void aboutToDelete();

private:
    TaskProgram *m_program;
};
