#pragma once

#include "programline.h"

class AsyncTask;
class ProgramData;

// How the parsers read a program: its lines, the cancel request and the
// progress of the task that runs them. Without a task nothing is cancelled
// or reported.
class ProgramDataReader
{
public:
    ProgramDataReader(const ProgramData *data, AsyncTask *task);

    int lineCount() const { return m_lineCount; }
    // The text of line i in [0, lineCount); a null line outside.
    ProgramLine lineAt(int i) const;
    bool isCancelled() const;
    void setProgress(int value);

private:
    const ProgramData *m_data;
    AsyncTask *m_task;
    int m_lineCount;
};
