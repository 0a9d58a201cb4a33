#pragma once

#include <QString>

// Removes the comments of a G-code line in place and returns it trimmed.
// A comment runs from a '(' to the last ')' before the next '(', and from a
// ';' to the end of the line.
QString stripGcodeComments(QString &line);

// The line with every character of its comments (as above) replaced by a
// blank, so that what is found in the code keeps its place in the line.
QString blankGcodeComments(const QString &line);
