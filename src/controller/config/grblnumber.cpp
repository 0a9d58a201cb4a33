/*
 * Repeats GRBL's reading and printing of setting numbers step by step, so that the rounding comes
 * out the same. stored turns a text into a float, and shownAcceleration applies the extra round
 * trip of accelerations. printedUnits turns a float into a whole count, which can be compared
 * exactly.
 */
#include "grblnumber.h"

#include <cmath>

namespace controller::config::grblnumber {

std::optional<float> stored(QStringView text, Constants constants)
{
    // The digits past the eighth are dropped; those of the whole part still
    // count for its size.
    constexpr int MaxDigits = 8;
    qsizetype i = 0;
    const bool negative = i < text.size() && text[i] == QLatin1Char('-');
    if (i < text.size() && (text[i] == QLatin1Char('-') || text[i] == QLatin1Char('+')))
        ++i;
    quint32 digits = 0;
    int exponent = 0;
    int count = 0;
    bool fraction = false;
    for (; i < text.size(); ++i) {
        const char16_t c = text[i].unicode();
        if (c >= u'0' && c <= u'9') {
            // "123.456" gives digits 123456 and exponent -3, then one scaling by 0.01 and one by
            // 0.1. Eight digits stay below 100000000, so the quint32 cannot overflow.
            if (++count <= MaxDigits) {
                if (fraction)
                    --exponent;
                digits = digits * 10 + quint32(c - u'0');
            } else if (!fraction) {
                ++exponent;
            }
        } else if (c == u'.' && !fraction) {
            fraction = true;
        } else {
            return std::nullopt;
        }
    }
    if (count == 0)
        return std::nullopt;
    const auto scaled = [constants](float value, double factor) {
        return constants == Constants::Double ? float(double(value) * factor)
                                              : value * float(factor);
    };
    float value = float(digits);
    if (value != 0) {
        for (; exponent <= -2; exponent += 2)
            value = scaled(value, 0.01);
        if (exponent < 0)
            value = scaled(value, 0.1);
        for (; exponent > 0; --exponent)
            value = scaled(value, 10.0);
    }
    return negative ? -value : value;
}

float shownAcceleration(float value)
{
    const float kept = value * 60.0f * 60.0f;
    return kept / 3600.0f;
}

std::optional<qint64> printedUnits(float value, int places)
{
    const bool negative = value < 0;
    float scaled = std::abs(value);
    int left = places;
    for (; left >= 2; left -= 2)
        scaled = scaled * 100.0f;
    if (left > 0)
        scaled = scaled * 10.0f;
    // The sum is rounded back to float: from 8388608 up floats are whole numbers, so 8388609 plus
    // a half becomes 8388610.
    scaled = float(double(scaled) + 0.5);
    // Written as a negation so that NaN is refused too, before the cast, which is undefined for
    // values it cannot hold.
    if (!(scaled < 4294967296.0f))
        return std::nullopt;
    const auto units = qint64(scaled);
    return negative ? -units : units;
}

} // namespace controller::config::grblnumber
