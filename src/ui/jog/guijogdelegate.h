#pragma once

#include "machine/jogdelegate.h"

// How the on-screen controls jog: Control held jogs one millimetre, Alt
// fast, anything else normally. It reads the modifiers of the application's
// latest input event, so a click jogs as the modifiers held with it say.
class GUIJogDelegate : public JogDelegate
{
    Q_OBJECT
public:
    GUIJogDelegate();

    JogType jogType() const override;
};
