/*
 * Turns a duration and a byte count into short readable text.
 */
#include "textformat.h"

#include <QStringList>

QString msToTimeText(qint64 ms)
{
    // Fractions of a second are cut off: 3725999 ms gives s 3725, h 1, m 2 and sec 5, so
    // "01:02:05".
    const qint64 s = ms / 1000;
    const qint64 h = s / 3600;
    const qint64 m = (s - h * 3600) / 60;
    const qint64 sec = s - (s / 60) * 60;
    const QChar zero(QLatin1Char('0'));
    return QStringLiteral("%1:%2:%3")
        .arg(static_cast<int>(h), 2, 10, zero)
        .arg(m, 2, 10, zero)
        .arg(sec, 2, 10, zero);
}

QString formatSize(int bytes)
{
    static const char *const units[] = { "bytes", "Kb", "Mb", "Gb", "Tb" };
    const int lastUnit = int(sizeof units / sizeof *units) - 1;
    float value = float(bytes);
    int unit = 0;
    // The unit check keeps the index inside the table; 1048576 is divided twice and gives "1.00
    // Mb".
    while (value >= 1024.0f && unit < lastUnit) {
        value /= 1024.0f;
        ++unit;
    }
    return QString::number(double(value), 'f', 2) + QLatin1Char(' ') + QLatin1String(units[unit]);
}
