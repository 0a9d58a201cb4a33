#pragma once

#include "machine/jogdelegate.h"

// How the on-screen controls jog. The fast and one-millimetre modifiers of
// the jog panel come with it; until then every jog is a normal one.
class GUIJogDelegate : public JogDelegate
{
    Q_OBJECT
public:
    GUIJogDelegate();

    JogType jogType() const override { return NORMAL; }
};
