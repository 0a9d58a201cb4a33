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

// Whether a line only sets the units or the distance mode ("G90G21", "G21
// G90"): it moves nothing and switches no tool.
inline bool setsModesOnly(const QString &line)
{
    static const QRegularExpression modes(QStringLiteral("^(\\s*G(20|21|90|91)(?![0-9.]))+\\s*$"),
        QRegularExpression::CaseInsensitiveOption);
    return modes.match(line).hasMatch();
}

} // namespace controller
