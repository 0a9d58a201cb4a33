/*
 * Finds the line where a subprogram body ends. DefinitionEnds::after first asks namesProgram
 * whether the number on the opening line is just the program's own name, which has no end to look
 * for, and otherwise lets closingLine scan for an end code. Results are kept in members between
 * calls, so one DefinitionEnds object belongs to one unchanged text.
 */
#include "subprogramend.h"

#include "gcodelexer.h"
#include "programdatareader.h"
#include "subprogramline.h"

#include "util/programend.h"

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

// Whether the line just lexed ends a body or the program.
bool endsAnything(const GcodeLexer &lexed)
{
    const auto &codes = lexed.mCodes();
    return std::any_of(codes.begin(), codes.end(),
        [](quint16 code) { return isEndCode(code) || isProgramEndCode(code); });
}

// The first line that may label, call or end a subprogram and whose words,
// left lexed, satisfy found; -1 when there is none, none when the reader is
// cancelled first.
template <class Found>
std::optional<int> firstLineWhere(const ProgramDataReader &reader, GcodeLexer &lexer, Found found)
{
    for (int line = 0; line < reader.lineCount(); ++line) {
        if (reader.isCancelled())
            return std::nullopt;
        const ProgramLine text = reader.lineAt(line);
        // The text test comes first, so a line that fails it is never lexed.
        if (text.visit([](auto view) { return mayHoldSubprogramWord(view); }) && lexer.lex(text)
            && found(lexer))
            return line;
    }
    return -1;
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
    if (!m_headerLine) {
        const std::optional<int> first = firstLineWhere(reader, lexer, [](const GcodeLexer &lexed) {
            return !lexed.oNumbers().isEmpty() || callOf(lexed) || endsAnything(lexed);
        });
        if (!first)
            return false;
        // The lexer still holds the line found. If that line has no number of its own, or no line
        // was found, -1 is kept, which matches no opening line.
        m_headerLine = *first >= 0 && !lexer.oNumbers().isEmpty() ? *first : -1;
    }
    if (open != *m_headerLine)
        return false;
    if (!m_headerNamesProgram) {
        // Lexed again because an earlier search may have left other words in the lexer; the number
        // is copied out before the next search replaces them.
        lexer.lex(reader.lineAt(open));
        const int number = lexer.oNumbers()[0];
        const std::optional<int> call
            = firstLineWhere(reader, lexer, [number](const GcodeLexer &lexed) {
                  const std::optional<SubprogramCall> call = callOf(lexed);
                  return call && call->programNumber == number;
              });
        if (!call)
            return false;
        // A number that no line calls names the program; a single call makes it a subprogram.
        m_headerNamesProgram = *call < 0;
    }
    return *m_headerNamesProgram;
}

int DefinitionEnds::after(const ProgramDataReader &reader, GcodeLexer &lexer, int open)
{
    if (namesProgram(reader, lexer, open))
        return -1;
    const int noEnd = m_noEndFrom >= 0 ? m_noEndFrom : reader.lineCount();
    const int close = closingLine(reader, lexer, open, noEnd);
    // A cancelled scan gives -1 and leaves here too, so it is not remembered as a missing end.
    if (close != noEnd)
        return close;
    // No line from open + 1 on closes a body, so later scans can stop there. In 100 lines, a
    // failed scan from 40 stores 41, and one from 20 then reads only 21 to 40.
    m_noEndFrom = std::min(noEnd, open + 1);
    return -1;
}

} // namespace subprogram
