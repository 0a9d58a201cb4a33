#include "subprogramend.h"

#include "gcodelexer.h"
#include "programdatareader.h"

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

} // namespace subprogram
