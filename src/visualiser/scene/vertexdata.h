#pragma once

#include <QVector3D>
#include <QVector>

#include <cstddef>

// One vertex as the built-in shaders read it, stored in the vertex buffer
// exactly as in memory.
struct VertexData
{
    // The shading types; the primitive follows from the list a vertex is in.
    enum Type {
        Line = 0,
        // data: the start point of the segment.
        Dash = 1,
        DashDot = 2,
        // data x: the point size in pixels.
        Point = 3,
        // data y, z: the texture coordinates.
        Triangle = 4,
    };

    QVector3D position;
    QVector3D color;
    QVector3D data;
    float type = Line;
};

static_assert(sizeof(VertexData) == 40, "the shaders read 40-byte vertices");
static_assert(offsetof(VertexData, position) == 0, "a_position at 0");
static_assert(offsetof(VertexData, color) == 12, "a_color at 12");
static_assert(offsetof(VertexData, data) == 24, "a_data at 24");
static_assert(offsetof(VertexData, type) == 36, "a_type at 36");

// The vertex lists of one drawable, uploaded into one buffer as triangles,
// then lines, then points.
struct Vertexes
{
    QVector<VertexData> lines;
    QVector<VertexData> points;
    QVector<VertexData> triangles;
};
