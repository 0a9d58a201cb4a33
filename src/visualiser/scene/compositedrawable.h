#pragma once

#include "adrawable.h"

#include <QList>

// An inner node: forwards every operation to its children in order. It owns
// none of them; whoever creates a child deletes it.
class CompositeDrawable : public ADrawable
{
    Q_OBJECT
public:
    explicit CompositeDrawable(QObject *parent = nullptr);

    // For changing the list: the next frame shows the change.
    QList<ADrawable *> &children();
    const QList<ADrawable *> &children() const { return m_children; }
    // The first occurrence only; never deletes.
    void removeChild(ADrawable *child);

    // Every child is drawn, visible or not: a hidden leaf skips itself. Each
    // learns the composite's view here.
    int draw(QOpenGLShaderProgram *program, double scale) override;
    void paint(QPainter *painter, const Matrix4x4 &screenMatrix, double pixelScale) override;
    // The union of the visible children's boxes; the zero box without any.
    Bounds bounds() override;
    Bounds localBounds() override;
    void update() override;
    void setRotation(const QVector3D &axis, double degrees) override;

private:
    template <class BoxOf> Bounds uniteVisible(BoxOf boxOf) const;

    QList<ADrawable *> m_children;
};
