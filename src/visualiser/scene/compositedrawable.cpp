/*
 * Makes a group of drawables act as one node by looping over its children. Both box methods share
 * uniteVisible, which skips hidden children. The view travels down during draw, so a newly added
 * child learns it at the next draw.
 */
#include "compositedrawable.h"

CompositeDrawable::CompositeDrawable(QObject *parent)
    : ADrawable(parent)
{ }

QList<ADrawable *> &CompositeDrawable::children()
{
    // Asked for on access, not on the change itself: altering the list later through a kept
    // reference requests no frame.
    requestFrame();
    return m_children;
}

void CompositeDrawable::removeChild(ADrawable *child)
{
    if (m_children.removeOne(child))
        requestFrame();
}

int CompositeDrawable::draw(QOpenGLShaderProgram *program, double scale)
{
    int count = 0;
    // qAsConst keeps the loop from detaching the shared list.
    for (ADrawable *child : qAsConst(m_children)) {
        // Set before the child draws, so that a nested composite already has the view to hand on.
        child->setView(view());
        count += child->draw(program, scale);
    }
    return count;
}

void CompositeDrawable::paint(QPainter *painter, const Matrix4x4 &screenMatrix, double pixelScale)
{
    for (ADrawable *child : qAsConst(m_children))
        child->paint(painter, screenMatrix, pixelScale);
}

// Starting from the first visible box, not from the zero box, so a scene away
// from the origin is not stretched to include it.
template <class BoxOf> Bounds CompositeDrawable::uniteVisible(BoxOf boxOf) const
{
    Bounds result;
    bool first = true;
    for (ADrawable *child : m_children) {
        if (!child->isVisible())
            continue;
        // Boxes spanning 5 to 10 and 20 to 30 unite to 5 to 30; starting from zero would give 0 to
        // 30.
        if (first) {
            result = boxOf(child);
            first = false;
        } else {
            result.unite(boxOf(child));
        }
    }
    if (first)
        result.reset();
    return result;
}

Bounds CompositeDrawable::bounds()
{
    return uniteVisible([](ADrawable *child) { return child->bounds(); });
}

Bounds CompositeDrawable::localBounds()
{
    return uniteVisible([](ADrawable *child) { return child->localBounds(); });
}

void CompositeDrawable::update()
{
    for (ADrawable *child : qAsConst(m_children))
        child->update();
}

void CompositeDrawable::setRotation(const QVector3D &axis, double degrees)
{
    for (ADrawable *child : qAsConst(m_children))
        child->setRotation(axis, degrees);
}
