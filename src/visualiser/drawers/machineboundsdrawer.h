#pragma once

#include "util/vector.h"
#include "visualiser/scene/shaderdrawable.h"

#include <QColor>

// The machine's travel as a dashed box from machine zero, placed in work
// coordinates by minus the work offset; an axis without travel is not
// shifted, so a flat machine stays on the work plane.
class MachineBoundsDrawer : public ShaderDrawable
{
    Q_OBJECT
public:
    MachineBoundsDrawer();

    const Vector3D &size() const { return m_size; }
    // Applies the stored work offset again: its effect depends on the size.
    void setSize(const Vector3D &size);
    // Moves the box; the vertices stay as they are.
    void setWorkOffset(const Vector3D &offset);
    void setColor(const QColor &color);

    Bounds localBounds() override;
    bool updateData() override;

private:
    Vector3D m_workOffset { 0, 0, 0 };
    Vector3D m_size { 0, 0, 0 };
    QColor m_color = Qt::gray;
    Bounds m_localBounds;
};
