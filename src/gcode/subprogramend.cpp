#include "subprogramend.h"

#include "gcodelexer.h"
#include "programdatareader.h"

#include <algorithm>

namespace subprogram {

int closingLine(const ProgramDataReader &reader, GcodeWords &words, int open, int end)
{
    for (int line = open + 1; line < end; ++line) {
        if (reader.isCancelled())
            return -1;
        words.setLine(reader.lineAt(line));
        for (const QStringView &word : words.words()) {
            if (word.size() > 1 && word[0] == QLatin1Char('M')
                && isEndCode(GcodeWords::codeOf(word)))
                return line;
        }
    }
    return end;
}

int DefinitionEnds::after(const ProgramDataReader &reader, GcodeWords &words, int open)
{
    const int noEnd = m_noEndFrom >= 0 ? m_noEndFrom : reader.lineCount();
    const int line = closingLine(reader, words, open, noEnd);
    if (line < 0)
        return -1;
    if (line < noEnd)
        return line;
    m_noEndFrom = std::min(noEnd, open + 1);
    return -1;
}

} // namespace subprogram
