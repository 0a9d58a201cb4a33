#pragma once

#include "gcodetext.h"

#include <QChar>
#include <QLatin1String>
#include <QStringView>

// The words of a G-code line as the controller reads them: a letter and the
// number after it. Comments are skipped as the sender strips them, blanks
// are dropped wherever they stand ("M 3 0" is M30), and a letter, a minus or
// any other character ends a number. The lexer that draws a program and the
// reader of its end split lines here alike, so that what is drawn is what
// the controller runs.
namespace gcodeword {

// The code of an M word the controller does not run as a whole number.
constexpr quint16 NoCode = 0xFFFF;

namespace detail {

enum CharClass : quint8 { Other, Blank, Digit, Letter, Minus, Dot, Open, Close, Semicolon };

struct CharTable
{
    quint8 classes[128] = {};
    constexpr CharTable()
    {
        for (int c = 0; c <= ' '; ++c)
            classes[c] = Blank;
        for (int c = '0'; c <= '9'; ++c)
            classes[c] = Digit;
        for (int c = 'A'; c <= 'Z'; ++c)
            classes[c] = Letter;
        for (int c = 'a'; c <= 'z'; ++c)
            classes[c] = Letter;
        classes[int('-')] = Minus;
        classes[int('.')] = Dot;
        classes[int('(')] = Open;
        classes[int(')')] = Close;
        classes[int(';')] = Semicolon;
    }
};

inline constexpr CharTable charTable;

// A character of either width of text.
inline QChar charOf(QChar c) { return c; }
inline QChar charOf(char c) { return QChar(static_cast<unsigned char>(c)); }

inline CharClass classOf(QChar c)
{
    const char16_t u = c.unicode();
    if (u < 128)
        return CharClass(charTable.classes[u]);
    if (c.isDigit())
        return Digit;
    if (c.isLetter())
        return Letter;
    return Other;
}

// What a character outside comments does to the word being split, by whether
// the word has reached its number and by the character's class: bit 0
// appends it, bit 1 finishes the word first, the bits above give the next
// state. A ')' outside a comment is any other character.
enum SplitState { OutsideNumber = 0, InNumber = 1 };
enum SplitAction : quint8 { AppendChar = 1, FinishWord = 2 };
constexpr quint8 Next(int state) { return quint8(state << 2); }
inline constexpr quint8 splitActions[2][Semicolon + 1] = {
    // Other, Blank, Digit, Letter, Minus, Dot, Open, Close, Semicolon
    { Next(OutsideNumber), Next(OutsideNumber), AppendChar | Next(InNumber),
        AppendChar | Next(OutsideNumber), AppendChar | Next(InNumber), AppendChar | Next(InNumber),
        0, Next(OutsideNumber), 0 },
    { FinishWord | Next(OutsideNumber), Next(InNumber), AppendChar | Next(InNumber),
        FinishWord | AppendChar | Next(OutsideNumber), FinishWord | Next(OutsideNumber),
        AppendChar | Next(InNumber), 0, FinishWord | Next(OutsideNumber), 0 },
};

inline void upperCaseLetter(QChar *word)
{
    const char16_t first = word->unicode();
    if (first >= 'a' && first <= 'z')
        *word = QChar(char16_t(first - ('a' - 'A')));
    else if (first >= 128)
        *word = word->toUpper();
}

} // namespace detail

// Writes the words of text to out, which has room for text.size()
// characters, each with its letter in upper case, and calls
// addWord(QChar *word, int length) for each in order. Returns the
// characters written.
template <class View, class AddWord> int split(View text, QChar *out, AddWord &&addWord)
{
    using namespace detail;
    QChar *const base = out;
    QChar *word = out;
    const auto finishWord = [&] {
        if (out != word) {
            upperCaseLetter(word);
            addWord(word, int(out - word));
            word = out;
        }
    };
    int state = OutsideNumber;
    const auto *const begin = text.data();
    const auto *const end = begin + text.size();
    for (const auto *c = begin; c != end; ++c) {
        const CharClass kind = classOf(charOf(*c));
        if (kind == Semicolon)
            break;
        if (kind == Open) {
            // A '(' that opens no comment stays in the line sent, and the
            // controller takes the rest of the line for a comment.
            const GcodeComment comment = findParenthesisedComment(text, c - begin);
            if (comment.start != c - begin)
                break;
            c = begin + comment.end - 1;
            continue;
        }
        const quint8 action = splitActions[state][kind];
        if (action & FinishWord)
            finishWord();
        if (action & AppendChar)
            *out++ = charOf(*c);
        state = action >> 2;
    }
    finishWord();
    return int(out - base);
}

// The 16-bit form of a G or M word: the integer part shifted left by 8, the
// first decimal digit in the low byte (G38.2 is 0x2602).
quint16 codeOf(QStringView word);

// The code the controller runs for an M word (its number in the form above)
// when it reads a whole number up to 255: leading zeros and a fraction below
// a hundredth are taken ("M02", "M2.0"). NoCode for any other number
// ("M2.5", "M258"), which it refuses.
quint16 mCodeOf(QStringView word);

} // namespace gcodeword
