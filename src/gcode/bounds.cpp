/*
 * Does the arithmetic of axis-aligned boxes and of line segments, and tells file kinds by name
 * suffix. A box grows from NaN corners: extend, unite and fromPoints go through the NaN-aware
 * minimum and maximum, so an empty box adds nothing to another. Segments measure positions as a
 * fraction of their own direction vector, which spanOfBox uses to find how far a box reaches along
 * the line.
 */
#include "bounds.h"

#include "vector3dmath.h"

#include "util/matrix4x4.h"

#include <QString>

#include <algorithm>
#include <cmath>
#include <limits>

Bounds Bounds::fromPoints(const Vector3D &a, const Vector3D &b)
{
    Bounds box;
    box.m_lower = nanAwareMin(a, b);
    box.m_upper = nanAwareMax(a, b);
    return box;
}

// Leaves a box of no size at the origin, not an empty one: extending it afterwards keeps the
// origin inside. Use makeEmpty before collecting points.
void Bounds::reset() { m_lower = m_upper = Vector3D(0, 0, 0); }

void Bounds::makeEmpty()
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    m_lower = m_upper = Vector3D(nan, nan, nan);
}

// NaN on the axes where the box is empty, and so are the centre and the rectangle derived from it.
Vector3D Bounds::size() const { return v3::sub(m_upper, m_lower); }

Vector3D Bounds::center() const { return v3::add(m_lower, v3::scaled(size(), 0.5f)); }

QRectF Bounds::toRectXY() const
{
    const Vector3D s = size();
    return QRectF(m_lower[0], m_lower[1], s[0], s[1]);
}

void Bounds::unite(const Bounds &other)
{
    m_lower = nanAwareMin(m_lower, other.m_lower);
    m_upper = nanAwareMax(m_upper, other.m_upper);
}

void Bounds::zeroNaN()
{
    // Each component is tested alone, so an axis that did receive values keeps them while the
    // others become 0.
    for (int i = 0; i < 3; ++i) {
        if (std::isnan(m_lower[i]))
            m_lower[i] = 0;
        if (std::isnan(m_upper[i]))
            m_upper[i] = 0;
    }
}

Bounds Bounds::translated(const Vector3D &offset) const
{
    return fromPoints(v3::add(m_lower, offset), v3::add(m_upper, offset));
}

Bounds Bounds::transformed(const Matrix4x4 &matrix) const
{
    Bounds result;
    result.makeEmpty();
    // A rotation can turn any corner into an extreme, so all eight are mapped and a new box is
    // drawn around them. The bits of corner choose the side per axis: 5 is binary 101, upper X,
    // lower Y, upper Z. An empty box stays empty, as NaN passes through the products.
    for (int corner = 0; corner < 8; ++corner) {
        const float x = (corner & 1) ? m_upper[0] : m_lower[0];
        const float y = (corner & 2) ? m_upper[1] : m_lower[1];
        const float z = (corner & 4) ? m_upper[2] : m_lower[2];
        Vector3D mapped;
        for (int row = 0; row < 3; ++row)
            mapped[row]
                = matrix(row, 0) * x + matrix(row, 1) * y + matrix(row, 2) * z + matrix(row, 3);
        result.extend(mapped);
    }
    return result;
}

bool Bounds::contains(const Bounds &other, bool skipFlatAxes) const
{
    const Vector3D s = size();
    // Comparisons with NaN are false, so an empty other box is never found outside.
    const bool outsideX = other.m_lower[0] < m_lower[0] || other.m_upper[0] > m_upper[0];
    const bool outsideY = other.m_lower[1] < m_lower[1] || other.m_upper[1] > m_upper[1];
    if (skipFlatAxes) {
        if ((s[0] > 0 && outsideX) || (s[1] > 0 && outsideY))
            return false;
        // Written as a negation so that a NaN height counts as flat too.
        if (!(s[2] > 0))
            return true;
    } else if (outsideX || outsideY) {
        return false;
    }
    if (other.m_lower[2] < m_lower[2])
        return false;
    return !(other.m_upper[2] > m_upper[2]);
}

Vector3D Segment3D::direction() const { return v3::sub(m_end, m_start); }

float Segment3D::length() const { return v3::length(direction()); }

float Segment3D::projectionParameter(const Vector3D &point) const
{
    const Vector3D d = direction();
    const float squared = v3::dot(d, d);
    // The negated test also catches a NaN length.
    if (!(squared > 0))
        return std::numeric_limits<float>::quiet_NaN();
    // For a segment from X0 to X10 and a point at X5 this is 50 / 100 = 0.5. The value is not
    // clamped: points beyond the ends give less than 0 or more than 1.
    return v3::dot(v3::sub(point, m_start), d) / squared;
}

Segment3D Segment3D::extended(float factor) const
{
    const Vector3D d = direction();
    const float squared = v3::dot(d, d);
    const float length = std::sqrt(squared);
    // A segment of no length keeps its zero direction instead of dividing by 0, and comes back
    // unchanged.
    const Vector3D unit = squared > 0 ? v3::scaled(d, 1.0f / length) : d;
    // From X0 to X10 with factor 0.1 the delta is 1, giving X-1 to X11.
    const Vector3D delta = v3::scaled(unit, length * factor);
    return Segment3D(v3::sub(m_start, delta), v3::add(m_end, delta));
}

Segment3D Segment3D::spanOfBox(const Bounds &box) const
{
    float tmin = std::numeric_limits<float>::infinity();
    float tmax = -tmin;
    for (int corner = 0; corner < 8; ++corner) {
        const Vector3D point((corner & 1) ? box.upper()[0] : box.lower()[0],
            (corner & 2) ? box.upper()[1] : box.lower()[1],
            (corner & 4) ? box.upper()[2] : box.lower()[2]);
        // The extremes of the projection over a box lie at its corners, so the smallest and
        // largest parameter of the eight bound the span.
        const float t = projectionParameter(point);
        tmin = std::min(tmin, t);
        tmax = std::max(tmax, t);
    }
    const Vector3D d = direction();
    return Segment3D(v3::add(m_start, v3::scaled(d, tmin)), v3::add(m_start, v3::scaled(d, tmax)));
}

bool isGCodeFile(const QString &name)
{
    // The whole ending must match, so .ncc needs its own entry beside .nc.
    for (const char *suffix : { ".txt", ".nc", ".ncc", ".ngc", ".tap", ".gcode" }) {
        if (name.endsWith(QLatin1String(suffix), Qt::CaseInsensitive))
            return true;
    }
    return false;
}

bool isHeightMapFile(const QString &name)
{
    return name.endsWith(QLatin1String(".map"), Qt::CaseInsensitive);
}
