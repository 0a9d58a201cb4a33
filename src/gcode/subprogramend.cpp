#include "subprogramend.h"

#include "gcodelexer.h"
#include "programdatareader.h"
#include "subprogramline.h"

#include <algorithm>

namespace subprogram {

namespace {

bool endsBody(const GcodeWords &words)
{
    for (const QStringView &word : words.words()) {
        if (word[0] == QLatin1Char('M') && isEndCode(gcodeword::mCodeOf(word)))
            return true;
    }
    return false;
}

} // namespace

int closingLine(const ProgramDataReader &reader, GcodeWords &words, int open, int end)
{
    for (int line = open + 1; line < end; ++line) {
        if (reader.isCancelled())
            return -1;
        words.setLine(reader.lineAt(line));
        if (endsBody(words))
            return line;
    }
    return end;
}

bool DefinitionEnds::namesProgram(const ProgramDataReader &reader, GcodeLexer &lexer, int open)
{
    if (m_leadingLine < 0) {
        int line = 0;
        for (; line < open; ++line) {
            if (reader.isCancelled())
                return false;
            lexer.setLine(reader.lineAt(line));
            if (!lexer.isEmpty())
                break;
        }
        m_leadingLine = line;
    }
    if (open != m_leadingLine)
        return false;
    if (m_leadingNamesProgram)
        return *m_leadingNamesProgram;
    lexer.lex(reader.lineAt(open));
    const int number = lexer.oNumbers()[0];
    for (int line = 0; line < reader.lineCount(); ++line) {
        if (reader.isCancelled())
            return false;
        if (!lexer.lex(reader.lineAt(line)))
            continue;
        const std::optional<SubprogramCall> call = callOf(lexer);
        if (call && call->programNumber == number) {
            m_leadingNamesProgram = false;
            return false;
        }
    }
    m_leadingNamesProgram = true;
    return true;
}

int DefinitionEnds::after(const ProgramDataReader &reader, GcodeLexer &lexer, int open)
{
    if (namesProgram(reader, lexer, open))
        return -1;
    const int noEnd = m_noEndFrom >= 0 ? m_noEndFrom : reader.lineCount();
    const int close = closingLine(reader, lexer, open, noEnd);
    if (close != noEnd)
        return close;
    m_noEndFrom = std::min(noEnd, open + 1);
    return -1;
}

} // namespace subprogram
