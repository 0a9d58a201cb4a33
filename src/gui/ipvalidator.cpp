#include "ipvalidator.h"

IPValidator::IPValidator(QObject *parent)
    : QRegularExpressionValidator(parent)
{
    // One pattern text formatted once: GCC 12 at -O3 takes a chain of string
    // builders here for a write past its end.
    const QString octet = QStringLiteral("(?:[0-1]?[0-9]?[0-9]|2[0-4][0-9]|25[0-5])");
    setRegularExpression(QRegularExpression(QStringLiteral("^%1(?:\\.%1){3}$").arg(octet)));
}
