#pragma once

#include <QChar>
#include <QString>
#include <QStringView>

#include <optional>

class GcodeLexer;
class GcodeWords;

// A call of a subprogram: M98 or G65, the P number and the L repeat count.
struct SubprogramCall
{
    enum Kind { M98 = 0, G65 = 1 };
    int kind;
    int programNumber;
    int repeatCount;
};

// What a line that labels, calls or ends a subprogram may hold. The executor
// never sends such a line: a call is replaced by the body's lines, an O line
// and the line that closes a body are stepped over. Any other word on it
// would be drawn and counted but never reach the controller, so a program
// with one is refused at load and the walk stops there.
namespace subprogram {

// Whether the text may hold a word that labels, calls or ends a subprogram:
// an O or an M, or a 6 followed by a 5 (G65) with only blanks or comments
// between, as the controller drops them. Most lines hold none of these and
// need not be split into words.
template <class Text> bool mayHoldSubprogramWord(Text text)
{
    bool afterSix = false;
    bool inComment = false;
    for (const auto c : text) {
        const char16_t unicode = QChar(c).unicode();
        if (inComment) {
            inComment = unicode != u')';
            continue;
        }
        if (unicode == u'(') {
            inComment = true;
            continue;
        }
        const char16_t letter = unicode | 0x20;
        if (letter == u'o' || letter == u'm' || (afterSix && unicode == u'5'))
            return true;
        if (unicode > u' ')
            afterSix = unicode == u'6';
    }
    return false;
}

// The first word that may not stand on the line split into words: a second
// O word, call or end, or any word but a line number, and P and L of a call.
// Empty when the line may stand as it is.
QStringView strayWord(const GcodeWords &words);

// The call that the line just lexed makes, read from its words as the
// controller reads them (blanks dropped, "M 98 P 5" is M98 P5): the last P
// word's number and the last L word's count, both truncated, L 1 when none
// is given. None when the line calls nothing. The walk that draws a
// program, the executor that sends it and the naming of its O lines all
// read calls here.
std::optional<SubprogramCall> callOf(const GcodeLexer &lexed);

// Why a program with that word on line (1-based) is refused.
QString strayWordError(int line, QStringView word);

// Why a call of a subprogram that the program does not define can't run.
QString unknownCallError(int number);

// Why a call with a negative repeat count can't run.
QString badRepeatCountError();

} // namespace subprogram
