#include "zerooffset.h"

#include <QStringList>

namespace {

constexpr int shownDigits = 6;
// Enough for every double to read back exactly.
constexpr int exactDigits = 17;

// Six digits as long as they read back exactly; a node switch shifts the
// work coordinates by the stored offsets, so rounding them would move the
// work by the rounding error.
QString exactText(double value)
{
    for (int digits = shownDigits; digits < exactDigits; ++digits) {
        const QString text = QString::number(value, 'g', digits);
        if (text.toDouble() == value)
            return text;
    }
    return QString::number(value, 'g', exactDigits);
}

} // namespace

ZeroOffset::ZeroOffset(double x, double y, double z, double a, double b, double c)
    : m_x(x)
    , m_y(y)
    , m_z(z)
    , m_a(a)
    , m_b(b)
    , m_c(c)
{ }

QString ZeroOffset::toString() const
{
    return QStringLiteral("%1,%2,%3,%4,%5,%6")
        .arg(exactText(m_x), exactText(m_y), exactText(m_z), exactText(m_a), exactText(m_b),
            exactText(m_c));
}

ZeroOffset ZeroOffset::fromString(const QString &text)
{
    const QStringList parts = text.split(QLatin1Char(','), Qt::SkipEmptyParts);
    double values[6] = {};
    for (int i = 0; i < 6 && i < parts.size(); ++i)
        values[i] = parts.at(i).toDouble();
    return { values[0], values[1], values[2], values[3], values[4], values[5] };
}

QString ZeroOffset::displayText(double value) { return QString::number(value, 'g', shownDigits); }

ZeroOffset ZeroOffset::operator-(const ZeroOffset &other) const
{
    return { m_x - other.m_x, m_y - other.m_y, m_z - other.m_z, m_a - other.m_a, m_b - other.m_b,
        m_c - other.m_c };
}
