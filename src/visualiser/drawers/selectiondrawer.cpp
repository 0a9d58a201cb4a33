/*
 * Builds one point vertex from the stored position and colour; moving the point also shows it and
 * asks for an update.
 */
#include "selectiondrawer.h"

#include "gui/guihelpers.h"

SelectionDrawer::SelectionDrawer() { setPointSize(6); }

void SelectionDrawer::setPoint(const QVector3D &point)
{
    m_point = point;
    setVisible(true);
    update();
}

bool SelectionDrawer::updateData()
{
    points.clear();
    VertexData vertex;
    vertex.position = m_point;
    vertex.color = colorToVector3D(m_color);
    vertex.data = pointData();
    vertex.type = VertexData::Point;
    points.append(vertex);
    return true;
}
