#pragma once

// The system-wide equality of numbers, used wherever equality decides whether
// something changed: an absolute difference below 1e-7, and NaN equals NaN.
bool fuzzyCompare(double a, double b);

// fuzzyCompare on the values widened to double.
bool fuzzyCompareF(float a, float b);
