#include "windowgeometrymanager.h"

#include "mainstates.h"
#include "util/inplacefilter.h"

#include <QDataStream>
#include <QEvent>
#include <QGuiApplication>
#include <QPointer>
#include <QScreen>
#include <QWidget>
#include <QtDebug>

namespace {

// The window's own rectangle as QWidget::saveGeometry writes it from format
// 3 on; invalid for an older form, a maximised or full-screen window, or
// bytes that are no saved geometry.
QRect savedWindowRect(const QByteArray &geometry)
{
    QDataStream stream(geometry);
    stream.setVersion(QDataStream::Qt_4_0);
    quint32 magic = 0;
    quint16 major = 0;
    quint16 minor = 0;
    QRect frame;
    QRect normal;
    qint32 screen = 0;
    quint8 maximized = 0;
    quint8 fullScreen = 0;
    qint32 screenWidth = 0;
    QRect rect;
    stream >> magic >> major >> minor >> frame >> normal >> screen >> maximized >> fullScreen
        >> screenWidth >> rect;
    if (stream.status() != QDataStream::Ok || magic != 0x1D9D0CB || major < 3 || maximized
        || fullScreen)
        return {};
    return rect;
}

} // namespace

WindowGeometryManager::WindowGeometryManager(const MainStates &states, QObject *parent)
    : QObject(parent)
    , m_geometries(states.WindowGeometry.value())
{ }

WindowGeometryManager::~WindowGeometryManager() = default;

WindowGeometryManager *WindowGeometryManager::instance()
{
    // The only kind of source there is.
    return static_cast<WindowGeometryManager *>(WindowGeometrySource::current());
}

void WindowGeometryManager::manage(QWidget *widget)
{
    const QString name = widget->objectName();
    if (name.isEmpty()) {
        qWarning() << "WindowGeometryManager. Can't manage QWidget without name" << widget;
        return;
    }
    restore(widget, name);
    // A widget may outlive the manager; its filters then do nothing.
    const QPointer<WindowGeometryManager> manager(this);
    InplaceFilter::create(widget)->setFilter(
        [manager, widget, name](QEvent *) {
            if (manager)
                manager->restore(widget, name);
            return false;
        },
        { QEvent::Show });
    InplaceFilter::create(widget)->setFilter(
        [manager, widget, name](QEvent *) {
            if (manager)
                manager->m_geometries.insert(name, widget->saveGeometry());
            return false;
        },
        { QEvent::Hide });
}

void WindowGeometryManager::restore(QWidget *widget, const QString &name)
{
    const auto it = m_geometries.constFind(name);
    if (it == m_geometries.cend())
        return;
    widget->restoreGeometry(it.value());
    // Qt moves a restored window down to leave room for a title bar, which a
    // screen without a window manager never draws: such a window crept 20 px
    // down at each start, its bottom off the screen. A saved place that lies
    // wholly in a screen's room for windows is taken as it was.
    const QRect saved = savedWindowRect(it.value());
    if (!widget->isWindow() || !saved.isValid() || widget->geometry() == saved)
        return;
    const QScreen *screen = QGuiApplication::screenAt(saved.center());
    if (screen && screen->availableGeometry().contains(saved))
        widget->setGeometry(saved);
}
