/*
 * Accepts a number as absolute or relative and stores its value while validating. The whole text
 * is tried as a number first, then as a number within "+(" and ")", then as the unfinished start
 * of that form. So "-5" is absolute, "+5" relative, and "+(-5)" relative with the value -5. The
 * stored values belong to the input only after an Acceptable result.
 */
#include "relativedoublevalidator.h"

#include <QRegularExpression>

namespace {

const QString relativeOpening = QStringLiteral("+(");

} // namespace

RelativeDoubleValidator::RelativeDoubleValidator(QObject *parent)
    : QDoubleValidator(parent)
{ }

RelativeDoubleValidator::RelativeDoubleValidator(
    double bottom, double top, int decimals, QObject *parent)
    : QDoubleValidator(bottom, top, decimals, parent)
{ }

QValidator::State RelativeDoubleValidator::validateNumber(QString &text, int &pos) const
{
    const State state = QDoubleValidator::validate(text, pos);
    if (state != Intermediate)
        return state;
    // The base class also calls a number outside the range Intermediate: with 10 to 100, a 5 is so
    // there but Invalid here. Only an empty text or a lone sign may wait for more.
    const bool unfinished
        = text.isEmpty() || text == QLatin1String("+") || text == QLatin1String("-");
    return unfinished ? Intermediate : Invalid;
}

QValidator::State RelativeDoubleValidator::validate(QString &input, int &pos) const
{
    static const QRegularExpression bracketed(QStringLiteral("^(?:\\+)\\((.+)\\)$"));
    // Cleared on each call, while the two values keep what was last accepted.
    m_relative = false;
    State state = validateNumber(input, pos);
    if (state == Acceptable) {
        const double number = locale().toDouble(input);
        if (input.startsWith(QLatin1Char('+'))) {
            m_relative = true;
            m_relativeValue = number;
        } else {
            m_absoluteValue = number;
        }
        return state;
    }
    if (state != Invalid)
        return state;

    const QRegularExpressionMatch match = bracketed.match(input);
    if (match.hasMatch()) {
        QString inner = match.captured(1);
        int innerPos = 0;
        state = validateNumber(inner, innerPos);
        if (state == Acceptable) {
            m_relative = true;
            m_relativeValue = locale().toDouble(inner);
        }
        return state;
    }
    if (input.startsWith(relativeOpening)) {
        QString inner = input.mid(relativeOpening.size());
        if (inner.isEmpty())
            return Intermediate;
        int innerPos = 0;
        // Still waiting for the closing bracket.
        state = validateNumber(inner, innerPos);
        return state == Acceptable ? Intermediate : state;
    }
    return Invalid;
}
