#pragma once

#include "util/matrix4x4.h"
#include "visualiser/scene/vertexdata.h"

#include <QByteArray>
#include <QVector3D>
#include <QVector>

#include <cmath>

// Vertex lists as the tests compare them: positions only, equal within float
// precision of cos and sin.
namespace vertexlists {

inline QVector<QVector3D> positions(const QVector<VertexData> &list)
{
    QVector<QVector3D> result;
    for (const VertexData &vertex : list)
        result.append(vertex.position);
    return result;
}

// The affine image of the point, as a model matrix places it.
inline QVector3D mapped(const Matrix4x4 &m, const QVector3D &p)
{
    return QVector3D(m(0, 0) * p.x() + m(0, 1) * p.y() + m(0, 2) * p.z() + m(0, 3),
        m(1, 0) * p.x() + m(1, 1) * p.y() + m(1, 2) * p.z() + m(1, 3),
        m(2, 0) * p.x() + m(2, 1) * p.y() + m(2, 2) * p.z() + m(2, 3));
}

// Where a matrix puts the origin.
inline QVector3D translation(const Matrix4x4 &m) { return mapped(m, QVector3D()); }

inline bool near(const QVector3D &a, const QVector3D &b, float tolerance = 1e-4f)
{
    return std::abs(a.x() - b.x()) <= tolerance && std::abs(a.y() - b.y()) <= tolerance
        && std::abs(a.z() - b.z()) <= tolerance;
}

inline QByteArray text(const QVector3D &v)
{
    return "(" + QByteArray::number(v.x()) + ", " + QByteArray::number(v.y()) + ", "
        + QByteArray::number(v.z()) + ")";
}

// Empty when they match, else what differs first.
inline QByteArray difference(const QVector<QVector3D> &actual, const QVector<QVector3D> &expected)
{
    if (actual.size() != expected.size())
        return "size " + QByteArray::number(actual.size()) + ", expected "
            + QByteArray::number(expected.size());
    for (int i = 0; i < actual.size(); ++i) {
        if (!near(actual.at(i), expected.at(i)))
            return "vertex " + QByteArray::number(i) + " at " + text(actual.at(i)) + ", expected "
                + text(expected.at(i));
    }
    return {};
}

} // namespace vertexlists

// Positions of the list against the expected ones.
#define COMPARE_POSITIONS(list, ...)                                                               \
    do {                                                                                           \
        const QByteArray why = vertexlists::difference(                                            \
            vertexlists::positions(list), QVector<QVector3D>(__VA_ARGS__));                        \
        QVERIFY2(why.isEmpty(), why.constData());                                                  \
    } while (false)

#define COMPARE_POINT(actual, expected)                                                            \
    QVERIFY2(vertexlists::near((actual), (expected)),                                              \
        QByteArray(vertexlists::text(actual) + " expected " + vertexlists::text(expected))         \
            .constData())
