/*
 * Lays a hidden coloured circle over the picture for each listed input and shows it while the pad
 * holds that input down. The markers and the picture share one scene, which the view scales as a
 * whole, so marker positions stay in picture pixels whatever the view's size. A pad's signal finds
 * its marker through m_markers at the moment it fires, so createMarkers and connectGamepad may run
 * in either order.
 */
#include "services/gamepad/gamepadview.h"

#include <QGraphicsEllipseItem>
#include <QGraphicsPixmapItem>
#include <QGraphicsScene>

namespace {

// Where each input sits on the picture (500 x 517 pixels) and its colour.
struct MarkerPlace
{
    Gamepad::Signals input;
    int x;
    int y;
    Qt::GlobalColor colour;
};

const MarkerPlace markerPlaces[] = {
    { Gamepad::BUTTON_A, 358, 109, Qt::green },
    { Gamepad::BUTTON_B, 390, 77, Qt::red },
    { Gamepad::BUTTON_X, 327, 77, Qt::blue },
    { Gamepad::BUTTON_Y, 358, 47, Qt::yellow },
    { Gamepad::BUTTON_L1, 350, 335, Qt::cyan },
    { Gamepad::BUTTON_R1, 120, 335, Qt::cyan },
    { Gamepad::BUTTON_L2, 370, 375, Qt::magenta },
    { Gamepad::BUTTON_R2, 100, 375, Qt::magenta },
    { Gamepad::BUTTON_SELECT, 207, 77, Qt::gray },
    { Gamepad::BUTTON_START, 275, 77, Qt::gray },
    { Gamepad::AXIS_LEFT, 114, 73, Qt::darkGray },
    { Gamepad::AXIS_LEFT_Y_POS, 114, 98, Qt::darkGray },
    { Gamepad::AXIS_LEFT_Y_NEG, 114, 48, Qt::darkGray },
    { Gamepad::AXIS_LEFT_X_POS, 135, 73, Qt::darkGray },
    { Gamepad::AXIS_LEFT_X_NEG, 93, 73, Qt::darkGray },
    { Gamepad::AXIS_RIGHT, 300, 147, Qt::darkGray },
    { Gamepad::AXIS_RIGHT_Y_POS, 300, 172, Qt::darkGray },
    { Gamepad::AXIS_RIGHT_Y_NEG, 300, 122, Qt::darkGray },
    { Gamepad::AXIS_RIGHT_X_POS, 321, 147, Qt::darkGray },
    { Gamepad::AXIS_RIGHT_X_NEG, 279, 147, Qt::darkGray },
    { Gamepad::BUTTON_UP, 173, 130, Qt::lightGray },
    { Gamepad::BUTTON_DOWN, 173, 180, Qt::lightGray },
    { Gamepad::BUTTON_LEFT, 146, 152, Qt::lightGray },
    { Gamepad::BUTTON_RIGHT, 201, 152, Qt::lightGray },
};

// A place gives the top left corner of the marker's bounding square, not its centre: BUTTON_A at
// 358, 109 covers 358 to 388 across and is centred on 373, 124.
constexpr int markerSize = 30;

} // namespace

GamepadView::GamepadView(QWidget *parent)
    : QGraphicsView(parent)
    , m_scene(new QGraphicsScene(this))
{
    setScene(m_scene);
    // The picture always fits: nothing to scroll to.
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
}

void GamepadView::setPixmap(const QPixmap &pixmap)
{
    m_pixmap = pixmap;
    // Deleting an item also takes it out of the scene; on the first call the pointer is null and
    // this does nothing.
    delete m_picture;
    m_picture = m_scene->addPixmap(m_pixmap);
    // Under the markers, which may already be there.
    m_picture->setZValue(-1);
    fitPicture();
}

void GamepadView::createMarkers()
{
    for (const MarkerPlace &place : markerPlaces) {
        // take removes the old entry and yields null when there is none, so a repeated call leaves
        // no second circle behind.
        delete m_markers.take(place.input);
        QGraphicsEllipseItem *marker = m_scene->addEllipse(
            place.x, place.y, markerSize, markerSize, Qt::NoPen, QBrush(place.colour));
        marker->hide();
        m_markers.insert(place.input, marker);
    }
}

void GamepadView::connectGamepad(Gamepad *gamepad)
{
    // Only the chosen pad lights its markers.
    if (m_gamepad)
        disconnect(m_gamepad, nullptr, this, nullptr);
    m_gamepad = gamepad;
    if (!gamepad)
        return;
    for (const Gamepad::SignalEntry &entry : gamepad->signalTable()) {
        const auto input = Gamepad::Signals(entry.key);
        // With this as the receiver, the disconnect above can drop these lambdas when another pad
        // is chosen.
        connect(gamepad, entry.signal, this, [this, input](bool pressed) {
            if (QGraphicsItem *marker = m_markers.value(input))
                marker->setVisible(pressed);
            if (pressed)
                Q_EMIT highlightCell(input);
        });
    }
}

void GamepadView::resizeEvent(QResizeEvent *event)
{
    QGraphicsView::resizeEvent(event);
    fitPicture();
}

void GamepadView::fitPicture()
{
    // A resize can come before the first setPixmap.
    if (m_picture)
        fitInView(m_picture, Qt::KeepAspectRatio);
}
