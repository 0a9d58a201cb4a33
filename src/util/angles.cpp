#include "angles.h"

#include <algorithm>
#include <cmath>

double normalizeAngle(double angle)
{
    double result = angle - std::trunc(angle / 360.0) * 360.0;
    if (result < 0.0)
        result += 360.0;
    // A tiny negative angle plus 360 rounds to 360 itself, outside the range.
    return result >= 360.0 ? 0.0 : result;
}

double angleDistance(double a, double b)
{
    const double d = std::fabs(a - b);
    return std::min(d, 360.0 - d);
}
