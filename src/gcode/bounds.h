#pragma once

#include "util/vector.h"

#include <QRectF>

#include <cmath>

class Matrix4x4;

// Minimum and maximum that let a NaN stand for "nothing yet".
inline double nanAwareMin(double a, double b)
{
    if (std::isnan(a))
        return b;
    return std::isnan(b) || b > a ? a : b;
}

inline double nanAwareMax(double a, double b)
{
    if (std::isnan(a))
        return b;
    return !std::isnan(b) && b > a ? b : a;
}

inline double nanTo(double value, double fallback) { return std::isnan(value) ? fallback : value; }

// Component by component; the floats widen to double and back exactly.
inline Vector3D nanAwareMin(const Vector3D &a, const Vector3D &b)
{
    return Vector3D(float(nanAwareMin(a[0], b[0])), float(nanAwareMin(a[1], b[1])),
        float(nanAwareMin(a[2], b[2])));
}

inline Vector3D nanAwareMax(const Vector3D &a, const Vector3D &b)
{
    return Vector3D(float(nanAwareMax(a[0], b[0])), float(nanAwareMax(a[1], b[1])),
        float(nanAwareMax(a[2], b[2])));
}

// An axis-aligned box. With NaN corners it is empty, and the first point it
// is extended by defines both corners.
class Bounds
{
public:
    Bounds() = default;
    static Bounds fromPoints(const Vector3D &a, const Vector3D &b);

    void reset();
    void makeEmpty();

    const Vector3D &lower() const { return m_lower; }
    const Vector3D &upper() const { return m_upper; }
    Vector3D size() const;
    Vector3D center() const;
    QRectF toRectXY() const;

    void unite(const Bounds &other);
    void extend(const Vector3D &point)
    {
        m_lower = nanAwareMin(m_lower, point);
        m_upper = nanAwareMax(m_upper, point);
    }
    void zeroNaN();
    Bounds translated(const Vector3D &offset) const;
    Bounds transformed(const Matrix4x4 &matrix) const;
    // Whether the other box lies inside; with skipFlatAxes an axis along which
    // this box has no extent does not count (Z only for a flat box).
    bool contains(const Bounds &other, bool skipFlatAxes) const;

    bool operator==(const Bounds &other) const
    {
        return m_lower == other.m_lower && m_upper == other.m_upper;
    }
    bool operator!=(const Bounds &other) const { return !(*this == other); }

private:
    Vector3D m_lower;
    Vector3D m_upper;
};

class Segment3D
{
public:
    Segment3D() = default;
    Segment3D(const Vector3D &start, const Vector3D &end)
        : m_start(start)
        , m_end(end)
    { }

    const Vector3D &start() const { return m_start; }
    const Vector3D &end() const { return m_end; }
    Vector3D direction() const;
    float length() const;
    // Where the point's projection falls on the line, 0 at start and 1 at
    // end; NaN for a segment of no length.
    float projectionParameter(const Vector3D &point) const;
    // Longer at both ends by factor times the length.
    Segment3D extended(float factor) const;
    // The part of the segment's line that spans the box.
    Segment3D spanOfBox(const Bounds &box) const;

    bool operator==(const Segment3D &other) const
    {
        return m_start == other.m_start && m_end == other.m_end;
    }
    bool operator!=(const Segment3D &other) const { return !(*this == other); }

private:
    Vector3D m_start;
    Vector3D m_end;
};

// By the name's suffix, in any letter case.
bool isGCodeFile(const QString &name);
bool isHeightMapFile(const QString &name);
