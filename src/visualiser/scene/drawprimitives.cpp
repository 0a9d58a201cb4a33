/*
 * Builds wireframe shapes as a flat list of vertex pairs, one pair for each line segment. A caller
 * sets up a shape and calls vertexes(), which gets the points from the shape's makeVertexes() and
 * then applies the shape's matrix. Larger shapes are put together from smaller ones: a cylinder
 * from circles and lines, a parallelepiped from rectangles and lines. The inner shapes are given
 * the outer colour but not the outer matrix, which is applied once, to the finished list.
 */
#include "drawprimitives.h"

#include "gui/guihelpers.h"

#include <QColor>

#include <cmath>

namespace {

constexpr double twoPi = 2.0 * M_PI;

} // namespace

DrawPrimitive::DrawPrimitive() = default;

// Returns the base type, so in a chain of calls the shape's own setters, such as setRadius, have
// to come first.
DrawPrimitive &DrawPrimitive::setColor(const QColor &color)
{
    m_color = colorToVector3D(color);
    return *this;
}

DrawPrimitive &DrawPrimitive::setColor(const QVector3D &color)
{
    m_color = color;
    return *this;
}

DrawPrimitive &DrawPrimitive::setType(unsigned type)
{
    m_type = type;
    return *this;
}

DrawPrimitive &DrawPrimitive::translate(const QVector3D &v)
{
    m_matrix.translate(v.x(), v.y(), v.z());
    return *this;
}

QVector<VertexData> DrawPrimitive::vertexes() const
{
    QVector<VertexData> list = makeVertexes();
    const Matrix4x4 &m = m_matrix;
    for (VertexData &vertex : list) {
        const QVector3D p = vertex.position;
        // The fourth column holds the translation: with an identity matrix moved by (0, 0, -30),
        // the point (1, 2, 0) becomes (1, 2, -30).
        vertex.position = QVector3D(m(0, 0) * p.x() + m(0, 1) * p.y() + m(0, 2) * p.z() + m(0, 3),
            m(1, 0) * p.x() + m(1, 1) * p.y() + m(1, 2) * p.z() + m(1, 3),
            m(2, 0) * p.x() + m(2, 1) * p.y() + m(2, 2) * p.z() + m(2, 3));
    }
    return list;
}

VertexData DrawPrimitive::vertex(const QVector3D &position) const
{
    VertexData vertex;
    vertex.position = position;
    vertex.color = m_color;
    vertex.type = float(m_type);
    return vertex;
}

void DrawPrimitive::appendSegment(
    QVector<VertexData> &list, const QVector3D &from, const QVector3D &to) const
{
    // The order matters: Parallelepiped finds the corners of a face by taking the first vertex of
    // each pair.
    list.append(vertex(from));
    list.append(vertex(to));
}

Circle::Circle(const QVector3D &center, int segments, double radius)
    : m_center(center)
    , m_radius(radius)
    , m_segments(segments)
{ }

Circle &Circle::setCenter(const QVector3D &center)
{
    m_center = center;
    return *this;
}

Circle &Circle::setRadius(double radius)
{
    m_radius = radius;
    return *this;
}

QVector<VertexData> Circle::makeVertexes() const
{
    QVector<VertexData> list;
    // Also keeps the division by m_segments below from meeting zero.
    if (m_segments < 1)
        return list;
    list.reserve(2 * m_segments);
    const auto point = [this](int i) {
        const double angle = i * twoPi / m_segments;
        return QVector3D(float(m_center.x() + m_radius * std::cos(angle)),
            float(m_center.y() + m_radius * std::sin(angle)), m_center.z());
    };
    QVector3D previous = point(0);
    // Runs up to and including m_segments, so the last point lies a full turn on and closes the
    // circle, to within rounding. With 4 segments the points are at 0, 90, 180, 270 and 360
    // degrees, which makes 4 pairs or 8 vertices.
    for (int i = 1; i <= m_segments; ++i) {
        const QVector3D next = point(i);
        appendSegment(list, previous, next);
        previous = next;
    }
    return list;
}

Cylinder::Cylinder(
    const QVector3D &center, int sideLines, int segments, double radius, double height)
    : m_center(center)
    , m_radius(radius)
    , m_height(height)
    , m_segments(segments)
    , m_sideLines(sideLines)
{ }

Cylinder &Cylinder::setCenter(const QVector3D &center)
{
    m_center = center;
    return *this;
}

Cylinder &Cylinder::setRadius(double radius)
{
    m_radius = radius;
    return *this;
}

Cylinder &Cylinder::setHeight(double height)
{
    m_height = height;
    return *this;
}

Cylinder &Cylinder::setSegments(int segments)
{
    m_segments = segments;
    return *this;
}

Cylinder &Cylinder::setSideLines(int sideLines)
{
    m_sideLines = sideLines;
    return *this;
}

QVector<VertexData> Cylinder::makeVertexes() const
{
    const QVector3D top = m_center + QVector3D(0, 0, float(m_height));
    QVector<VertexData> list = Circle(m_center, m_segments, m_radius).setColor(color()).vertexes();
    list += Circle(top, m_segments, m_radius).setColor(color()).vertexes();
    // Zero or negative side lines skip the loop, so the division by m_sideLines is never reached
    // and only the two circles remain.
    for (int j = 0; j < m_sideLines; ++j) {
        // The side lines are spaced on their own, not taken from the circle's vertices. They meet
        // those vertices when m_segments is a multiple of m_sideLines: with 20 and 4, at every
        // fifth one. With 20 and 3, the line at 120 degrees falls between the vertices at 108 and
        // 126 and ends slightly outside the drawn edge.
        const double angle = (twoPi / m_sideLines) * j;
        const float rx = float(m_center.x() + m_radius * std::cos(angle));
        const float ry = float(m_center.y() + m_radius * std::sin(angle));
        const QVector3D rimBottom(rx, ry, m_center.z());
        const QVector3D rimTop(rx, ry, top.z());
        list += Line(rimBottom, rimTop).setColor(color()).vertexes();
        list += Line(top, rimTop).setColor(color()).vertexes();
        list += Line(m_center, rimBottom).setColor(color()).vertexes();
    }
    return list;
}

Line::Line(const QVector3D &from, const QVector3D &to)
    : m_from(from)
    , m_to(to)
{ }

Line &Line::setFrom(const QVector3D &from)
{
    m_from = from;
    return *this;
}

Line &Line::setTo(const QVector3D &to)
{
    m_to = to;
    return *this;
}

QVector<VertexData> Line::makeVertexes() const
{
    QVector<VertexData> list;
    appendSegment(list, m_from, m_to);
    return list;
}

Parallelepiped::Parallelepiped(
    const QVector3D &center, double width, double length, double depth, double bottomScale)
    : m_center(center)
    , m_width(width)
    , m_length(length)
    , m_depth(depth)
    , m_bottomScale(bottomScale)
{ }

Parallelepiped &Parallelepiped::setCenter(const QVector3D &center)
{
    m_center = center;
    return *this;
}

Parallelepiped &Parallelepiped::setWidth(double width)
{
    m_width = width;
    return *this;
}

Parallelepiped &Parallelepiped::setLength(double length)
{
    m_length = length;
    return *this;
}

Parallelepiped &Parallelepiped::setDepth(double depth)
{
    m_depth = depth;
    return *this;
}

Parallelepiped &Parallelepiped::setBottomScale(double scale)
{
    m_bottomScale = scale;
    return *this;
}

QVector<VertexData> Parallelepiped::makeVertexes() const
{
    const QVector<VertexData> top
        = Rectangle(m_center, m_width, m_length).setColor(color()).vertexes();
    // Built around the same centre as the top and then moved down, so the scale narrows the face
    // evenly and leaves its centre below the top's. The default sizes give a top of 10 by 20 and a
    // bottom of 5 by 10, 30 lower. At scale 0 the bottom shrinks to a point where the four lateral
    // edges meet, still with 24 vertices.
    const QVector<VertexData> bottom
        = Rectangle(m_center, m_width * m_bottomScale, m_length * m_bottomScale)
              .setColor(color())
              .translate(QVector3D(0, 0, float(-m_depth)))
              .vertexes();
    QVector<VertexData> list = top + bottom;
    // Every even vertex of a face is one of its corners, in the same order.
    for (int i = 0; i < top.size(); i += 2)
        list += Line(top.at(i).position, bottom.at(i).position).setColor(color()).vertexes();
    return list;
}

Rectangle::Rectangle(const QVector3D &center, double width, double height)
    : m_center(center)
    , m_width(width)
    , m_height(height)
{ }

Rectangle &Rectangle::setCenter(const QVector3D &center)
{
    m_center = center;
    return *this;
}

Rectangle &Rectangle::setWidth(double width)
{
    m_width = width;
    return *this;
}

Rectangle &Rectangle::setHeight(double height)
{
    m_height = height;
    return *this;
}

QVector<VertexData> Rectangle::makeVertexes() const
{
    const double w2 = m_width / 2;
    const double h2 = m_height / 2;
    // Takes offsets from the centre: the default 20 by 10 at the origin gives (-10, -5), (-10, 5),
    // (10, 5) and (10, -5).
    const auto corner = [this](double dx, double dy) {
        return QVector3D(float(m_center.x() + dx), float(m_center.y() + dy), m_center.z());
    };
    const QVector3D corners[4]
        = { corner(-w2, -h2), corner(-w2, h2), corner(w2, h2), corner(w2, -h2) };
    QVector<VertexData> list;
    list.reserve(8);
    // The remainder closes the outline: at i = 3 the last corner is joined to corner 0.
    for (int i = 0; i < 4; ++i)
        appendSegment(list, corners[i], corners[(i + 1) % 4]);
    return list;
}

Triangle::Triangle(const QVector3D &p1, const QVector3D &p2, const QVector3D &p3)
    : m_p1(p1)
    , m_p2(p2)
    , m_p3(p3)
{ }

// The right angle is at m_p2. From the origin with rise 3 and run 4, the corners are (0, 0, 0),
// (0, 0, 3) and (4, 0, 3), and the sloping side is 5 long.
Triangle::Triangle(const QVector3D &base, double rise, double run)
    : m_p1(base)
    , m_p2(base + QVector3D(0, 0, float(rise)))
    , m_p3(base + QVector3D(float(run), 0, float(rise)))
{ }

Triangle &Triangle::setP1(const QVector3D &p)
{
    m_p1 = p;
    return *this;
}

Triangle &Triangle::setP2(const QVector3D &p)
{
    m_p2 = p;
    return *this;
}

Triangle &Triangle::setP3(const QVector3D &p)
{
    m_p3 = p;
    return *this;
}

QVector<VertexData> Triangle::makeVertexes() const
{
    // Each side starts where the one before ended, and the third returns to m_p1. Corners that
    // coincide or lie in line still give 6 vertices.
    QVector<VertexData> list = Line(m_p1, m_p2).setColor(color()).vertexes();
    list += Line(m_p2, m_p3).setColor(color()).vertexes();
    list += Line(m_p3, m_p1).setColor(color()).vertexes();
    return list;
}
