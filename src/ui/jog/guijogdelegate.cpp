/*
 * Chooses the jog type afresh on each call from the held modifier keys; Control wins when Alt is
 * held too.
 */
#include "guijogdelegate.h"

#include <QGuiApplication>

GUIJogDelegate::GUIJogDelegate()
    : JogDelegate(nullptr)
{ }

JogDelegate::JogType GUIJogDelegate::jogType() const
{
    const Qt::KeyboardModifiers modifiers = QGuiApplication::keyboardModifiers();
    if (modifiers & Qt::ControlModifier)
        return ONE_MM;
    if (modifiers & Qt::AltModifier)
        return FAST;
    return NORMAL;
}
