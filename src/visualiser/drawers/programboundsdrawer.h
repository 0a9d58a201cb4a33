#pragma once

#include "visualiser/scene/shaderdrawable.h"

#include <QColor>

class GeometryInfo;

// The box around a program's tool path; a rectangle when the program is flat.
class ProgramBoundsDrawer : public ShaderDrawable
{
    Q_OBJECT
public:
    // The info belongs to the program's geometry, which outlives the drawer.
    explicit ProgramBoundsDrawer(const GeometryInfo *info);

    QColor color() const { return m_color; }
    void setColor(const QColor &color);

    Bounds localBounds() override;
    bool updateData() override;

private:
    void addLine(const QVector3D &from, const QVector3D &to);

    const GeometryInfo *m_info;
    QColor m_color;
};
