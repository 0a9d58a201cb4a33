/*
 * Writes projection and camera matrices out in reading order and multiplies them onto the current
 * matrix through multiplyByRows, which turns rows into column storage. Since each operation goes
 * on the right, the one called last acts first on a vector.
 */
#include "matrix4x4.h"

#include <cmath>
#include <cstring>

namespace {

struct V3
{
    float x, y, z;
};

V3 operator-(V3 a, V3 b) { return { a.x - b.x, a.y - b.y, a.z - b.z }; }

V3 cross(V3 a, V3 b)
{
    return { a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x };
}

float dot(V3 a, V3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; }

// A zero vector stays zero instead of becoming NaN.
V3 normalized(V3 v)
{
    const float squared = dot(v, v);
    if (squared > 0.0f) {
        const float length = std::sqrt(squared);
        return { v.x / length, v.y / length, v.z / length };
    }
    return v;
}

V3 toV3(const Vector3D &v) { return { v[0], v[1], v[2] }; }

} // namespace

Matrix4x4::Matrix4x4() { setToIdentity(); }

void Matrix4x4::setToIdentity()
{
    // The diagonal sits at indexes 0, 5, 10 and 15.
    for (int i = 0; i < 16; ++i)
        m_values[i] = (i % 5 == 0) ? 1.0f : 0.0f;
}

void Matrix4x4::ortho(float l, float r, float b, float t, float n, float f)
{
    // With l = 0 and r = 800 the x scale is 2/800 and the offset -1, so 0 maps to -1 and 800 to 1.
    // Opposite planes must differ, or this divides by zero.
    multiplyByRows({ 2 / (r - l), 0, 0, -(r + l) / (r - l), 0, 2 / (t - b), 0, -(t + b) / (t - b),
        0, 0, -2 / (f - n), -(f + n) / (f - n), 0, 0, 0, 1 });
}

void Matrix4x4::frustum(float l, float r, float b, float t, float n, float f)
{
    // The last row makes w equal to -z. After the division by w, a point at z = -n has depth -1
    // and one at z = -f has depth 1.
    multiplyByRows({ 2 * n / (r - l), 0, (r + l) / (r - l), 0, 0, 2 * n / (t - b),
        (t + b) / (t - b), 0, 0, 0, -(f + n) / (f - n), -2 * f * n / (f - n), 0, 0, -1, 0 });
}

void Matrix4x4::lookAt(const Vector3D &eye, const Vector3D &center, const Vector3D &up)
{
    const V3 e = toV3(eye);
    const V3 forward = normalized(toV3(center) - e);
    // up must not run parallel to forward: side would be zero, and upward with it.
    const V3 side = normalized(cross(forward, toV3(up)));
    // Both inputs are perpendicular unit vectors, so the result needs no normalizing.
    const V3 upward = cross(side, forward);
    multiplyByRows({ side.x, side.y, side.z, -dot(side, e), upward.x, upward.y, upward.z,
        -dot(upward, e), -forward.x, -forward.y, -forward.z, dot(forward, e), 0, 0, 0, 1 });
}

void Matrix4x4::translate(float x, float y, float z)
{
    // T(v) differs from the identity only in its last column, so the other columns of M stay as
    // they are.
    for (int row = 0; row < 4; ++row)
        (*this)(row, 3) += x * (*this)(row, 0) + y * (*this)(row, 1) + z * (*this)(row, 2);
}

Matrix4x4 operator*(const Matrix4x4 &a, const Matrix4x4 &b)
{
    Matrix4x4 result = a;
    float rows[16];
    for (int row = 0; row < 4; ++row) {
        for (int column = 0; column < 4; ++column)
            rows[row * 4 + column] = b(row, column);
    }
    result.multiplyByRows(rows);
    return result;
}

void Matrix4x4::multiplyByRows(const float (&p)[16])
{
    // Every entry takes part, zeros included, so an infinite or NaN entry of
    // M spreads as in a full product.
    float result[16];
    for (int row = 0; row < 4; ++row) {
        for (int column = 0; column < 4; ++column) {
            float sum = 0.0f;
            for (int k = 0; k < 4; ++k)
                sum += (*this)(row, k) * p[k * 4 + column];
            // Row 1 of column 2 goes to index 9. The sums still read M, so results gather in a
            // separate array first.
            result[column * 4 + row] = sum;
        }
    }
    std::memcpy(m_values, result, sizeof result);
}
