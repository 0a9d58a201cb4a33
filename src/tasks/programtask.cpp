#include "tasks/programtask.h"

ProgramTask::ProgramTask(const QString &gcodeFile) { m_attributes.setGcodeFile(gcodeFile); }
