/*
 * Converts the executive node ids to and from one comma-separated text: ids 3 and 7 give "3,7",
 * and reading a text replaces the ids held before.
 */
#include "tasks/taskattributes.h"

QString TaskAttributes::selectedExecutorsText() const
{
    QStringList parts;
    parts.reserve(selectedExecutors.size());
    for (const int id : selectedExecutors)
        parts << QString::number(id);
    return parts.join(QLatin1Char(','));
}

void TaskAttributes::setSelectedExecutorsText(const QString &text)
{
    selectedExecutors.clear();
    const QStringList parts = text.split(QLatin1Char(','), Qt::SkipEmptyParts);
    for (const QString &part : parts)
        selectedExecutors << part.toInt();
}
