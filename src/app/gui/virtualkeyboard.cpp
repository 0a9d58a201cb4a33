/*
 * Selects the input method through QT_IM_MODULE, which Qt reads while constructing the application
 * object; a value set earlier is overwritten.
 */
#include "virtualkeyboard.h"

#include <QtGlobal>

namespace software_keyboard {

VirtualKeyboard::VirtualKeyboard(QObject *parent)
    : QObject(parent)
{ }

VirtualKeyboard::~VirtualKeyboard() = default;

void VirtualKeyboard::prepareEnvironment() { qputenv("QT_IM_MODULE", "qtvirtualkeyboard"); }

} // namespace software_keyboard
