/*
 * The setters form a chain: start leads to setWindowWidget, then setWindow, setScreen and
 * setOrientation, which emits relayout. A later change enters at its own link and runs down from
 * there. Event filters watch the two widget links, signals the window and the screen. A setter
 * given the object it already holds returns at once, so repeated events do not stack up
 * connections.
 */
#include "dynamicorientation.h"

#include "util/inplacefilter.h"

#include <QDebug>
#include <QEvent>
#include <QMetaEnum>
#include <QScreen>
#include <QWidget>
#include <QWindow>

namespace {

const QSet<int> watchedEvents { QEvent::WinIdChange, QEvent::ParentChange };

} // namespace

DynamicOrientation::DynamicOrientation(QObject *parent)
    : QObject(parent)
{ }

void DynamicOrientation::start(QWidget *widget)
{
    m_startWidget = widget;
    // winId() creates the native window, without which windowHandle() further down could be null.
    widget->winId();
    QPointer<QWidget> guarded(widget);
    QPointer<DynamicOrientation> self(this);
    InplaceFilter::create(widget)->setFilter(
        [self, guarded](QEvent *) {
            if (self && guarded)
                self->setWindowWidget(guarded->window());
            return false;
        },
        watchedEvents);
    setWindowWidget(widget->window());
}

void DynamicOrientation::setWindowWidget(QWidget *widget)
{
    if (m_windowWidget ? m_windowWidget == widget : !widget)
        return;
    // The old window must no longer report. The filter's callback calls setWindow, not this
    // method, so it does not delete itself here.
    delete m_windowWidgetFilter.data();
    m_windowWidget = widget;
    qDebug() << "[dor] New window widget" << widget;
    if (!widget)
        return;
    QPointer<QWidget> guarded(widget);
    QPointer<DynamicOrientation> self(this);
    m_windowWidgetFilter = InplaceFilter::create(widget);
    m_windowWidgetFilter->setFilter(
        [self, guarded](QEvent *) {
            if (self && guarded)
                self->setWindow(guarded->windowHandle());
            return false;
        },
        watchedEvents);
    setWindow(widget->windowHandle());
}

void DynamicOrientation::setWindow(QWindow *window)
{
    if (m_window ? m_window == window : !window)
        return;
    if (m_window)
        m_window->disconnect(this);
    m_window = window;
    qDebug() << "[dor] New QWindow" << window;
    // Without a window the last screen stays connected and the last orientation stays in force.
    if (!window)
        return;
    connect(window, &QWindow::screenChanged, this, &DynamicOrientation::setScreen);
    setScreen(window->screen());
}

void DynamicOrientation::setScreen(QScreen *screen)
{
    if (m_screen ? m_screen == screen : !screen)
        return;
    if (m_screen)
        m_screen->disconnect(this);
    m_screen = screen;
    qDebug() << "[dor] New QScreen" << screen;
    if (!screen)
        return;
    // Qt reports orientationChanged only for the orientations in this mask.
    screen->setOrientationUpdateMask(Qt::PortraitOrientation | Qt::LandscapeOrientation
        | Qt::InvertedPortraitOrientation | Qt::InvertedLandscapeOrientation);
    // A sensor's reading turns the layout; without one the screen's shape
    // decides, since a platform may name an unrotated screen landscape
    // whatever its shape.
    connect(screen, &QScreen::orientationChanged, this, &DynamicOrientation::setOrientation);
    connect(screen, &QScreen::primaryOrientationChanged, this, &DynamicOrientation::setOrientation);
    setOrientation(screen->primaryOrientation());
}

void DynamicOrientation::setOrientation(Qt::ScreenOrientation orientation)
{
    // The initial Qt::PrimaryOrientation differs from any portrait or landscape value, so the
    // first screen's orientation gets through.
    if (orientation == m_orientation)
        return;
    // Stored before the signal, so that a slot asking isPortrait() gets the new value.
    m_orientation = orientation;
    Q_EMIT relayout(orientation);
    qDebug() << "[dor] Orientation changed"
             << QMetaEnum::fromType<Qt::ScreenOrientation>().valueToKey(orientation);
}

bool DynamicOrientation::isPortrait() const
{
    return m_orientation == Qt::PortraitOrientation
        || m_orientation == Qt::InvertedPortraitOrientation;
}

void DynamicOrientation::toggle()
{
    // Both portrait forms go to plain landscape, anything else to portrait. A later, different
    // report from the screen replaces the choice.
    setOrientation(isPortrait() ? Qt::LandscapeOrientation : Qt::PortraitOrientation);
}

DynamicOrientation *DynamicOrientation::find(const QObject *object)
{
    return object ? object->findChild<DynamicOrientation *>(QString(), Qt::FindDirectChildrenOnly)
                  : nullptr;
}

void DynamicOrientationChild::attach(QWidget *owner)
{
    m_owner = owner;
    // The search starts at the owner itself and needs its parents in place. A result already found
    // is kept on a second call.
    for (QObject *object = owner; object && !m_orientation; object = object->parent())
        m_orientation = DynamicOrientation::find(object);
}

bool DynamicOrientationChild::isPortrait() const
{
    return m_orientation && m_orientation->isPortrait();
}
