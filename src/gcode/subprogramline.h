#pragma once

#include <QString>
#include <QStringView>

#include <optional>

class GcodeWords;

// What a line that labels, calls or ends a subprogram may hold. The executor
// never sends such a line: a call is replaced by the body's lines, an O line
// and the line that closes a body are stepped over. Any other word on it
// would be drawn and counted but never reach the controller, so a program
// with one is refused at load and the walk stops there.
namespace subprogram {

// The first word that may not stand on the line split into words: a second
// O word, call or end, or any word but a line number, and P and L of a call.
// Empty when the line may stand as it is.
QStringView strayWord(const GcodeWords &words);

// The number of the subprogram that a call on the line split into words
// names, as the walk reads it (the last P word, truncated); none when the
// line calls nothing.
std::optional<int> calledNumber(const GcodeWords &words);

// Why a program with that word on line (1-based) is refused.
QString strayWordError(int line, QStringView word);

// Why a call of a subprogram that the program does not define can't run.
QString unknownCallError(int number);

} // namespace subprogram
