#pragma once

#include "services/gamepad/gamepad.h"

#include <QGraphicsView>
#include <QMap>
#include <QPixmap>
#include <QPointer>

class QGraphicsItem;
class QGraphicsPixmapItem;

// A picture of a gamepad on which a marker lights up while its input is
// pressed, so the operator finds an input by pressing it.
class GamepadView : public QGraphicsView
{
    Q_OBJECT
public:
    explicit GamepadView(QWidget *parent = nullptr);

    // Replaces the picture and fits it into the view.
    void setPixmap(const QPixmap &pixmap);
    // A hidden marker for every input, replacing those there were.
    void createMarkers();
    // The markers follow this gamepad's inputs from now on.
    void connectGamepad(Gamepad *gamepad);

    // The input's marker; null before createMarkers. For the suites.
    QGraphicsItem *marker(Gamepad::Signals input) const { return m_markers.value(input); }

Q_SIGNALS:
    // An input was pressed.
    void highlightCell(Gamepad::Signals input);

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void fitPicture();

    QGraphicsScene *m_scene;
    QPixmap m_pixmap;
    QGraphicsPixmapItem *m_picture = nullptr;
    QMap<int, QGraphicsItem *> m_markers;
    QPointer<Gamepad> m_gamepad;
};
