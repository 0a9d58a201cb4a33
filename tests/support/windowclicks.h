#pragma once

#include <QAbstractScrollArea>
#include <QApplication>
#include <QComboBox>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPoint>
#include <QTest>
#include <QWidget>
#include <QWindow>

namespace support {

// A click of the operator's at a point of the widget, through its window as
// the window system delivers it: an open popup takes it first.
inline void clickThroughWindow(
    QWidget *widget, const QPoint &at, Qt::MouseButton button = Qt::LeftButton)
{
    QWidget *window = widget->window();
    QTest::mouseClick(window->windowHandle(), button, {}, widget->mapTo(window, at));
}

// Opens a popup of the window as the operator does, the widget named
// showing: a menu of the menu bar by a click on its title, a view's context
// menu by a right click on it, a box's list by a click on its arrow. The
// popup open, or null.
inline QWidget *openPopup(QMainWindow *window, const QString &name)
{
    if (auto *menu = window->findChild<QMenu *>(name)) {
        QMenuBar *bar = window->menuBar();
        clickThroughWindow(bar, bar->actionGeometry(menu->menuAction()).center());
    } else if (auto *view = window->findChild<QAbstractScrollArea *>(name)) {
        // Once a panel just shown has laid it out.
        QWidget *area = view->viewport();
        if (!QTest::qWaitFor([area] { return area->width() > 12 && area->height() > 12; }))
            return nullptr;
        clickThroughWindow(area, QPoint(area->width() / 2, 6), Qt::RightButton);
    } else if (auto *box = window->findChild<QComboBox *>(name)) {
        // Its panel may enable it a moment after the state it waits for.
        if (!QTest::qWaitFor([box] { return box->isEnabled(); }))
            return nullptr;
        clickThroughWindow(box, QPoint(box->width() - 6, box->height() / 2));
    }
    return QTest::qWaitFor([] { return QApplication::activePopupWidget(); })
        ? QApplication::activePopupWidget()
        : nullptr;
}

} // namespace support
