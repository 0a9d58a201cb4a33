#pragma once

namespace hotkey {

// A jog control's value box. While keyboard control is on, the keys that jog
// go to the jog, never into the box, and whatever jogs, a key or a click on a
// jog button, takes the text typed into the box first: a jog runs the value
// the box shows.
class JogInput
{
public:
    // Takes the text typed since the last value, if any; false when it was
    // refused, and then nothing jogs. A refusal during a click shows once
    // the button is released.
    virtual bool takeTyped(bool duringClick) = 0;

protected:
    ~JogInput() = default;
};

} // namespace hotkey
