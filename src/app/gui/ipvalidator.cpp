/*
 * Checks for four dot-separated numbers from 0 to 255; QRegularExpressionValidator reports a
 * partly typed address as intermediate, not invalid.
 */
#include "ipvalidator.h"

IPValidator::IPValidator(QObject *parent)
    : QRegularExpressionValidator(parent)
{
    // The branches cover 0 to 199 (007 passes too), 200 to 249 and 250 to 255, so 256 fails.
    const QString octet = QStringLiteral("(?:[0-1]?[0-9]?[0-9]|2[0-4][0-9]|25[0-5])");
    const QString dotted = QStringLiteral("(\\.") + octet + QStringLiteral(")");
    setRegularExpression(QRegularExpression(
        QStringLiteral("^") + octet + dotted + dotted + dotted + QStringLiteral("$")));
}
