#include "subprogramline.h"

#include "gcodelexer.h"
#include "subprogramend.h"

#include <QCoreApplication>

namespace subprogram {

namespace {

constexpr quint16 M98 = 0x6200;
constexpr quint16 G65 = 0x4100;

enum Role { Other, LineNumber, Label, Call, End, CallWord };

Role roleOf(QStringView word)
{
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

std::optional<int> calledNumber(const GcodeWords &words)
{
    bool call = false;
    double number = 0;
    for (const QStringView &word : words.words()) {
        if (word[0] == QLatin1Char('P'))
            number = GcodeLexer::wordValue(word);
        else
            call = call || roleOf(word) == Call;
    }
    if (!call)
        return std::nullopt;
    return truncated<int>(number);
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

} // namespace subprogram
