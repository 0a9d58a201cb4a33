#pragma once

#include <QRegularExpression>
#include <QString>

namespace controller {

// Whether a line starts a homing cycle ("$H", or one axis's "$HX").
inline bool isHomingLine(const QString &line) { return line.startsWith(QLatin1String("$H")); }

// Whether a line may move the machine or switch its tool: any G-code line, a
// jog or a homing cycle. The station's other "$" lines ask or set something,
// and "[CTRL+X]" stands for the reset byte, which stops rather than moves.
inline bool mayAct(const QString &line)
{
    if (line.startsWith(QLatin1String("$J=")) || isHomingLine(line))
        return true;
    return !line.startsWith(QLatin1Char('$')) && !line.startsWith(QLatin1Char('['));
}

// Whether a line may move the machine: a jog, a homing cycle, or G-code with
// an axis or arc word (X Y Z A B C, I J K R) or a move to a stored position
// or a probe (G28, G30, G38). Modes, a feed, the spindle or the coolant
// alone move nothing. Comments are read as words too: a stray number in one
// counts as a move, never the other way round.
inline bool mayMove(const QString &line)
{
    if (line.startsWith(QLatin1String("$J=")) || isHomingLine(line))
        return true;
    if (!mayAct(line))
        return false;
    const auto isNumberStart = [](QChar c) {
        return c.isDigit() || c == QLatin1Char('-') || c == QLatin1Char('+')
            || c == QLatin1Char('.');
    };
    const int size = line.size();
    for (int i = 0; i < size; ++i) {
        const QChar letter = line.at(i).toUpper();
        int next = i + 1;
        while (next < size && line.at(next) == QLatin1Char(' '))
            ++next;
        if (next >= size || !isNumberStart(line.at(next)))
            continue;
        if (QStringLiteral("XYZABCIJKR").contains(letter))
            return true;
        if (letter == QLatin1Char('G')) {
            while (next < size && line.at(next) == QLatin1Char('0'))
                ++next;
            const QStringRef code = line.midRef(next, 2);
            if ((code == QLatin1String("28") || code == QLatin1String("30")
                    || code == QLatin1String("38"))
                && (next + 2 >= size || !line.at(next + 2).isDigit()))
                return true;
        }
    }
    return false;
}

// Whether a line only sets the units or the distance mode ("G90G21", "G21
// G90"): it moves nothing and switches no tool.
inline bool setsModesOnly(const QString &line)
{
    static const QRegularExpression modes(QStringLiteral("^(\\s*G(20|21|90|91)(?![0-9.]))+\\s*$"),
        QRegularExpression::CaseInsensitiveOption);
    return modes.match(line).hasMatch();
}

} // namespace controller
