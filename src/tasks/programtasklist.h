#pragma once

#include "tasks/programtask.h"
#include "tasks/repeattasklistattributes.h"

#include <memory>
#include <vector>

// An ordered list of tasks with the repeat settings of the whole list and the
// file it was saved to or opened from.
class ProgramTaskList : public RepeatTaskListAttributes
{
public:
    ProgramTaskList();
    ~ProgramTaskList();

    ProgramTaskList(const ProgramTaskList &) = delete;
    ProgramTaskList &operator=(const ProgramTaskList &) = delete;

    int count() const { return int(m_tasks.size()); }
    bool isEmpty() const { return m_tasks.empty(); }
    // Null for a row out of range.
    ProgramTask *task(int row) const;
    // A task for the file at that row, or at the end for -1 or any row out of
    // range. The program itself is not loaded.
    ProgramTask *createTask(const QString &gcodeFile, int row = -1);

    // Empty while the list was never saved or opened.
    QString fileName() const { return m_fileName; }
    void setFileName(const QString &fileName) { m_fileName = fileName; }

    // The programs of the list skip the tool-change words M6 and T.
    bool ignoreM6TCommand() const { return m_ignoreM6TCommand; }
    void setIgnoreM6TCommand(bool ignore) { m_ignoreM6TCommand = ignore; }

private:
    std::vector<std::unique_ptr<ProgramTask>> m_tasks;
    QString m_fileName;
    bool m_ignoreM6TCommand = false;
};
