/*
 * Converts integer lists to decimal texts and back, element by element, so counts and positions
 * match.
 */
#include "stringlists.h"

QStringList intListToStringList(const QList<int> &numbers)
{
    QStringList texts;
    texts.reserve(numbers.size());
    for (int number : numbers)
        texts.append(QString::number(number));
    return texts;
}

QList<int> stringListToIntList(const QStringList &texts)
{
    QList<int> numbers;
    numbers.reserve(texts.size());
    // A number outside the range of int also gives 0.
    for (const QString &text : texts)
        numbers.append(text.toInt(nullptr, 10));
    return numbers;
}
