/*
 * Hands out a data object's lines in order, with the next index of an execution state as its
 * cursor. After shareExecutionState two providers move the same cursor.
 */
#include "programprovider.h"

#include "gcode/programdata.h"
#include "gcode/programline.h"
#include "programexecutionstate.h"

ProgramProvider::ProgramProvider(AProgramData *data)
{
    auto state = std::make_unique<ProgramExecutionState>();
    m_state = state.get();
    m_ownState = std::move(state);
    setData(data);
}

ProgramProvider::~ProgramProvider()
{
    m_data.clear();
    m_lines.clear();
}

std::optional<QString> ProgramProvider::nextCommand()
{
    const ProgramData *lines = m_lines.data();
    if (!lines)
        return std::nullopt;
    const int next = m_state->nextCommandIndex();
    // The index stays put at the end: with 3 lines, index 3 yields nothing however often it is
    // asked.
    if (next < 0 || next >= lines->lineCount())
        return std::nullopt;
    const ProgramLine *line = lines->lineAt(next);
    if (!line)
        return std::nullopt;
    m_state->advanceNextCommandIndex();
    return line->toString();
}

AProgramData *ProgramProvider::data() const { return m_data.data(); }

void ProgramProvider::setData(AProgramData *data)
{
    m_data = data;
    // Null for data of another type, and nextCommand then yields nothing.
    m_lines = qobject_cast<ProgramData *>(data);
}

void ProgramProvider::shareExecutionState(const ProgramProvider *other)
{
    // Borrowed, not owned: the other provider must outlive this use of its state.
    if (other)
        m_state = other->m_state;
}
