#include "programdatareader.h"

#include "programdata.h"
#include "programline.h"

#include "util/asynctask.h"

ProgramDataReader::ProgramDataReader(const ProgramData *data, AsyncTask *task)
    : m_data(data)
    , m_task(task)
    , m_lineCount(data ? data->lineCount() : 0)
{ }

QStringView ProgramDataReader::lineAt(int i) const
{
    const ProgramLine *line = m_data->lineAt(i);
    return line ? line->view() : QStringView();
}

bool ProgramDataReader::isCancelled() const { return m_task && m_task->isCancelled(); }

void ProgramDataReader::setProgress(int value)
{
    if (m_task)
        m_task->setProgress(value);
}
