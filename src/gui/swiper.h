#pragma once

#include <QObject>

// Gives every scroll area, when it is first shown, a finger scroller: touch
// scrolling with a glide, while taps and drags still reach the widgets.
class Swiper : public QObject
{
    Q_OBJECT
public:
    // Watches every event that reaches object (the application).
    static void install(QObject *object);

    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    using QObject::QObject;
};
