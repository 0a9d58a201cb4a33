/*
 * Declares a scene node that puts another drawable in its own place, so that the one shown can be
 * exchanged without touching the scene.
 */
#pragma once

#include "adrawable.h"

// Stands for another drawable; without one it is an empty node.
class ProxyDrawable : public ADrawable
{
    Q_OBJECT
public:
    explicit ProxyDrawable(ADrawable *target = nullptr, QObject *parent = nullptr);

    void setTarget(ADrawable *target) { m_target = target; }

    int draw(QOpenGLShaderProgram *program, double scale) override;
    void paint(QPainter *painter, const Matrix4x4 &screenMatrix, double pixelScale) override;
    Bounds bounds() override;
    Bounds localBounds() override;
    void update() override;
    void setRotation(const QVector3D &axis, double degrees) override;

private:
    // Not owned: the target must outlive its use here.
    ADrawable *m_target;
};
