/*
 * Finds, removes or blanks the comments of G-code text and reads tool numbers from it. Stripping
 * and blanking share one order: parenthesised comments go first, then what follows a remaining
 * semicolon. Both handle text of several lines, since a semicolon comment stops before the line
 * feed.
 */
#include "gcodetext.h"

#include <QRegularExpression>

#include <algorithm>

namespace {

const QRegularExpression &toolWord()
{
    // Compiled once for the whole program; only read afterwards, so any
    // thread may use it.
    static const QRegularExpression tool(QStringLiteral("T(\\d+)(?!\\d)"));
    return tool;
}

// Where a ';' comment ends: at the end of its line.
qsizetype semicolonCommentEnd(const QString &text, qsizetype semicolon)
{
    const qsizetype feed = text.indexOf(QLatin1Char('\n'), semicolon);
    return feed < 0 ? text.size() : feed;
}

// In "(a(b)c)" the scan from 0 meets the '(' at 2 without a ')' and restarts there; the last ')'
// is at 6, so the result is 2 to 7. A run of opening brackets counts as one start: "((a)" gives 0
// to 4.
template <class View> GcodeComment findComment(View line, qsizetype from)
{
    const qsizetype size = line.size();
    qsizetype open = line.indexOf(QLatin1Char('('), from);
    while (open >= 0) {
        qsizetype i = open;
        while (i < size && line[i] == QLatin1Char('('))
            ++i;
        qsizetype close = -1;
        for (; i < size && line[i] != QLatin1Char('('); ++i) {
            if (line[i] == QLatin1Char(')'))
                close = i;
        }
        if (close >= 0)
            return { open, close + 1 };
        // Resumes at the '(' that stopped the scan, so no stretch of a long line is scanned again
        // and again.
        open = i < size ? i : -1;
    }
    return { -1, -1 };
}

} // namespace

GcodeComment findParenthesisedComment(QStringView line, qsizetype from)
{
    return findComment(line, from);
}

GcodeComment findParenthesisedComment(QLatin1String line, qsizetype from)
{
    return findComment(line, from);
}

QString stripGcodeComments(QString &line)
{
    GcodeComment comment = findParenthesisedComment(line);
    if (comment.start >= 0) {
        QString code;
        code.reserve(line.size());
        qsizetype kept = 0;
        // The search runs on the unchanged line while the code is collected apart, so positions
        // stay valid and the joined pieces cannot form a new comment.
        for (; comment.start >= 0; comment = findParenthesisedComment(line, comment.end)) {
            code += QStringView(line).mid(kept, comment.start - kept);
            kept = comment.end;
        }
        code += QStringView(line).mid(kept);
        line = code;
    }
    // The search resumes at the same index because the removal has moved the following text there.
    for (qsizetype semicolon = line.indexOf(QLatin1Char(';')); semicolon >= 0;
         semicolon = line.indexOf(QLatin1Char(';'), semicolon))
        line.remove(semicolon, semicolonCommentEnd(line, semicolon) - semicolon);
    line = line.trimmed();
    return line;
}

QString blankGcodeComments(const QString &line)
{
    QString code = line;
    const auto blank = [&code](qsizetype from, qsizetype to) {
        std::fill(code.begin() + from, code.begin() + to, QLatin1Char(' '));
    };
    for (GcodeComment comment = findParenthesisedComment(code); comment.start >= 0;
         comment = findParenthesisedComment(code, comment.end))
        blank(comment.start, comment.end);
    for (qsizetype semicolon = code.indexOf(QLatin1Char(';')); semicolon >= 0;
         semicolon = code.indexOf(QLatin1Char(';'), semicolon + 1))
        blank(semicolon, semicolonCommentEnd(code, semicolon));
    return code;
}

std::optional<int> extractToolNumber(const QString &line)
{
    // Searches the line as it stands: a T word inside a comment counts unless the caller has
    // removed the comments.
    const auto match = toolWord().match(line);
    if (!match.hasMatch())
        return std::nullopt;
    return match.capturedRef(1).toInt();
}
