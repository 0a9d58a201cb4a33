#pragma once

#include "tasks/atasklistrepeater.h"

#include <QObject>
#include <QPointer>
#include <QStringList>

class MainSettings;
class ProgramTaskList;
class TaskListHolder;

// The program control panel's two switches, and the one that gives every
// task list the holder makes its repeater before anyone else sees the list.
class TaskListRepeaterInfo : public QObject
{
    Q_OBJECT
public:
    // A child of the holder; attaches a repeater to its current list at once.
    TaskListRepeaterInfo(TaskListHolder *holder, MainSettings *settings);
    ~TaskListRepeaterInfo() override;

    // The holder's one info, made on first use: the repeaters of lists made
    // earlier read it, so a panel rebuilt with the view must not bring a
    // second one.
    static TaskListRepeaterInfo *of(TaskListHolder *holder, MainSettings *settings);

    MainSettings *mainSettings() const { return m_settings; }
    // Endless passes, each ended by the pause dialog.
    bool repeat() const { return m_repeat; }
    void setRepeat(bool repeat) { m_repeat = repeat; }
    // One pass only, unless grid cells remain.
    bool testMode() const { return m_testMode; }
    void setTestMode(bool on) { m_testMode = on; }

    // Nothing when the list already has a repeater.
    void attach(ProgramTaskList *list);

private:
    MainSettings *m_settings;
    bool m_repeat = false;
    bool m_testMode = false;
};

// Runs a task list more than once in one job, cyclically or once per grid
// cell with the work origin moved to the cell, without touching the tasks: a
// step before the list's tasks counts the passes and moves to the first cell,
// a step after them moves to the safe position, asks when a pause is wanted,
// moves to the next cell and runs the chain again. A child of its list.
class TaskListRepeater : public ATaskListRepeater
{
    Q_OBJECT
public:
    class Executable;
    class PreExecutable;
    class PostExecutable;

    TaskListRepeater(TaskListRepeaterInfo *info, ProgramTaskList *list);
    ~TaskListRepeater() override;

    TaskListRepeaterInfo *info() const { return m_info; }
    ProgramTaskList *taskList() const { return m_list; }

    // Another pass follows the current one; in grid mode only while a cell
    // is left for it.
    bool needsAnotherPass() const;
    // The three lines that move the work origin to the current pass's cell;
    // none when that cell does not exist.
    QStringList cellCommands() const;

private:
    // The pass has a cell in the grid's order.
    bool hasCell(int pass) const;

    QPointer<TaskListRepeaterInfo> m_info;
    ProgramTaskList *m_list;
};
