#pragma once

#include <QDoubleValidator>

// A number that is absolute ("12.5", "-3") or relative to a current value
// ("+5", "+(5)", "+(-2.5)"), within the range. The last validation tells which
// kind the text was and its number.
class RelativeDoubleValidator : public QDoubleValidator
{
    Q_OBJECT

public:
    explicit RelativeDoubleValidator(QObject *parent = nullptr);
    RelativeDoubleValidator(double bottom, double top, int decimals, QObject *parent = nullptr);

    State validate(QString &input, int &pos) const override;

    bool isRelative() const { return m_relative; }
    double relativeValue() const { return m_relativeValue; }
    // The relative value when relative, else the absolute one.
    double value() const { return m_relative ? m_relativeValue : m_absoluteValue; }

private:
    // A number that cannot become acceptable by typing more is invalid.
    State validateNumber(QString &text, int &pos) const;

    // Reports of the last validation, which a const validate changes.
    mutable bool m_relative = false;
    mutable double m_relativeValue = 0;
    mutable double m_absoluteValue = 0;
};
