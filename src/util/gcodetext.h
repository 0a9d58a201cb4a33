#pragma once

#include <QString>
#include <QStringView>

#include <optional>

// Where a parenthesised comment lies in a line: from start up to end.
struct GcodeComment
{
    qsizetype start;
    qsizetype end;
};

// The first parenthesised comment at or after from; start is -1 when there is
// none. A comment runs from a '(' to the last ')' before the next '(': all of
// "(a) G1 X5)" is comment, and "(a(b)c)" keeps "(a". A '(' without a ')'
// before the next '(' opens none. Parenthesised comments go before ';': the
// ';' of "G1 (a;b) X1" ends nothing.
GcodeComment findParenthesisedComment(QStringView line, qsizetype from = 0);
GcodeComment findParenthesisedComment(QLatin1String line, qsizetype from = 0);

// Removes the comments of a G-code line in place and returns it trimmed: the
// parenthesised ones, then from a ';' to the end of the line.
QString stripGcodeComments(QString &line);

// The line with every character of its comments (as above) replaced by a
// blank, so that what is found in the code keeps its place in the line.
QString blankGcodeComments(const QString &line);

// The number of the first T word ("M6 T12" gives 12); an upper-case T only.
std::optional<int> extractToolNumber(const QString &line);
