#pragma once

#include <QString>

#include <optional>

// Removes the comments of a G-code line in place and returns it trimmed.
// A comment runs from a '(' to the last ')' before the next '(', and from a
// ';' to the end of the line.
QString stripGcodeComments(QString &line);

// The line with every character of its comments (as above) replaced by a
// blank, so that what is found in the code keeps its place in the line.
QString blankGcodeComments(const QString &line);

// The number of the first T word ("M6 T12" gives 12); an upper-case T only.
std::optional<int> extractToolNumber(const QString &line);
