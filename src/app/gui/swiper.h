#pragma once

class QApplication;

// Kinetic scrolling of lists by a swipe.
class Swiper
{
public:
    static void install(QApplication *application);
};

// The context menu opened by a long press.
class TouchContextMenu
{
public:
    static void install(QApplication *application);
};
