#pragma once

#include "tasks/taskattributes.h"

// One task of a task list: a G-code program with its settings.
class ProgramTask
{
public:
    explicit ProgramTask(const QString &gcodeFile);

    TaskAttributes &attributes() { return m_attributes; }
    const TaskAttributes &attributes() const { return m_attributes; }

private:
    TaskAttributes m_attributes;
};
