#pragma once

#include "util/matrix4x4.h"
#include "vertexdata.h"

#include <QVector3D>
#include <QVector>

class QColor;

// A simple solid as a wireframe: pairs of vertices for the lines list, one
// pair per segment. Primitives are values, built on the stack and asked for
// their vertices; they own nothing and are never deleted through the base.
class DrawPrimitive
{
public:
    DrawPrimitive();

    DrawPrimitive &setColor(const QColor &color);
    DrawPrimitive &setColor(const QVector3D &color);
    const QVector3D &color() const { return m_color; }
    unsigned type() const { return m_type; }
    DrawPrimitive &setType(unsigned type);
    const Matrix4x4 &matrix() const { return m_matrix; }
    // Moves in the primitive's own frame: the matrix becomes M x T(v).
    DrawPrimitive &translate(const QVector3D &v);

    // The vertices under the affine part of the matrix (no division by w).
    QVector<VertexData> vertexes() const;

protected:
    ~DrawPrimitive() = default;

    // In the primitive's own coordinates.
    virtual QVector<VertexData> makeVertexes() const = 0;

    VertexData vertex(const QVector3D &position) const;
    // The segment's two vertices, with the colour and the type.
    void appendSegment(QVector<VertexData> &list, const QVector3D &from, const QVector3D &to) const;

private:
    QVector3D m_color { 1, 0, 0 };
    Matrix4x4 m_matrix;
    unsigned m_type = VertexData::Line;
};

// A circle in the plane z = center.z, starting at angle 0; no vertices for
// fewer than one segment.
class Circle final : public DrawPrimitive
{
public:
    Circle() = default;
    Circle(const QVector3D &center, int segments, double radius);

    const QVector3D &center() const { return m_center; }
    Circle &setCenter(const QVector3D &center);
    double radius() const { return m_radius; }
    Circle &setRadius(double radius);
    int segments() const { return m_segments; }

protected:
    QVector<VertexData> makeVertexes() const override;

private:
    QVector3D m_center;
    double m_radius = 1.0;
    int m_segments = 20;
};

// Two circles from center up by height, joined by side lines, each with its
// spokes to the circle centres: 4 x segments + 6 x sideLines vertices.
class Cylinder final : public DrawPrimitive
{
public:
    Cylinder() = default;
    Cylinder(const QVector3D &center, int sideLines, int segments, double radius, double height);

    const QVector3D &center() const { return m_center; }
    Cylinder &setCenter(const QVector3D &center);
    double radius() const { return m_radius; }
    Cylinder &setRadius(double radius);
    double height() const { return m_height; }
    Cylinder &setHeight(double height);
    int segments() const { return m_segments; }
    Cylinder &setSegments(int segments);
    int sideLines() const { return m_sideLines; }
    Cylinder &setSideLines(int sideLines);

protected:
    QVector<VertexData> makeVertexes() const override;

private:
    QVector3D m_center;
    double m_radius = 10.0;
    double m_height = 10.0;
    int m_segments = 20;
    int m_sideLines = 4;
};

class Line final : public DrawPrimitive
{
public:
    Line() = default;
    Line(const QVector3D &from, const QVector3D &to);

    const QVector3D &from() const { return m_from; }
    Line &setFrom(const QVector3D &from);
    const QVector3D &to() const { return m_to; }
    Line &setTo(const QVector3D &to);

protected:
    QVector<VertexData> makeVertexes() const override;

private:
    QVector3D m_from;
    QVector3D m_to { 10, 0, 0 };
};

// A truncated rectangular pyramid hanging from its top face at center: the
// bottom face lies depth below, scaled by bottomScale (a box at 1). 24
// vertices: the top face, the bottom face, then the four lateral edges.
class Parallelepiped final : public DrawPrimitive
{
public:
    Parallelepiped() = default;
    Parallelepiped(
        const QVector3D &center, double width, double length, double depth, double bottomScale);

    const QVector3D &center() const { return m_center; }
    Parallelepiped &setCenter(const QVector3D &center);
    double width() const { return m_width; }
    Parallelepiped &setWidth(double width);
    double length() const { return m_length; }
    Parallelepiped &setLength(double length);
    double depth() const { return m_depth; }
    Parallelepiped &setDepth(double depth);
    double bottomScale() const { return m_bottomScale; }
    Parallelepiped &setBottomScale(double scale);

protected:
    QVector<VertexData> makeVertexes() const override;

private:
    QVector3D m_center;
    double m_width = 10.0;
    double m_length = 20.0;
    double m_depth = 30.0;
    double m_bottomScale = 0.5;
};

// Axis-aligned in the plane z = center.z, corners from (-x, -y) clockwise
// seen from above: 8 vertices.
class Rectangle final : public DrawPrimitive
{
public:
    Rectangle() = default;
    Rectangle(const QVector3D &center, double width, double height);

    const QVector3D &center() const { return m_center; }
    Rectangle &setCenter(const QVector3D &center);
    double width() const { return m_width; }
    Rectangle &setWidth(double width);
    double height() const { return m_height; }
    Rectangle &setHeight(double height);

protected:
    QVector<VertexData> makeVertexes() const override;

private:
    QVector3D m_center;
    double m_width = 20.0;
    double m_height = 10.0;
};

// p1 to p2, p2 to p3, p3 to p1: 6 vertices.
class Triangle final : public DrawPrimitive
{
public:
    Triangle() = default;
    Triangle(const QVector3D &p1, const QVector3D &p2, const QVector3D &p3);
    // A right triangle standing in the XZ plane: base, base + (0, 0, rise),
    // base + (run, 0, rise).
    Triangle(const QVector3D &base, double rise, double run);

    const QVector3D &p1() const { return m_p1; }
    Triangle &setP1(const QVector3D &p);
    const QVector3D &p2() const { return m_p2; }
    Triangle &setP2(const QVector3D &p);
    const QVector3D &p3() const { return m_p3; }
    Triangle &setP3(const QVector3D &p);

protected:
    QVector<VertexData> makeVertexes() const override;

private:
    QVector3D m_p1;
    QVector3D m_p2 { 10, 0, 0 };
    QVector3D m_p3 { 10, 10, 0 };
};
