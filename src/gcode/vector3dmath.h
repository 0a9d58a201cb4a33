/*
 * Inline helpers that build on one another: distance is the length of a difference, and length the
 * root of a vector's dot product with itself.
 */
#pragma once

#include "util/vector.h"

#include <cmath>

// Arithmetic on the single-precision points of the geometry.
namespace v3 {

inline Vector3D add(const Vector3D &a, const Vector3D &b)
{
    return Vector3D(a[0] + b[0], a[1] + b[1], a[2] + b[2]);
}

inline Vector3D sub(const Vector3D &a, const Vector3D &b)
{
    return Vector3D(a[0] - b[0], a[1] - b[1], a[2] - b[2]);
}

inline Vector3D scaled(const Vector3D &a, float factor)
{
    return Vector3D(a[0] * factor, a[1] * factor, a[2] * factor);
}

inline float dot(const Vector3D &a, const Vector3D &b)
{
    return a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
}

// (3, 4, 0) gives 25 and so 5; float squares overflow to infinity from components of about 1.8e19.
inline float length(const Vector3D &a) { return std::sqrt(dot(a, a)); }

inline float distance(const Vector3D &a, const Vector3D &b) { return length(sub(a, b)); }

} // namespace v3
