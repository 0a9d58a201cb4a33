/*
 * Passes drawing, painting, bounds, rebuilds and rotation on to the target; without one, nothing
 * is drawn and the bounds are a freshly reset box.
 */
#include "proxydrawable.h"

namespace {

Bounds zeroBox()
{
    Bounds box;
    box.reset();
    return box;
}

} // namespace

ProxyDrawable::ProxyDrawable(ADrawable *target, QObject *parent)
    : ADrawable(parent)
    , m_target(target)
{ }

int ProxyDrawable::draw(QOpenGLShaderProgram *program, double scale)
{
    if (!m_target)
        return 0;
    // Set before each draw, so that the target works with the view that is drawing its proxy.
    m_target->setView(view());
    return m_target->draw(program, scale);
}

void ProxyDrawable::paint(QPainter *painter, const Matrix4x4 &screenMatrix, double pixelScale)
{
    if (m_target)
        m_target->paint(painter, screenMatrix, pixelScale);
}

Bounds ProxyDrawable::bounds() { return m_target ? m_target->bounds() : zeroBox(); }

Bounds ProxyDrawable::localBounds() { return m_target ? m_target->localBounds() : zeroBox(); }

void ProxyDrawable::update()
{
    if (m_target)
        m_target->update();
}

void ProxyDrawable::setRotation(const QVector3D &axis, double degrees)
{
    if (m_target)
        m_target->setRotation(axis, degrees);
}
