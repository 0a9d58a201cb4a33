#pragma once

#include <QByteArray>

#include <optional>

// Numbers of the height-map file and table, always in the C locale.
namespace heightmaptext {

// Room for any text of formatReal.
constexpr int maximumRealLength = 32;

// As C's %g: 6 significant digits, no trailing zeros; NaN as "nan". Writes
// to buffer, which holds maximumRealLength chars, and returns the length.
int formatReal(char *buffer, double value);
void appendReal(QByteArray &out, double value);

// The whole text between blanks must be a number in the C locale (no group
// separators); "nan" gives NaN.
std::optional<double> parseReal(const char *begin, const char *end);
std::optional<int> parseInt(const char *begin, const char *end);

} // namespace heightmaptext
