/*
 * Validates a copy in which both separators have become the locale's decimal point, so "1,5" and
 * "1.5" are judged alike and the input stays as typed.
 */
#include "doublevalidator.h"

DoubleValidator::DoubleValidator(double bottom, double top, int decimals, QObject *parent)
    : QDoubleValidator(bottom, top, decimals, parent)
{ }

DoubleValidator::~DoubleValidator() = default;

QValidator::State DoubleValidator::validate(QString &input, int &pos) const
{
    QString number = input;
    const QString point = locale().decimalPoint();
    for (const QString &separator : m_separators)
        number.replace(separator, point);
    return QDoubleValidator::validate(number, pos);
}
