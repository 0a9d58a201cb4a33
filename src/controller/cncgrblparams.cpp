/*
 * Turns the tool lines of a controller reply into entries held in m_tools, which toolAt reads by
 * position and dump writes to the log. A parse starts from an empty table, so entries added
 * through append last until the next parse or clear. Two entries are equal when length, radius and
 * number all match exactly.
 */
#include "cncgrblparams.h"

#include <QDebug>
#include <QRegularExpression>

namespace controller {

bool operator==(const CncGrblParams::ToolEntry &a, const CncGrblParams::ToolEntry &b)
{
    return a.length == b.length && a.radius == b.radius && a.number == b.number;
}

bool operator!=(const CncGrblParams::ToolEntry &a, const CncGrblParams::ToolEntry &b)
{
    return !(a == b);
}

CncGrblParams::CncGrblParams(QObject *parent)
    : QObject(parent)
{ }

CncGrblParams::~CncGrblParams() = default;

void CncGrblParams::parse(const QStringList &lines)
{
    static const QRegularExpression numberPattern(QStringLiteral("(-?\\d+(?:\\.\\d+)?)"));
    m_tools.clear();
    for (const QString &line : lines) {
        qDebug() << "[cnc_grbl]"
                 << "parseCncGrblParams:" << line;
        if (!line.startsWith(QLatin1String("[T:")))
            continue;
        QStringList numbers;
        QRegularExpressionMatchIterator it = numberPattern.globalMatch(line);
        while (it.hasNext())
            numbers.append(it.next().captured(1));
        if (!numbers.isEmpty())
            qDebug() << "[cnc_grbl]" << numbers;
        // The length is the fourth number, so shorter lines carry no tool.
        if (numbers.size() < 4) {
            qDebug() << "[cnc_grbl]"
                     << "??? Cannot parse tool params ???";
            continue;
        }
        // The length is counted from the front, the radius and the number from the back: 1, 0, 0,
        // -12.5, 3, 7 gives length -12.5, radius 3 and number 7.
        const int count = numbers.size();
        m_tools.append(ToolEntry(
            numbers[count - 1].toInt(), numbers[3].toDouble(), numbers[count - 2].toDouble()));
    }
}

// The pointer leads into m_tools, so use it before the next parse, append or clear.
const CncGrblParams::ToolEntry *CncGrblParams::toolAt(int index) const
{
    if (index < 0 || index >= m_tools.size())
        return nullptr;
    return &m_tools[index];
}

void CncGrblParams::dump() const
{
    for (int i = 0; i < m_tools.size(); ++i) {
        const ToolEntry &tool = m_tools[i];
        qDebug() << "[cnc_grbl]"
                 << "CNC Tool" << i + 1 << ":" << tool.length << "|" << tool.radius << "|"
                 << tool.number;
    }
}

} // namespace controller
