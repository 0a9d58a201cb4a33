#pragma once

#include <QRegularExpressionValidator>

// An IPv4 address: four octets from 0 to 255, each of up to three digits.
class IPValidator : public QRegularExpressionValidator
{
    Q_OBJECT

public:
    explicit IPValidator(QObject *parent = nullptr);
};
