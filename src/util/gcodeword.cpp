#include "gcodeword.h"

namespace gcodeword {

quint16 codeOf(QStringView word)
{
    // Unsigned, so that long digit runs wrap instead of overflowing; only the
    // low byte of the integer part survives the shift anyway.
    quint32 value = 0;
    qsizetype i = 1;
    for (; i < word.size() && word[i] != QLatin1Char('.'); ++i)
        value = value * 10 + (quint32(word[i].unicode()) - quint32('0'));
    quint32 decimal = 0;
    if (i + 1 < word.size())
        decimal = (quint32(word[i + 1].unicode()) - quint32('0')) & 0xFF;
    return quint16((value << 8) | decimal);
}

quint16 mCodeOf(QStringView word)
{
    const auto digitAt = [word](qsizetype i) {
        const char16_t c = i < word.size() ? word[i].unicode() : 0;
        return c >= '0' && c <= '9' ? int(c - '0') : -1;
    };
    qsizetype i = 1;
    const bool negative = i < word.size() && word[i] == QLatin1Char('-');
    if (negative)
        ++i;
    int whole = 0;
    int digits = 0;
    for (int digit; (digit = digitAt(i)) >= 0; ++i, ++digits) {
        whole = whole * 10 + digit;
        if (whole > 255)
            return NoCode;
    }
    // The fraction in hundredths, rounded as the controller rounds it.
    int hundredths = 0;
    if (i < word.size() && word[i] == QLatin1Char('.')) {
        ++i;
        for (int place = 0, digit; (digit = digitAt(i)) >= 0; ++i, ++place, ++digits) {
            if (place < 2)
                hundredths += digit * (place == 0 ? 10 : 1);
            else if (place == 2 && digit >= 5)
                ++hundredths;
        }
    }
    if (i != word.size() || digits == 0 || hundredths != 0 || (negative && whole != 0))
        return NoCode;
    return quint16(whole << 8);
}

} // namespace gcodeword
