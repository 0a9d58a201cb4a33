#pragma once

// The moves a controller makes of the lines it was sent, read apart from the
// station's own walk of a program, so that a test of that walk can compare.
#include <QByteArray>
#include <QList>
#include <QRegularExpression>
#include <QStringList>
#include <QVector>

#include <cmath>

namespace support {

// One move in the XY plane: straight, or an arc about its center.
struct WireMove
{
    double start[2];
    double end[2];
    bool arc = false;
    double center[2] = { 0, 0 };
    double radius = 0;
    // Radians from the start's angle about the center, negative clockwise.
    double sweep = 0;
    // The index of the line that made it.
    int line = -1;

    double length() const
    {
        return arc ? radius * std::abs(sweep) : std::hypot(end[0] - start[0], end[1] - start[1]);
    }

    // How far the point lies from the path of the move.
    double distanceTo(double x, double y) const
    {
        const double toStart = std::hypot(x - start[0], y - start[1]);
        const double toEnd = std::hypot(x - end[0], y - end[1]);
        if (!arc) {
            const double dx = end[0] - start[0];
            const double dy = end[1] - start[1];
            const double squared = dx * dx + dy * dy;
            if (squared == 0)
                return toStart;
            const double t = ((x - start[0]) * dx + (y - start[1]) * dy) / squared;
            if (t <= 0 || t >= 1)
                return std::min(toStart, toEnd);
            return std::hypot(x - start[0] - t * dx, y - start[1] - t * dy);
        }
        const double startAngle = std::atan2(start[1] - center[1], start[0] - center[0]);
        double along = std::atan2(y - center[1], x - center[0]) - startAngle;
        if (sweep < 0)
            along = -along;
        along = std::fmod(along + 4 * M_PI, 2 * M_PI);
        if (along <= std::abs(sweep))
            return std::abs(std::hypot(x - center[0], y - center[1]) - radius);
        return std::min(toStart, toEnd);
    }
};

// The line as GRBL's reader takes it: comments in parentheses and after ';'
// dropped, blanks dropped wherever they stand ("X1 0" is X10), letters in
// upper case.
inline QString grblLineText(const QByteArray &line)
{
    QString text;
    bool inComment = false;
    for (const char c : line) {
        if (inComment) {
            inComment = c != ')';
        } else if (c == '(') {
            inComment = true;
        } else if (c == ';') {
            break;
        } else if (c > ' ') {
            text += QChar::fromLatin1(c).toUpper();
        }
    }
    return text;
}

// The moves of the lines, read line by line as GRBL reads them: G0 and G1
// go straight, G2 (clockwise) and G3 arc in the XY plane about the center
// that I and J give from the start or that R gives (negative R: the longer
// way), with modal motion, in the distance mode G90 (at the start) or G91
// chose, and in the unit G21 (at the start) or G20 chose; the moves are in
// millimetres. A line with X, Y or Z under a motion moves; every other word
// moves nothing.
inline QVector<WireMove> wireMoves(const QList<QByteArray> &lines)
{
    static const QRegularExpression word(QStringLiteral("([A-Z])([-+]?\\d*\\.?\\d+)"));
    double position[3] = { 0, 0, 0 };
    bool relative = false;
    bool inches = false;
    int motion = 0;
    QVector<WireMove> moves;
    for (int index = 0; index < lines.size(); ++index) {
        const QString text = grblLineText(lines[index]);
        // A line's own distance mode and unit hold for its coordinates.
        double target[3] = { position[0], position[1], position[2] };
        double given[3] = { 0, 0, 0 };
        bool axisGiven[3] = { false, false, false };
        double offset[2] = { 0, 0 };
        double radius = 0;
        bool hasRadius = false;
        auto words = word.globalMatch(text);
        while (words.hasNext()) {
            const QRegularExpressionMatch match = words.next();
            const char letter = match.captured(1).at(0).toLatin1();
            const double number = match.captured(2).toDouble();
            if (letter == 'G' && (number == 90 || number == 91))
                relative = number == 91;
            else if (letter == 'G' && (number == 20 || number == 21))
                inches = number == 20;
            else if (letter == 'G' && (number == 0 || number == 1 || number == 2 || number == 3))
                motion = int(number);
            else if (letter >= 'X' && letter <= 'Z') {
                given[letter - 'X'] = number;
                axisGiven[letter - 'X'] = true;
            } else if (letter == 'I' || letter == 'J')
                offset[letter - 'I'] = number;
            else if (letter == 'R') {
                radius = number;
                hasRadius = true;
            }
        }
        const double unit = inches ? 25.4 : 1.0;
        for (int axis = 0; axis < 3; ++axis)
            given[axis] *= unit;
        offset[0] *= unit;
        offset[1] *= unit;
        radius *= unit;
        if (!axisGiven[0] && !axisGiven[1] && !axisGiven[2])
            continue;
        for (int axis = 0; axis < 3; ++axis) {
            if (axisGiven[axis])
                target[axis] = relative ? position[axis] + given[axis] : given[axis];
        }
        WireMove move { { position[0], position[1] }, { target[0], target[1] } };
        move.line = index;
        if (motion >= 2) {
            const bool clockwise = motion == 2;
            const double dx = target[0] - position[0];
            const double dy = target[1] - position[1];
            if (hasRadius) {
                // The center as GRBL finds it from the chord.
                double h = -std::sqrt(std::max(0.0, 4 * radius * radius - dx * dx - dy * dy))
                    / std::hypot(dx, dy);
                if (!clockwise)
                    h = -h;
                if (radius < 0)
                    h = -h;
                offset[0] = 0.5 * (dx - dy * h);
                offset[1] = 0.5 * (dy + dx * h);
            }
            move.arc = true;
            move.center[0] = position[0] + offset[0];
            move.center[1] = position[1] + offset[1];
            move.radius = std::hypot(offset[0], offset[1]);
            const double startX = -offset[0];
            const double startY = -offset[1];
            const double endX = target[0] - move.center[0];
            const double endY = target[1] - move.center[1];
            double sweep = std::atan2(startX * endY - startY * endX, startX * endX + startY * endY);
            // The same point again is a whole turn.
            if (clockwise && sweep >= -1e-9)
                sweep -= 2 * M_PI;
            else if (!clockwise && sweep <= 1e-9)
                sweep += 2 * M_PI;
            move.sweep = sweep;
        }
        for (int axis = 0; axis < 3; ++axis)
            position[axis] = target[axis];
        moves << move;
    }
    return moves;
}

// Where each move of the lines ends, as "x,y".
inline QStringList wireMoveEnds(const QList<QByteArray> &lines)
{
    QStringList ends;
    for (const WireMove &move : wireMoves(lines))
        ends << QStringLiteral("%1,%2").arg(move.end[0]).arg(move.end[1]);
    return ends;
}

} // namespace support
