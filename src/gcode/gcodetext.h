#pragma once

#include <QString>

// Removes the comments of a G-code line in place and returns it trimmed.
// A comment runs from a '(' to the last ')' before the next '(', and from a
// ';' to the end of the line.
QString stripGcodeComments(QString &line);
