/*
 * Holds a node's visibility and view and forwards frame requests to that view; setting the same
 * visibility again asks for nothing, and requests without a view are dropped.
 */
#include "adrawable.h"

#include "sceneview.h"

ADrawable::ADrawable(QObject *parent)
    : QObject(parent)
{ }

void ADrawable::setVisible(bool visible)
{
    if (visible == m_visible)
        return;
    m_visible = visible;
    requestFrame();
}

void ADrawable::setView(SceneView *view)
{
    if (m_view != view)
        m_view = view;
}

void ADrawable::requestFrame() const
{
    if (m_view)
        m_view->requestFrame();
}

void ADrawable::requestOverlayFrame() const
{
    if (m_view)
        m_view->requestOverlayFrame();
}
