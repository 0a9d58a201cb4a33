#pragma once

#include "vector.h"

// A 4x4 matrix of floats stored by columns (the first four floats are column
// 0) and nothing else, so it can be handed to OpenGL as it is. A new matrix is
// the identity. The projection and camera operations multiply in place on the
// right: M becomes M x P.
class Matrix4x4
{
public:
    Matrix4x4();

    void setToIdentity();

    float operator()(int row, int column) const { return m_values[column * 4 + row]; }
    float &operator()(int row, int column) { return m_values[column * 4 + row]; }
    const float *data() const { return m_values; }

    void ortho(float left, float right, float bottom, float top, float nearPlane, float farPlane);
    void frustum(float left, float right, float bottom, float top, float nearPlane, float farPlane);
    void lookAt(const Vector3D &eye, const Vector3D &center, const Vector3D &up);
    // Moves what the matrix maps by v in its own frame: M becomes M x T(v).
    void translate(float x, float y, float z);

    friend Matrix4x4 operator*(const Matrix4x4 &a, const Matrix4x4 &b);

private:
    // P given row by row, as it is written down.
    void multiplyByRows(const float (&rows)[16]);

    float m_values[16];
};
