/*
 * Converts numbers to and from text by to_chars and from_chars, which ignore the locale, so a
 * decimal comma can never slip in. Both parsers trim blanks, then demand that the rest is one
 * number.
 */
#include "heightmaptext.h"

#include <charconv>
#include <cmath>
#include <cstring>

namespace heightmaptext {

namespace {

void trim(const char *&begin, const char *&end)
{
    while (begin < end && (*begin == ' ' || *begin == '\t'))
        ++begin;
    while (end > begin && (end[-1] == ' ' || end[-1] == '\t'))
        --end;
}

} // namespace

int formatReal(char *buffer, double value)
{
    if (std::isnan(value)) {
        std::memcpy(buffer, "nan", 3);
        return 3;
    }
    // Locale-free and as printf's "%.6g" would write it.
    const auto result
        = std::to_chars(buffer, buffer + maximumRealLength, value, std::chars_format::general, 6);
    return static_cast<int>(result.ptr - buffer);
}

void appendReal(QByteArray &out, double value)
{
    char buffer[maximumRealLength];
    out.append(buffer, formatReal(buffer, value));
}

std::optional<double> parseReal(const char *begin, const char *end)
{
    trim(begin, end);
    // from_chars takes no leading plus, so it is stepped over; "+-5" keeps its plus and is
    // refused.
    if (end - begin > 1 && *begin == '+' && begin[1] != '-')
        ++begin;
    double value = 0;
    const auto result = std::from_chars(begin, end, value);
    // Refuses empty text, values out of range and trailing characters, such as "1.5mm".
    if (begin == end || result.ec != std::errc() || result.ptr != end)
        return std::nullopt;
    return value;
}

std::optional<int> parseInt(const char *begin, const char *end)
{
    trim(begin, end);
    if (end - begin > 1 && *begin == '+' && begin[1] != '-')
        ++begin;
    int value = 0;
    const auto result = std::from_chars(begin, end, value);
    // A fraction is refused, not cut: "12.5" stops at the point, short of end.
    if (begin == end || result.ec != std::errc() || result.ptr != end)
        return std::nullopt;
    return value;
}

} // namespace heightmaptext
