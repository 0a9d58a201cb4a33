/*
 * Sorts the words of a program line into roles and judges from them which words may share a line
 * with a subprogram's O word, call or end. strayWord works on a line already split into words,
 * callOf on the codes the lexer has collected, and both test against the same M98 and G65
 * constants. The remaining functions build the translated messages.
 */
#include "subprogramline.h"

#include "gcodelexer.h"
#include "subprogramend.h"

#include <QCoreApplication>

#include <algorithm>

namespace subprogram {

namespace {

// The number sits in the high byte: 98 is 0x62, hence 0x6200, and 65 is 0x41, hence 0x4100.
constexpr quint16 M98 = 0x6200;
constexpr quint16 G65 = 0x4100;

enum Role { Other, LineNumber, Label, Call, End, CallWord };

Role roleOf(QStringView word)
{
    // Reads the first character, so the word must not be empty; only capitals are matched.
    switch (word[0].unicode()) {
    case 'N':
        return LineNumber;
    case 'O':
        return Label;
    case 'P':
    case 'L':
        return CallWord;
    case 'M': {
        const quint16 code = gcodeword::mCodeOf(word);
        if (code == M98)
            return Call;
        return isEndCode(code) ? End : Other;
    }
    case 'G':
        return GcodeWords::codeOf(word) == G65 ? Call : Other;
    default:
        return Other;
    }
}

} // namespace

QStringView strayWord(const GcodeWords &words)
{
    const sequential_storage<QStringView> &all = words.words();
    // Most lines are none of these: one pass finds the line's own kind.
    Role kind = Other;
    for (const QStringView &word : all) {
        const Role role = roleOf(word);
        if (role == Label || role == Call || role == End) {
            kind = role;
            break;
        }
    }
    if (kind == Other)
        return {};
    bool kindSeen = false;
    // "N10 M98 P5 L2" passes: M98 is the one call, the others are skipped. "O100 P5" returns P5,
    // since P is skipped only beside a call, and "M98 M99" returns M99.
    for (const QStringView &word : all) {
        const Role role = roleOf(word);
        if (role == LineNumber || (role == CallWord && kind == Call))
            continue;
        if (role == kind && !kindSeen) {
            kindSeen = true;
            continue;
        }
        return word;
    }
    return {};
}

std::optional<SubprogramCall> callOf(const GcodeLexer &lexed)
{
    const auto &mCodes = lexed.mCodes();
    const auto &gCodes = lexed.gCodes();
    int kind;
    // M98 is looked for first, so a line holding both codes counts as an M98 call.
    if (std::find(mCodes.begin(), mCodes.end(), M98) != mCodes.end())
        kind = SubprogramCall::M98;
    else if (std::find(gCodes.begin(), gCodes.end(), G65) != gCodes.end())
        kind = SubprogramCall::G65;
    else
        return std::nullopt;
    const double *pl = lexed.plWords();
    return SubprogramCall { kind, truncated<int>(pl[0]), truncated<int>(pl[1]) };
}

QString strayWordError(int line, QStringView word)
{
    return QCoreApplication::translate("subprogram",
        "Line %1: \"%2\" shares the line of a subprogram's O word, call or end, which is "
        "never sent; put it on a line of its own")
        .arg(line)
        .arg(word);
}

QString unknownCallError(int number)
{
    return QCoreApplication::translate("subprogram", "No subprogram O%1 in the program")
        .arg(number);
}

QString badRepeatCountError()
{
    return QCoreApplication::translate("subprogram", "Bad subroutine repeat count");
}

} // namespace subprogram
