#pragma once

#include <QObject>
#include <QPoint>
#include <QPointer>

class QTimer;
class QWidget;

// Opens a widget's context menu when a finger holds a press still for a
// while. One per process, watching every event of the application.
class TouchContextMenu : public QObject
{
    Q_OBJECT
public:
    // The first call creates the instance; later calls do nothing.
    static void install();
    // pos is in widget coordinates; nothing before install or for no widget.
    static void showContextMenu(QWidget *widget, const QPoint &pos);

    static constexpr int defaultLongPressMs = 800;
    // How long a finger holds still before the menu opens; the scrollers'
    // hold takes as long. A press already down keeps the time it began with.
    static int longPressMs();
    static void setLongPressMs(int ms);

    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    explicit TouchContextMenu(QObject *parent);
    void cancel();
    void onTimeout();

    QTimer *m_timer;
    bool m_pending = false;
    QPoint m_pressPosition;
    QPointer<QWidget> m_target;
};
