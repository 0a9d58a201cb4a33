/*
 * Passes line reads to the program data and progress to the task, with the line count fixed at
 * construction.
 */
#include "programdatareader.h"

#include "programdata.h"

#include "util/asynctask.h"

ProgramDataReader::ProgramDataReader(const ProgramData *data, AsyncTask *task)
    : m_data(data)
    , m_task(task)
    , m_lineCount(data ? data->lineCount() : 0)
{ }

ProgramLine ProgramDataReader::lineAt(int i) const
{
    // With null data the count is 0, so loops bounded by it never get here.
    const ProgramLine *line = m_data->lineAt(i);
    return line ? *line : ProgramLine();
}

bool ProgramDataReader::isCancelled() const { return m_task && m_task->isCancelled(); }

void ProgramDataReader::setProgress(int value)
{
    if (m_task)
        m_task->setProgress(value);
}
