/*
 * Turns one-finger touches on a scroll area's viewport into scrolling with a glide, or hands them
 * on as mouse input. A touch starts undecided and becomes a swipe, a widget's own drag or a long
 * press, depending on how far and how soon the finger moves. A swipe runs through beginDrag(),
 * dragTo() and release(), which may start the glide timer; glideStep() then scrolls on with
 * falling speed. Drag and glide share scrollBy() and the velocity, so reaching the end of the
 * content clears the speed for both.
 */
#include "swipescroller.h"

#include "touchcontextmenu.h"
#include "touchmousesynthesizer.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QScrollBar>

#include <cmath>

namespace {

constexpr int glideIntervalMs = 16;
// The same time as glideIntervalMs, in seconds; change both together or the glide's distance no
// longer matches its speed.
constexpr double glideStepSeconds = 0.016;
constexpr double glideDecay = 0.96;
// Below this speed on both axes (pixels per second) nothing glides.
constexpr double stopSpeed = 10;
// A sample that jumps this far on an axis is noise, not a drag.
constexpr int maxSampleJump = 300;
constexpr int axisDecisionDistance = 25;
// Longer than boostWindowMs, so a drag that caught no glide is never boosted.
constexpr qint64 noGlideCaught = 1100;
// A flick that catches a glide this soon after it started gets faster.
constexpr qint64 boostWindowMs = 549;
constexpr double boostFactor = 3;

QPoint nearestPoint(const QPointF &p) { return p.toPoint(); }

} // namespace

SwipeScroller::SwipeScroller(QAbstractScrollArea *area)
    : TouchEvents(area)
    , m_synthesizer(std::make_unique<TouchMouseSynthesizer>())
    , m_area(area)
    , m_viewport(area->viewport())
    , m_msSinceGlide(noGlideCaught)
    , m_longPressTimer(new QTimer(this))
{
    if (auto *view = qobject_cast<QAbstractItemView *>(area)) {
        // Bar values become pixels, which the finger moves by.
        view->setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
        view->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    }
    m_viewport->setAttribute(Qt::WA_AcceptTouchEvents);
    m_viewport->installEventFilter(this);
    QObject::connect(&m_glideTimer, &QTimer::timeout, this, [this] { glideStep(); });
    m_glideTimer.setInterval(glideIntervalMs);
    m_longPressTimer->setSingleShot(true);
    QObject::connect(m_longPressTimer, &QTimer::timeout, this, [this] { onLongPress(); });
    // The press is held back until the gesture is known. A tap or a widget's drag flushes it; a
    // swipe or long press does not.
    m_synthesizer->setDeferred(true);
}

SwipeScroller::~SwipeScroller() = default;

bool SwipeScroller::eventFilter(QObject *watched, QEvent *event)
{
    if (watched != m_viewport)
        return QObject::eventFilter(watched, event);
    const QEvent::Type type = event->type();
    if (type != QEvent::TouchBegin && type != QEvent::TouchUpdate && type != QEvent::TouchEnd)
        return false;
    auto *touch = static_cast<QTouchEvent *>(event);
    // Comes first, because the handlers below read the finger count and positions from it.
    update(touch);
    if (type == QEvent::TouchBegin) {
        if (!touchBegin(touch))
            return false;
    } else if (type == QEvent::TouchUpdate) {
        if (!touchUpdate(touch))
            return false;
    } else {
        touchEnd(touch);
    }
    // A TouchBegin has to be accepted for the updates and the end of the same touch to be
    // delivered.
    event->accept();
    return true;
}

bool SwipeScroller::touchBegin(QTouchEvent *event)
{
    if (pointCount() != 1)
        return false;
    m_touchStart = touchPoints().first().pos();
    // Drops what an earlier swipe or long press left unsent, so that it cannot go out with this
    // touch.
    m_synthesizer->clearQueue();
    m_synthesizer->handle(m_viewport, event);
    if (m_glideTimer.isActive()) {
        // The finger catches a glide: it stops, and the press is never sent.
        startSwipe(fingerPosition());
    } else if (m_synthesizer->hasDoubleClick()) {
        m_state = PassThrough;
        m_synthesizer->flush();
    } else {
        m_state = Undecided;
        m_longPressTimer->start(TouchContextMenu::longPressMs());
    }
    return true;
}

bool SwipeScroller::touchUpdate(QTouchEvent *event)
{
    if (pointCount() != 1)
        return false;
    switch (m_state) {
    case PassThrough:
        m_synthesizer->handle(m_viewport, event);
        m_synthesizer->flush();
        break;
    case Swiping:
        dragTo(fingerPosition());
        break;
    case LongPressed:
        break;
    case Undecided: {
        const QPointF p = touchPoints().first().pos();
        const double distance
            = std::abs(p.x() - m_touchStart.x()) + std::abs(p.y() - m_touchStart.y());
        if (distance <= QApplication::startDragDistance())
            break;
        // Read before stop(), after which it would be -1. With a long press of 500 ms, a finger
        // that moves after 300 ms has 200 left, less than half, and drags in the widget; one that
        // moves after 100 ms has 400 left and swipes.
        const int remaining = m_longPressTimer->remainingTime();
        const int half = m_longPressTimer->interval() / 2;
        m_longPressTimer->stop();
        if (remaining < half) {
            // The finger rested before moving: the widget drags or selects.
            m_state = PassThrough;
            m_synthesizer->handle(m_viewport, event);
            m_synthesizer->flush();
        } else {
            startSwipe(fingerPosition());
        }
        break;
    }
    }
    return true;
}

void SwipeScroller::touchEnd(QTouchEvent *event)
{
    m_longPressTimer->stop();
    switch (m_state) {
    case Swiping:
        release();
        break;
    case Undecided:
    case PassThrough:
        // For a touch still undecided this is a tap: the held press and this release go out
        // together.
        m_synthesizer->handle(m_viewport, event);
        m_synthesizer->flush();
        break;
    case LongPressed:
        break;
    }
}

void SwipeScroller::onLongPress()
{
    // From here the moves and the lift of this touch are ignored, so the held press never becomes
    // a click under the menu.
    m_state = LongPressed;
    if (pointCount() == 1)
        TouchContextMenu::showContextMenu(m_viewport, fingerPosition());
}

void SwipeScroller::startSwipe(const QPoint &p)
{
    m_state = Swiping;
    // Asked before beginDrag() stops the timer. After a caught glide the first sample is blended
    // with the glide's speed instead of replacing it.
    m_firstSample = !m_glideTimer.isActive();
    beginDrag(p);
}

void SwipeScroller::beginDrag(const QPoint &p)
{
    m_dragging = true;
    m_sampled = false;
    m_lastPosition = p;
    m_dragStart = p;
    if (!m_glideTimer.isActive()) {
        m_axisDecided = false;
        m_verticalOnly = false;
        m_horizontalOnly = false;
        m_msSinceGlide = noGlideCaught;
        stop();
    } else {
        // The caught glide's axis and speed carry on into this drag.
        m_msSinceGlide = m_glideClock.isValid() ? m_glideClock.elapsed() : noGlideCaught;
        // Only the timer is stopped: stop() would also clear the velocity, which this drag
        // continues from.
        m_glideTimer.stop();
        m_previousVelocity = m_releaseVelocity;
    }
    m_sampleClock.restart();
}

void SwipeScroller::dragTo(const QPoint &p)
{
    if (!m_dragging)
        return;
    // Tells release() that the finger moved after the press; a swipe without a sample never
    // glides.
    m_sampled = true;
    const QPoint delta = p - m_lastPosition;
    const qint64 elapsed = m_sampleClock.restart();
    if (std::abs(delta.x()) > maxSampleJump || std::abs(delta.y()) > maxSampleJump) {
        // The sample is dropped but its position is kept, so the next delta is measured from here
        // and does not repeat the jump.
        m_lastPosition = p;
        return;
    }
    const double dt = elapsed / 1000.0;
    // Two samples within the same millisecond give no time to divide by; the content still moves,
    // only the speed stays as it was.
    if (dt > 0) {
        const double h = std::min(0.1, dt);
        const Velocity sample { delta.x() / h, delta.y() / h };
        if (m_firstSample) {
            m_velocity = sample;
            m_firstSample = false;
        } else {
            // The older the last sample, the less the old speed counts. After 16 ms a is about
            // 0.82, so a speed of 500 and a sample of 1000 give about 591.
            const double a = std::exp(-h / 0.08);
            m_velocity.x = a * m_velocity.x + (1 - a) * sample.x;
            m_velocity.y = a * m_velocity.y + (1 - a) * sample.y;
        }
        // The caught glide's speed fades while the finger drags, to about 38 % after 0.1 s, so a
        // long drag gains little from it in release().
        const double decay = std::pow(0.85, 60 * h);
        m_previousVelocity.x *= decay;
        m_previousVelocity.y *= decay;
    }
    decideAxis(p);
    scrollBy(delta.x(), delta.y());
    m_lastPosition = p;
}

// Locks the drag to one axis once its speed is over 1.5 times the other's: 300 against 100 locks,
// 300 against 250 does not. If neither wins within axisDecisionDistance, the drag stays free on
// both axes. A drag that caught a glide keeps the glide's decision.
void SwipeScroller::decideAxis(const QPoint &p)
{
    if (m_axisDecided)
        return;
    const int travelled = std::abs(p.x() - m_dragStart.x()) + std::abs(p.y() - m_dragStart.y());
    if (travelled > axisDecisionDistance) {
        m_axisDecided = true;
        return;
    }
    const double vx = std::abs(m_velocity.x);
    const double vy = std::abs(m_velocity.y);
    if (vx > 0.1 && vx > 1.5 * vy) {
        m_axisDecided = true;
        m_horizontalOnly = true;
    } else if ((vx > 0.1 || vy > 0.1) && vy > 1.5 * vx) {
        m_axisDecided = true;
        m_verticalOnly = true;
    }
}

void SwipeScroller::scrollBy(int dx, int dy)
{
    // The content follows the finger, so the bars move against the delta.
    if (!m_verticalOnly && dx != 0) {
        QScrollBar *bar = m_area->horizontalScrollBar();
        const int before = bar->value();
        bar->setValue(before - dx);
        // The bar clamps at its ends, so a shorter move than asked for means the end was reached:
        // from 5, a dx of 20 moves it by 5 only. A free drag then still tries the vertical bar.
        if (before - bar->value() == dx) {
            if (m_horizontalOnly || dy == 0)
                return;
            QScrollBar *vertical = m_area->verticalScrollBar();
            vertical->setValue(vertical->value() - dy);
            return;
        }
        if (m_horizontalOnly) {
            stop();
            return;
        }
    } else if (m_horizontalOnly) {
        stop();
        return;
    }
    // Nothing left to move. A finger resting between samples loses its speed here, and a glide
    // ends here once its step rounds to zero, below about 31 pixels per second.
    if (dy == 0) {
        stop();
        return;
    }
    QScrollBar *bar = m_area->verticalScrollBar();
    const int before = bar->value();
    bar->setValue(before - dy);
    if (before - bar->value() != dy)
        stop();
}

// Ends a glide and clears the speeds, but leaves the drag and its axis alone: a finger still down
// goes on scrolling and builds up speed anew.
void SwipeScroller::stop()
{
    m_glideTimer.stop();
    m_glideClock.invalidate();
    m_velocity = {};
    m_previousVelocity = {};
}

void SwipeScroller::release()
{
    if (!m_dragging)
        return;
    m_dragging = false;
    // A finger that caught a glide and lifted without moving stopped it; the
    // caught speed must not start it again.
    if (!m_sampled) {
        stop();
        return;
    }
    if (m_verticalOnly)
        m_velocity.x = 0;
    if (m_horizontalOnly)
        m_velocity.y = 0;
    // Flicks in the same direction add up: 800 with 500 left of the caught glide gives 2300. One
    // in the other direction, or one that caught the glide too late, keeps its own speed.
    const auto boost = [this](double &velocity, double previous) {
        const bool sameWay = (velocity > 0 && previous > 0) || (velocity < 0 && previous < 0);
        if (sameWay && m_msSinceGlide <= boostWindowMs)
            velocity += boostFactor * previous;
    };
    boost(m_velocity.x, m_previousVelocity.x);
    boost(m_velocity.y, m_previousVelocity.y);
    // Kept with the boost included, for the next drag that catches this glide.
    m_releaseVelocity = m_velocity;
    if (std::hypot(m_velocity.x, m_velocity.y) > stopSpeed) {
        m_glideTimer.start();
        m_glideClock.start();
    }
}

void SwipeScroller::glideStep()
{
    // Each step keeps 96 % of the speed: 1000 pixels per second becomes 960, which scrolls 15
    // pixels.
    m_velocity.x *= glideDecay;
    m_velocity.y *= glideDecay;
    if (std::abs(m_velocity.x) < stopSpeed && std::abs(m_velocity.y) < stopSpeed) {
        stop();
        return;
    }
    scrollBy(qRound(m_velocity.x * glideStepSeconds), qRound(m_velocity.y * glideStepSeconds));
}

QPoint SwipeScroller::fingerPosition() const { return nearestPoint(touchPoints().first().pos()); }
