#pragma once

// The moves a controller makes of the lines it was sent, read apart from the
// station's own walk of a program, so that a test of that walk can compare.
#include <QByteArray>
#include <QList>
#include <QPair>
#include <QRegularExpression>
#include <QStringList>

namespace support {

// Where each straight move (G0 or G1) of the lines ends, as "x,y", read line
// by line as a controller reads them: a line with X, Y or Z moves there, in
// the distance mode G90 (at the start) or G91 chose. Every other word moves
// nothing.
inline QStringList wireMoveEnds(const QList<QByteArray> &lines)
{
    static const QRegularExpression word(QStringLiteral("([A-Z])\\s*([-+]?\\d*\\.?\\d+)"));
    double position[3] = { 0, 0, 0 };
    bool relative = false;
    QStringList ends;
    for (const QByteArray &line : lines) {
        // A line's own distance mode holds for its coordinates.
        QList<QPair<int, double>> axes;
        auto words = word.globalMatch(QString::fromLatin1(line).toUpper());
        while (words.hasNext()) {
            const QRegularExpressionMatch match = words.next();
            const char letter = match.captured(1).at(0).toLatin1();
            const QString number = match.captured(2);
            if (letter == 'G' && (number == QLatin1String("90") || number == QLatin1String("91")))
                relative = number == QLatin1String("91");
            else if (letter >= 'X' && letter <= 'Z')
                axes << qMakePair(letter - 'X', number.toDouble());
        }
        if (axes.isEmpty())
            continue;
        for (const auto &[axis, value] : axes)
            position[axis] = relative ? position[axis] + value : value;
        ends << QStringLiteral("%1,%2").arg(position[0]).arg(position[1]);
    }
    return ends;
}

} // namespace support
