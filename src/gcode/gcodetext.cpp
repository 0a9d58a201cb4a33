/*
 * Finds comments and tool words in a line by regular expressions. Both comment functions treat
 * parentheses before semicolons, so a ';' inside parentheses does not cut off the code after it:
 * "G1 (a;b) X2" keeps its X2.
 */
#include "gcodetext.h"

#include <QRegularExpression>

namespace {

// Compiled once for the whole program; only read afterwards, so any thread
// may use them.
const QRegularExpression &parenthesisedComment()
{
    // The middle part may run over a ')' but not over a '(', so "(a) X1 (b)" is two comments and
    // keeps X1. A '(' that is never closed does not match and stays in the line.
    static const QRegularExpression comment(QStringLiteral("\\(+[^\\(]*\\)+"));
    return comment;
}

const QRegularExpression &commentToLineEnd()
{
    static const QRegularExpression comment(QStringLiteral(";.*"));
    return comment;
}

const QRegularExpression &toolWord()
{
    static const QRegularExpression tool(QStringLiteral("T(\\d+)(?!\\d)"));
    return tool;
}

void blankMatches(QString &line, const QRegularExpression &pattern)
{
    auto matches = pattern.globalMatch(line);
    while (matches.hasNext()) {
        const auto match = matches.next();
        // Each match is replaced by as many blanks, so the positions of later matches still hold.
        line.replace(match.capturedStart(), match.capturedLength(),
            QString(match.capturedLength(), QLatin1Char(' ')));
    }
}

} // namespace

QString stripGcodeComments(QString &line)
{
    if (line.contains(QLatin1Char('(')))
        line.remove(parenthesisedComment());
    if (line.contains(QLatin1Char(';')))
        line.remove(commentToLineEnd());
    line = line.trimmed();
    return line;
}

QString blankGcodeComments(const QString &line)
{
    QString code = line;
    if (code.contains(QLatin1Char('(')))
        blankMatches(code, parenthesisedComment());
    if (code.contains(QLatin1Char(';')))
        blankMatches(code, commentToLineEnd());
    return code;
}

std::optional<int> extractToolNumber(const QString &line)
{
    const auto match = toolWord().match(line);
    if (!match.hasMatch())
        return std::nullopt;
    // Digits too large for an int give 0, not an empty result.
    return match.capturedRef(1).toInt();
}
