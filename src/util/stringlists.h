#pragma once

#include <QList>
#include <QStringList>

// Numbers in decimal, same order.
QStringList intListToStringList(const QList<int> &numbers);

// Texts read as decimal integers, same order; a text that is not a number gives 0.
QList<int> stringListToIntList(const QStringList &texts);
