#include "guijogdelegate.h"

GUIJogDelegate::GUIJogDelegate()
    : JogDelegate(nullptr)
{ }
