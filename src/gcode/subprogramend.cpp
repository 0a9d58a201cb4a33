#include "subprogramend.h"

#include "gcodelexer.h"
#include "programdatareader.h"

#include "util/programend.h"

#include <algorithm>

namespace subprogram {

namespace {

enum class LineEnd { None, Body, Program };

LineEnd endOf(const GcodeWords &words)
{
    for (const QStringView &word : words.words()) {
        if (word.size() < 2 || word[0] != QLatin1Char('M'))
            continue;
        const quint16 code = gcodeword::mCodeOf(word);
        if (isEndCode(code))
            return LineEnd::Body;
        if (isProgramEndCode(code))
            return LineEnd::Program;
    }
    return LineEnd::None;
}

} // namespace

int closingLine(const ProgramDataReader &reader, GcodeWords &words, int open, int end)
{
    for (int line = open + 1; line < end; ++line) {
        if (reader.isCancelled())
            return -1;
        words.setLine(reader.lineAt(line));
        if (endOf(words) == LineEnd::Body)
            return line;
    }
    return end;
}

int DefinitionEnds::after(const ProgramDataReader &reader, GcodeWords &words, int open)
{
    if (m_namesFrom <= open && open < m_programEnd)
        return -1;
    const int noEnd = m_noEndFrom >= 0 ? m_noEndFrom : reader.lineCount();
    for (int line = open + 1; line < noEnd; ++line) {
        if (reader.isCancelled())
            return -1;
        words.setLine(reader.lineAt(line));
        switch (endOf(words)) {
        case LineEnd::Body:
            return line;
        case LineEnd::Program:
            m_namesFrom = open;
            m_programEnd = line;
            return -1;
        case LineEnd::None:
            break;
        }
    }
    m_noEndFrom = std::min(noEnd, open + 1);
    return -1;
}

} // namespace subprogram
