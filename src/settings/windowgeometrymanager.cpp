#include "windowgeometrymanager.h"

#include "mainstates.h"
#include "util/inplacefilter.h"

#include <QEvent>
#include <QPointer>
#include <QWidget>
#include <QtDebug>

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
    if (it != m_geometries.cend())
        widget->restoreGeometry(it.value());
}
