#pragma once

class AOverridingValue;
class SliderBox;

// Ties a slider box both ways to one override value: the value's wanted
// percentage, controller value and on/off state show in the box, and the
// operator's value and check box go to the value. The value ignores what
// equals its own, so the two directions do not loop.
enum class FirstCopy {
    // The value is copied before the box's signals are connected, so the copy
    // is never written back.
    BeforeBoxSignals,
    // Both directions first; the copy comes back as an equal value.
    AfterBoxSignals,
};

// Both are borrowed; the connections end with either.
void bindOverridingValue(SliderBox *box, AOverridingValue *value, FirstCopy order);
