#pragma once

#include "visualiser/scene/adrawable.h"

// A node that only has a box: what fitting the view measures.
class BoxDrawable : public ADrawable
{
public:
    explicit BoxDrawable(const Bounds &box)
        : m_box(box)
    { }

    int draw(QOpenGLShaderProgram *, double) override { return 0; }
    void paint(QPainter *, const Matrix4x4 &, double) override { }
    Bounds bounds() override { return m_box; }
    Bounds localBounds() override { return m_box; }
    void update() override { }
    void setRotation(const QVector3D &, double) override { }

private:
    Bounds m_box;
};
