#include "gcodetext.h"

#include <QRegularExpression>

QString stripGcodeComments(QString &line)
{
    // Compiled once for the whole program; only read afterwards, so any
    // thread may use them.
    static const QRegularExpression parenthesised(QStringLiteral("\\(+[^\\(]*\\)+"));
    static const QRegularExpression toLineEnd(QStringLiteral(";.*"));

    if (line.contains(QLatin1Char('(')))
        line.remove(parenthesised);
    if (line.contains(QLatin1Char(';')))
        line.remove(toLineEnd);
    line = line.trimmed();
    return line;
}
