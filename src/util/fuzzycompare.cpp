#include "fuzzycompare.h"

#include <cmath>

bool fuzzyCompare(double a, double b)
{
    const bool aIsNan = std::isnan(a);
    const bool bIsNan = std::isnan(b);
    if (aIsNan || bIsNan)
        return aIsNan && bIsNan;
    // Equal infinities differ by NaN, which is not below the tolerance.
    return a == b || std::fabs(a - b) < 1e-7;
}

bool fuzzyCompareF(float a, float b) { return fuzzyCompare(double(a), double(b)); }
