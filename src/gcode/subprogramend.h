#pragma once

#include <QtGlobal>

#include <optional>

class GcodeLexer;
class GcodeWords;
class ProgramDataReader;

// Where the body of a subprogram ends: at the first line after its O line
// that holds M99, as post-processors write it, or M17; without one, at the
// program's end. The walk that draws a program and estimates its time and the
// executor that sends it both end bodies here, so that the path shown is the
// path sent.
namespace subprogram {

constexpr quint16 M17 = 0x1100;
constexpr quint16 M99 = 0x6300;

// The code of an M word (gcodeword::mCodeOf) that ends a body.
constexpr bool isEndCode(quint16 mCode) { return mCode == M17 || mCode == M99; }

// The line that closes the body opened on line open: the first line after it
// and before end that holds an end code, else end (pass the line count, or a
// line from which on no end code stands). -1 when the reader is cancelled
// first.
int closingLine(const ProgramDataReader &reader, GcodeWords &words, int open, int end);

// The lines that close the bodies defined on O lines met in program order,
// as the walk and the executor step over definitions. An O line whose number
// the program calls defines that subprogram wherever it stands. The first O
// line of the program, when no line before it calls or ends anything, names
// the program if no call names it: "O1000 (MAIN)" heading a post-processor's
// file, also after a units or plane line or a '%'. Its lines run where they
// stand, whatever ends them. Any other O line defines a subprogram that is
// never called. A scan that found no end tells where none stands, so that a
// program of many labels is read once, not once per label.
class DefinitionEnds
{
public:
    // The line that closes the body opened on line open; -1 when none
    // follows, the O line names the program, or the reader is cancelled
    // first.
    int after(const ProgramDataReader &reader, GcodeLexer &lexer, int open);

private:
    // Whether the O line on line open names the program; false when the
    // reader is cancelled first.
    bool namesProgram(const ProgramDataReader &reader, GcodeLexer &lexer, int open);

    // No end code stands from this line on; -1 until a scan found none.
    int m_noEndFrom = -1;
    // The first O line when no call or end stands before it, else -1; none
    // until a scan found out.
    std::optional<int> m_headerLine;
    // Whether the O line there names the program, once a scan found out.
    std::optional<bool> m_headerNamesProgram;
};

} // namespace subprogram
