#include "tasks/programtasklist.h"

ProgramTaskList::ProgramTaskList() = default;

ProgramTaskList::~ProgramTaskList() = default;

ProgramTask *ProgramTaskList::task(int row) const
{
    if (row < 0 || row >= count())
        return nullptr;
    return m_tasks[size_t(row)].get();
}

ProgramTask *ProgramTaskList::createTask(const QString &gcodeFile, int row)
{
    auto task = std::make_unique<ProgramTask>(gcodeFile);
    ProgramTask *created = task.get();
    if (row < 0 || row >= count())
        m_tasks.push_back(std::move(task));
    else
        m_tasks.insert(m_tasks.begin() + row, std::move(task));
    return created;
}
