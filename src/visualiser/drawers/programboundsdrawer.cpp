/*
 * Draws the box that the geometry info reports, as pairs of line vertices. updateData() reads the
 * bounds anew at each rebuild, draws the rectangle at the lower Z and, if the box has height, adds
 * the upper one and four uprights.
 */
#include "programboundsdrawer.h"

#include "gcode/gcodemodel.h"
#include "gui/guihelpers.h"
#include "util/fuzzycompare.h"

#include <array>

ProgramBoundsDrawer::ProgramBoundsDrawer(const GeometryInfo *info)
    : m_info(info)
{
    setColor(Qt::green);
}

void ProgramBoundsDrawer::setColor(const QColor &color)
{
    m_color = color;
    update();
}

Bounds ProgramBoundsDrawer::localBounds() { return m_info->bounds(); }

void ProgramBoundsDrawer::addLine(const QVector3D &from, const QVector3D &to)
{
    // Both ends carry the line's first point, where a dash pattern would start.
    VertexData vertex;
    vertex.color = colorToVector3D(m_color);
    vertex.data = from;
    vertex.position = from;
    lines.append(vertex);
    vertex.position = to;
    lines.append(vertex);
}

bool ProgramBoundsDrawer::updateData()
{
    lines.clear();
    const Vector3D &l = m_info->bounds().lower();
    const Vector3D &u = m_info->bounds().upper();
    // The corners go round the rectangle, so neighbours share an edge, and both heights use the
    // same order, so top[i] stands above bottom[i].
    const auto corners = [&l, &u](float z) {
        return std::array<QVector3D, 4> { QVector3D(l[0], l[1], z), QVector3D(l[0], u[1], z),
            QVector3D(u[0], u[1], z), QVector3D(u[0], l[1], z) };
    };
    const auto rectangle = [this](const std::array<QVector3D, 4> &c) {
        for (int i = 0; i < 4; ++i)
            addLine(c[i], c[(i + 1) % 4]);
    };
    const std::array<QVector3D, 4> bottom = corners(l[2]);
    rectangle(bottom);
    // Bounds from Z 0 to 0 give 4 lines, from 0 to 5 they give 12; without the test a flat box
    // would be drawn twice over, with four uprights of no length.
    if (!fuzzyCompare(l[2], u[2])) {
        const std::array<QVector3D, 4> top = corners(u[2]);
        rectangle(top);
        for (int i = 0; i < 4; ++i)
            addLine(bottom[i], top[i]);
    }
    return true;
}
