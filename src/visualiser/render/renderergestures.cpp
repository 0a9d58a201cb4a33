/*
 * Turns mouse, wheel and touch events on one widget into orbit angles, zoom and pan, and calls the
 * owner's matching hook after a gesture changes them. A mouse press or a new finger count stores
 * the current state and position as the start of a drag. Later moves work from that start, not
 * from the previous move, so startRotation must come before rotate and startPan before panTo.
 * Zooming moves the pan and its stored start together, which lets a pinch zoom and pan in one
 * event.
 */
#include "renderergestures.h"

#include "gui/touchevents.h"
#include "util/angles.h"

#include <QMouseEvent>
#include <QPointer>
#include <QWheelEvent>
#include <QWidget>

#include <cmath>

namespace {

constexpr double degreesPerPixel = 0.5;
// The two factors multiply to about 1.00000005, so one wheel step in and one step out restore the
// zoom to within rounding.
constexpr double zoomInFactor = 1.100000023841858;
constexpr double zoomOutFactor = 0.9090909361839294;
constexpr double minZoom = 0.1;
constexpr double maxZoom = 10.0;

} // namespace

class RendererGestures::Impl : public TouchEvents
{
public:
    explicit Impl(RendererGestures *owner)
        : m_owner(owner)
    { }

    bool eventFilter(QObject *watched, QEvent *event) override;

    void startRotation(const QPoint &position);
    void startPan(const QPoint &position);
    void rotate(const QPoint &position);
    void panTo(const QPoint &position);
    void zoomAbout(const QPointF &point, double factor);

    RendererGestures *m_owner;
    // Becomes null by itself when the widget is destroyed, so setWidget never touches a dead one.
    QPointer<QWidget> m_widget;
    double m_pitch = 90;
    double m_yaw = 0;
    double m_panX = 0;
    double m_panY = 0;
    double m_zoom = 1.0;
    double m_startPitch = 0;
    double m_startYaw = 0;
    QPoint m_startPosition;
    double m_startPanX = 0;
    double m_startPanY = 0;
    // Kept apart from m_startPosition because a mouse press starts both drags, while a touch
    // starts one or the other by finger count.
    QPoint m_startPanPosition;

protected:
    void touchCountChanged() override;

private:
    bool touchEvent(QTouchEvent *event);
    void mouseMove(QMouseEvent *event);
};

void RendererGestures::Impl::startRotation(const QPoint &position)
{
    m_startPitch = m_pitch;
    m_startYaw = m_yaw;
    m_startPosition = position;
}

void RendererGestures::Impl::startPan(const QPoint &position)
{
    m_startPanX = m_panX;
    m_startPanY = m_panY;
    m_startPanPosition = position;
}

void RendererGestures::Impl::rotate(const QPoint &position)
{
    // Dragging right lowers the yaw: from 10 degrees, 40 pixels give 10 - 20 = -10 before
    // normalizeAngle.
    m_yaw = normalizeAngle(m_startYaw - (position.x() - m_startPosition.x()) * degreesPerPixel);
    // From 80 degrees, 40 pixels down would give 100 and is held at 90. The excess still counts:
    // on the way back the pitch stays at 90 until the pointer is 20 pixels from the start.
    m_pitch = qBound(
        -90.0, m_startPitch + (position.y() - m_startPosition.y()) * degreesPerPixel, 90.0);
    m_owner->onRotationChanged();
}

void RendererGestures::Impl::panTo(const QPoint &position)
{
    // The cast to double avoids an integer division, which would give 0 for drags shorter than the
    // widget. At a width of 800, moving 200 pixels right lowers m_panX by 0.25.
    m_panX = m_startPanX - double(position.x() - m_startPanPosition.x()) / m_widget->width();
    m_panY = m_startPanY + double(position.y() - m_startPanPosition.y()) / m_widget->height();
    m_owner->onPanChanged();
}

void RendererGestures::Impl::zoomAbout(const QPointF &point, double factor)
{
    // Fingers at one point give an infinite or NaN factor, which would pass
    // the range test below and lose the view.
    if (!std::isfinite(factor) || factor <= 0)
        return;
    const double zoom = m_zoom * factor;
    // A step past the limits is dropped, not cut to fit: at 9.5 a wheel step in would give 10.45,
    // so the zoom stays 9.5.
    if (zoom < minZoom || zoom > maxZoom)
        return;
    const double d = 1 - factor;
    // Keeps the scene point under the given point in place: its offset from the centre plus the
    // pan must grow by the factor. At x = 600 of 800 with no pan, the offset is 0.25; factor 2
    // gives dx = 0.25, and 0.25 + 0.25 is twice 0.25. The vertical pan has the opposite sign.
    const double dx = -(point.x() / m_widget->width() - 0.5 + m_panX) * d;
    const double dy = (point.y() / m_widget->height() - 0.5 - m_panY) * d;
    m_panX += dx;
    m_zoom = zoom;
    m_panY += dy;
    // A drag in progress goes on without a jump.
    m_startPanX += dx;
    m_startPanY += dy;
    // The pan has changed too, but onPanChanged is not called here, so an override of this hook
    // has to take up both.
    m_owner->onZoomChanged();
}

void RendererGestures::Impl::touchCountChanged()
{
    // Starting afresh from the current state keeps the view from jumping when one of two fingers
    // lifts. Other counts start nothing.
    const QList<QTouchEvent::TouchPoint> &points = touchPoints();
    if (points.size() == 1)
        startRotation(points.first().pos().toPoint());
    else if (points.size() == 2)
        startPan(touchCenter().toPoint());
}

bool RendererGestures::Impl::eventFilter(QObject *, QEvent *event)
{
    switch (event->type()) {
    case QEvent::MouseButtonPress: {
        const QPoint position = static_cast<QMouseEvent *>(event)->pos();
        // Both drags start whatever the button, since mouseMove alone decides which one applies.
        startRotation(position);
        startPan(position);
        return false;
    }
    case QEvent::MouseMove:
        mouseMove(static_cast<QMouseEvent *>(event));
        return false;
    case QEvent::Wheel: {
        const auto *wheel = static_cast<QWheelEvent *>(event);
        const QPoint position = wheel->position().toPoint();
        // Only the sign counts, not the size of the delta; a purely horizontal scroll does
        // nothing.
        if (wheel->angleDelta().y() > 0)
            zoomAbout(position, zoomInFactor);
        else if (wheel->angleDelta().y() < 0)
            zoomAbout(position, zoomOutFactor);
        return false;
    }
    case QEvent::TouchBegin:
    case QEvent::TouchUpdate:
    case QEvent::TouchEnd:
        return touchEvent(static_cast<QTouchEvent *>(event));
    default:
        return false;
    }
}

void RendererGestures::Impl::mouseMove(QMouseEvent *event)
{
    // Left or plain middle rotates, right or Shift with middle pans. Left and right together do
    // both, and a move without buttons does neither.
    const Qt::MouseButtons buttons = event->buttons();
    const bool shift = event->modifiers() & Qt::ShiftModifier;
    const bool left = buttons & Qt::LeftButton;
    const bool middle = buttons & Qt::MiddleButton;
    if (left || (middle && !shift))
        rotate(event->pos());
    if ((buttons & Qt::RightButton) || (middle && shift))
        panTo(event->pos());
}

bool RendererGestures::Impl::touchEvent(QTouchEvent *event)
{
    const QList<QTouchEvent::TouchPoint> &points = update(event);
    if (points.size() == 1 && event->type() == QEvent::TouchBegin) {
        // A touch on a view button lying over the surface is the button's.
        if (m_widget) {
            const QPoint inside = m_widget->mapFromGlobal(points.first().screenPos().toPoint());
            const QWidget *child = m_widget->childAt(inside);
            if (child && child != m_widget)
                return false;
        }
    } else if (points.size() == 1 && event->type() == QEvent::TouchUpdate) {
        rotate(points.first().pos().toPoint());
    } else if (points.size() == 2 && event->type() == QEvent::TouchUpdate) {
        const QTouchEvent::TouchPoint &a = points.at(0);
        const QTouchEvent::TouchPoint &b = points.at(1);
        const QPointF center = (a.pos() + b.pos()) / 2;
        const float distance = float(QLineF(a.pos(), b.pos()).length());
        // The factor covers only the step since the last event: fingers going from 100 to 110
        // pixels apart give 1.1.
        const float lastDistance = float(QLineF(a.lastPos(), b.lastPos()).length());
        zoomAbout(center, double(distance / lastDistance));
        // Must follow zoomAbout: panTo recomputes the pan from its stored start, which zoomAbout
        // has already shifted, so the zoom's correction survives.
        panTo(center.toPoint());
    }
    return true;
}

RendererGestures::RendererGestures()
    : m_impl(new Impl(this))
{ }

RendererGestures::~RendererGestures() { delete m_impl; }

void RendererGestures::setWidget(QWidget *w)
{
    if (m_impl->m_widget && m_impl->m_widget == w)
        return;
    if (m_impl->m_widget)
        m_impl->m_widget->removeEventFilter(m_impl);
    m_impl->m_widget = w;
    if (!w)
        return;
    w->installEventFilter(m_impl);
    // Without this attribute Qt sends the widget no touch events.
    w->setAttribute(Qt::WA_AcceptTouchEvents);
}

void RendererGestures::angles(double &pitch, double &yaw) const
{
    pitch = m_impl->m_pitch;
    yaw = m_impl->m_yaw;
}

// Calls no hook and does not bound the pitch. A drag in progress keeps its old start, so its next
// move replaces these angles.
void RendererGestures::setAngles(double pitch, double yaw)
{
    m_impl->m_pitch = pitch;
    m_impl->m_yaw = yaw;
}

double RendererGestures::zoom() const { return m_impl->m_zoom; }

void RendererGestures::pan(double &x, double &y) const
{
    x = m_impl->m_panX;
    y = m_impl->m_panY;
}

void RendererGestures::resetZoomPan()
{
    m_impl->m_zoom = 1.0;
    m_impl->m_panX = 0;
    m_impl->m_panY = 0;
}
