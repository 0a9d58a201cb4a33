/*
 * Turns an arc move into a chain of points close enough to draw or follow as straight pieces. The
 * start, end and centre are rotated so that the arc's plane lies flat, the angles and the number
 * of pieces are worked out there, and the points are rotated back. setAxisSigns() prepares the
 * rotations that interpolate() picks from, and each interpolate() call replaces the points of the
 * one before.
 */
#include "arcinterpolator.h"

#include "gcodeparser.h"

#include "util/fuzzycompare.h"

#include <QDebug>

#include <cmath>
#include <limits>

namespace {

constexpr double Pi = 3.14159265358979323846;
constexpr double TwoPi = 2 * Pi;

// The angle of (x, y) in [0, 2 pi).
double angleOf(double x, double y)
{
    // Avoids dividing by an x near zero. The origin itself has no angle and comes out as 3 pi / 2.
    if (fuzzyCompare(x, 0))
        return y > 0 ? Pi / 2 : 3 * Pi / 2;
    const double a = std::atan(y / x);
    if (x > 0)
        return y < 0 ? TwoPi - std::fabs(a) : a;
    return y >= 0 ? Pi - std::fabs(a) : Pi + std::fabs(a);
}

int pieceCount(double value)
{
    // Written as a negation so that NaN also gives 0. The upper limit is tested before the
    // conversion, because a double too large for int has no defined result.
    if (!(value > 0))
        return 0;
    return value >= ArcInterpolator::MaxPieces ? ArcInterpolator::MaxPieces : int(value);
}

} // namespace

ArcInterpolator::ArcInterpolator()
    : m_defaultSegmentValue(double(0.1f))
{
    setAxisSigns(1, 1, 1);
}

void ArcInterpolator::setAxisSigns(float sx, float sy, float sz)
{
    // One unit normal per plane, so the signs must be 1 or -1. Each matrix turns its normal onto
    // +Z about the axis n x Z; with sy = 1 the second one maps (x, y, z) to (x, -z, y), which
    // makes Y the height.
    const float normals[3][3] = { { 0, 0, sz }, { 0, sy, 0 }, { sx, 0, 0 } };
    for (int p = 0; p < 3; ++p) {
        const float *n = normals[p];
        const double degrees = std::acos(double(n[2])) * 180.0 / Pi;
        const float radians = float(degrees) * 0.017453292f;
        const float c = std::cos(radians);
        const float s = std::sin(radians);
        const float a[3] = { n[1], -n[0], 0 };
        const float cross[3][3] = { { 0, -a[2], a[1] }, { a[2], 0, -a[0] }, { -a[1], a[0], 0 } };
        for (int r = 0; r < 3; ++r) {
            for (int k = 0; k < 3; ++k)
                m_planes[p].m[r][k] = (r == k ? c : 0) + s * cross[r][k] + (1 - c) * a[r] * a[k];
        }
    }
}

void ArcInterpolator::addPoint(const Vector3D &point)
{
    // m_lastPoint points into m_points, so it must be cleared whenever the points are reset.
    if (m_lastPoint && *m_lastPoint == point)
        return;
    m_lastPoint = new (m_points.take()) Vector3D(point);
}

void ArcInterpolator::interpolate(const MotionRecord &previous, const MotionRecord &current)
{
    m_points.reset();
    m_lastPoint = nullptr;
    double step = m_segmentValue;
    if (!(step > 0) && m_defaultSegmentValue > 0)
        step = m_defaultSegmentValue;
    const Vector3D start = previous.xyz();
    const Vector3D end = current.xyz();
    addPoint(start);

    const int plane = current.state().plane();
    const Matrix3 &m = m_planes[plane >= 1 && plane <= 3 ? plane - 1 : 0];
    const auto toPlane = [&m](const double *p, double *out) {
        for (int r = 0; r < 3; ++r)
            out[r] = double(m.m[r][0]) * p[0] + double(m.m[r][1]) * p[1] + double(m.m[r][2]) * p[2];
    };
    const auto fromPlane = [&m](double u, double v, double w) {
        Vector3D out;
        // Rows and columns are swapped against toPlane: the transpose of a rotation is its
        // inverse.
        for (int r = 0; r < 3; ++r)
            out[r] = float(double(m.m[0][r]) * u + double(m.m[1][r]) * v + double(m.m[2][r]) * w);
        return out;
    };
    const double startPoint[3] = { start[0], start[1], start[2] };
    const double endPoint[3] = { end[0], end[1], end[2] };
    double s[3], e[3];
    toPlane(startPoint, s);
    toPlane(endPoint, e);

    const ArcWords *arc = current.arcWords();
    const float *words = arc->words();
    const double radius = words[3];
    const bool clockwise = arc->isClockwise();
    double cu, cv;
    if (std::isnan(words[0]) && std::isnan(words[1]) && std::isnan(words[2])) {
        const double du = e[0] - s[0];
        const double dv = e[1] - s[1];
        // The centre lies on the chord's perpendicular bisector, and h sets how far out and on
        // which side. From (0, 0) to (6, 0) with radius 5, q is 64 and the centre is (3, 4)
        // counter-clockwise or (3, -4) clockwise; a negative radius swaps them and so selects the
        // longer arc.
        const double q = 4 * radius * radius - (du * du + dv * dv);
        double h;
        if (q < 0 && std::sqrt(du * du + dv * dv) / 2 - std::fabs(radius) > 0.001) {
            qWarning().noquote()
                << "Error computing arc radius: distance between points is too large for radius"
                << radius;
            h = std::numeric_limits<double>::quiet_NaN();
        } else if (q < 0) {
            // Half the chord exceeds the radius by at most 0.001, taken as rounding: the centre
            // becomes the chord's midpoint.
            h = 0;
        } else {
            h = -std::sqrt(q);
        }
        h = h / std::hypot(du, dv);
        if (!clockwise)
            h = -h;
        if (radius < 0)
            h = -h;
        cu = s[0] + (du - dv * h) / 2;
        cv = s[1] + (dv + du * h) / 2;
    } else {
        const double ijk[3] = { std::isnan(words[0]) ? 0.0 : words[0],
            std::isnan(words[1]) ? 0.0 : words[1], std::isnan(words[2]) ? 0.0 : words[2] };
        double c[3];
        toPlane(ijk, c);
        cu = arc->isCenterAbsolute() ? c[0] : s[0] + c[0];
        cv = arc->isCenterAbsolute() ? c[1] : s[1] + c[1];
    }
    const double r = std::isnan(radius) ? std::hypot(s[0] - cu, s[1] - cv) : std::fabs(radius);

    const double a1 = angleOf(s[0] - cu, s[1] - cv);
    const double a2 = angleOf(e[0] - cu, e[1] - cv);
    double sweep;
    // Equal angles mean a full circle, not an empty move. An end angle of 0 counts as 2 pi, so
    // counter-clockwise from 90 to 0 degrees gives 270, and clockwise gives 90.
    if (fuzzyCompare(a1, a2)) {
        sweep = TwoPi;
    } else {
        const double to = fuzzyCompare(a2, 0) ? TwoPi : a2;
        if (clockwise)
            sweep = to > a1 ? TwoPi - to + a1 : std::fabs(to - a1);
        else
            sweep = to < a1 ? TwoPi - a1 + to : std::fabs(to - a1);
    }

    int n;
    // By angle the count is cut down, so 95 degrees at a step of 10 makes 9 pieces slightly over
    // the step; by length it is rounded up.
    if (m_degreeMode && step > 0)
        n = pieceCount(std::max(sweep / (step * Pi / 180), 1.0));
    else
        n = pieceCount(std::ceil(r * sweep / step));

    // A radius too small for the chord, or a radius arc whose ends coincide, has no usable centre
    // and leaves the start point alone.
    if (!std::isfinite(cu) || !std::isfinite(cv)) {
        m_cursor.reset();
        return;
    }

    // The start is already stored and the exact end follows the loop, so n of 0 or 1 gives a
    // straight line. Height changes evenly with i, which makes a helix when the ends differ in it.
    for (int i = 1; i < n; ++i) {
        double angle = clockwise ? a1 - i * sweep / n : a1 + i * sweep / n;
        if (angle >= TwoPi)
            angle -= TwoPi;
        addPoint(fromPlane(
            cu + r * std::cos(angle), cv + r * std::sin(angle), s[2] + i * (e[2] - s[2]) / n));
    }
    addPoint(fromPlane(e[0], e[1], e[2]));
    m_cursor.reset();
}
