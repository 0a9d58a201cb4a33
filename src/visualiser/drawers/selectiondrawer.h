#pragma once

#include "visualiser/scene/shaderdrawable.h"

#include <QColor>
#include <QVector3D>

// One point that marks a position on a program's tool path: the end of the
// line the operator picked or the run reached. Its owner deletes it.
class SelectionDrawer : public ShaderDrawable
{
    Q_OBJECT
public:
    SelectionDrawer();

    QColor color() const { return m_color; }
    // Takes effect at the next rebuild.
    void setColor(const QColor &color) { m_color = color; }
    QVector3D point() const { return m_point; }
    // Shows the marker there.
    void setPoint(const QVector3D &point);

    bool updateData() override;

private:
    QColor m_color;
    QVector3D m_point;
};
