/*
 * Builds a box of twelve dashed edges from the machine's size and moves it by the work offset. A
 * new size needs both fresh vertices and a fresh position, whereas a new offset changes just the
 * position and a new colour just the vertices.
 */
#include "machineboundsdrawer.h"

#include "gui/guihelpers.h"

#include <cmath>

MachineBoundsDrawer::MachineBoundsDrawer()
    : ShaderDrawable(nullptr)
{
    m_localBounds.reset();
}

void MachineBoundsDrawer::setSize(const Vector3D &size)
{
    m_size = size;
    setWorkOffset(m_workOffset);
    update();
}

void MachineBoundsDrawer::setWorkOffset(const Vector3D &offset)
{
    m_workOffset = offset;
    float shift[3];
    // With size (300, 200, 0) and offset (10, 20, 5) the position becomes (-10, -20, 0): Z has no
    // travel and keeps 0.
    for (int i = 0; i < 3; ++i)
        shift[i] = std::abs(m_size[i]) > 0 ? -offset[i] : 0.0f;
    setPosition(QVector3D(shift[0], shift[1], shift[2]));
}

void MachineBoundsDrawer::setColor(const QColor &color)
{
    m_color = color;
    update();
}

Bounds MachineBoundsDrawer::localBounds() { return m_localBounds; }

bool MachineBoundsDrawer::updateData()
{
    const float sx = m_size[0];
    const float sy = m_size[1];
    const float sz = m_size[2];
    const QVector3D corners[8] = { { 0, 0, 0 }, { sx, 0, 0 }, { sx, sy, 0 }, { 0, sy, 0 },
        { 0, 0, sz }, { sx, 0, sz }, { sx, sy, sz }, { 0, sy, sz } };
    // Bottom face, top face, then the four vertical edges.
    const int edges[12][2] = { { 0, 1 }, { 1, 2 }, { 2, 3 }, { 3, 0 }, { 4, 5 }, { 5, 6 }, { 6, 7 },
        { 7, 4 }, { 0, 4 }, { 1, 5 }, { 3, 7 }, { 2, 6 } };
    const QVector3D color = colorToVector3D(m_color);
    lines.clear();
    for (const auto &edge : edges) {
        const QVector3D &start = corners[edge[0]];
        // The dash pattern starts at the edge's first point.
        lines.append(VertexData { start, color, start, VertexData::Dash });
        lines.append(VertexData { corners[edge[1]], color, start, VertexData::Dash });
    }
    // Set together with the vertices, so localBounds() describes the box last built, before the
    // position is applied.
    m_localBounds = Bounds::fromPoints(Vector3D(0, 0, 0), m_size);
    return true;
}
