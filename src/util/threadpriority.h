#pragma once

#include <QByteArray>

// Gives this process's threads whose name starts with the prefix (a
// library's worker threads) the niceness given, where theirs is lower, so
// that they take the processors mostly when the process's own threads do not
// want them. Returns how many threads were lowered; 0 where the system has no
// such means.
int lowerThreadsNamed(const QByteArray &prefix, int niceness);
