#include "significantdigits.h"

#include <algorithm>
#include <cmath>

QString formatSignificant(double value)
{
    if (!std::isfinite(value))
        return QString::number(value);
    if (value == 0.0)
        return QStringLiteral("0");
    // The exponent form does the rounding to six digits and says where the
    // point falls after it (99.99996 becomes 100.000).
    const QString scientific = QString::number(value, 'e', 5);
    const int exponent = scientific.midRef(scientific.indexOf(QLatin1Char('e')) + 1).toInt();
    const double rounded = scientific.toDouble();
    QString text = QString::number(rounded, 'f', std::max(0, 5 - exponent));
    if (text.contains(QLatin1Char('.'))) {
        while (text.endsWith(QLatin1Char('0')))
            text.chop(1);
        if (text.endsWith(QLatin1Char('.')))
            text.chop(1);
    }
    return text;
}
