/*
 * Decides whether new settings change the program built from a task, and converts its macro and
 * head lists from and to comma-separated text. The comparisons run on the two attribute groups
 * declared in the header, so an attribute counts only if it is listed there.
 */
#include "settings/records/taskattributes.h"

#include <QFileInfo>

TanBladeTaskAttributes::TanBladeTaskAttributes() = default;

TanBladeTaskAttributes::~TanBladeTaskAttributes() = default;

bool TanBladeTaskAttributes::tanBladeDiffers(const TanBladeTaskAttributes &other) const
{
    return !tanBladeAttributes.equals(other.tanBladeAttributes);
}

TaskAttributes::TaskAttributes() = default;

TaskAttributes::~TaskAttributes() = default;

void TaskAttributes::appendMacrosBefore(const QString &ids) { appendMacros(m_macroBefore, ids); }

void TaskAttributes::appendMacrosAfter(const QString &ids) { appendMacros(m_macroAfter, ids); }

void TaskAttributes::appendMacros(BaseAttribute<QStringList> &list, const QString &ids)
{
    // Works on a copy and stores it once, so the attribute sees a single change.
    QStringList appended = list.value();
    appended << ids.split(QLatin1Char(','));
    list.setValue(appended);
}

void TaskAttributes::setSelectedExecutors(const QString &text)
{
    QList<int> ids;
    const QStringList parts = text.split(QLatin1Char(','), Qt::SkipEmptyParts);
    for (const QString &part : parts)
        ids << part.toInt();
    setSelectedExecutors(ids);
}

QString TaskAttributes::selectedExecutorsText() const
{
    QStringList parts;
    parts.reserve(selectedExecutors().size());
    for (const int id : selectedExecutors())
        parts << QString::number(id);
    return parts.join(QLatin1Char(','));
}

QString TaskAttributes::fileName() const { return QFileInfo(gcodeFile()).fileName(); }

bool TaskAttributes::isDxf() const
{
    // Only the part after the last dot counts, so "part.v2.DXF" is a drawing.
    return QFileInfo(gcodeFile()).suffix().compare(QLatin1String("dxf"), Qt::CaseInsensitive) == 0;
}

bool TaskAttributes::programDiffers(const TaskAttributes &other) const
{
    if (!reloadAttributes.equals(other.reloadAttributes))
        return true;
    // Asking the other task alone is enough: the program files are equal by this point, so both
    // are drawings or neither is.
    if (!other.isDxf())
        return false;
    return tanBladeDiffers(other);
}
