#pragma once

#include <QObject>
#include <QPointer>

class InplaceFilter;
class QScreen;
class QWidget;
class QWindow;

// Follows the orientation of the screen the main window lies on, through the
// chain window widget, native window, screen, orientation, re-attaching at
// each link that changes, and announces every change with relayout. The
// screen's shape gives the orientation until a sensor reports another.
class DynamicOrientation : public QObject
{
    Q_OBJECT
public:
    explicit DynamicOrientation(QObject *parent = nullptr);

    // Begins following widget's window; the first orientation taken over
    // emits relayout before this returns.
    void start(QWidget *widget);

    void setWindowWidget(QWidget *widget);
    void setWindow(QWindow *window);
    void setScreen(QScreen *screen);
    void setOrientation(Qt::ScreenOrientation orientation);

    Qt::ScreenOrientation orientation() const { return m_orientation; }
    bool isPortrait() const;
    // Flips between portrait and landscape by hand.
    void toggle();

    // The one among object's direct children, or null.
    static DynamicOrientation *find(const QObject *object);

Q_SIGNALS:
    void relayout(Qt::ScreenOrientation orientation);

private:
    QPointer<QWidget> m_startWidget;
    QPointer<InplaceFilter> m_windowWidgetFilter;
    QPointer<QWidget> m_windowWidget;
    QPointer<QWindow> m_window;
    QPointer<QScreen> m_screen;
    Qt::ScreenOrientation m_orientation = Qt::PrimaryOrientation;
};

// For panels that lay themselves out by orientation: finds the nearest
// DynamicOrientation up the widget tree.
class DynamicOrientationChild
{
public:
    void attach(QWidget *owner);
    // Landscape (false) when no DynamicOrientation is above the owner.
    bool isPortrait() const;

private:
    QWidget *m_owner = nullptr;
    DynamicOrientation *m_orientation = nullptr;
};
