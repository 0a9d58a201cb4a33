/*
 * Both install functions are empty, so calling them changes nothing in the application.
 */
#include "swiper.h"

void Swiper::install(QApplication *) { }

void TouchContextMenu::install(QApplication *) { }
