#pragma once

#include <QDoubleValidator>
#include <QStringList>

// Decimal numbers with "." or "," as the decimal point, whatever the locale.
// The field keeps what was typed; readers turn "," into "." themselves.
class DoubleValidator : public QDoubleValidator
{
public:
    DoubleValidator(double bottom, double top, int decimals, QObject *parent = nullptr);
    ~DoubleValidator() override;

    State validate(QString &input, int &pos) const override;

private:
    const QStringList m_separators { QStringLiteral("."), QStringLiteral(",") };
};
