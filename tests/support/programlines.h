#pragma once

// The line form of a program converted from a drawing, shared by the suites
// and the fuzz target (which links no test library).
#include <QRegularExpression>
#include <QString>
#include <QStringList>

namespace programlines {

// The first line that is none of "%", a comment closed on its own line, one
// of the commands, or words of a letter and a plain decimal number (no
// exponent, "nan" or "inf") with blanks between and after; a null string
// when there is no such line. A line end after the last line is allowed.
inline QString firstStrangeLine(const QString &program, const QStringList &commands = {})
{
    static const QRegularExpression programLine(QStringLiteral(
        R"(^(?:%|\([^()\n]*\)|[A-Z]-?\d+(?:\.\d+)?(?: +[A-Z]-?\d+(?:\.\d+)?)* *)$)"));
    QStringList lines = program.split(QLatin1Char('\n'));
    if (program.endsWith(QLatin1Char('\n')))
        lines.removeLast();
    for (const QString &line : qAsConst(lines)) {
        if (!commands.contains(line) && !programLine.match(line).hasMatch())
            return line.isNull() ? QStringLiteral("") : line;
    }
    return {};
}

} // namespace programlines
