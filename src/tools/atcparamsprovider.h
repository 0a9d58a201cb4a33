#pragma once

namespace controller {
class Axis;
}

// What the tool-change position editors and the changer settings ask of the
// tools dialog about the connected controller's tool changer. Every call
// reads the stored settings afresh.
class AtcParamsProvider
{
public:
    virtual ~AtcParamsProvider() = default;

    // The changer type kept in "cnc_cfg.ini": 0 or 1.
    virtual int atcType() const = 0;
    // The axis the stored tool-change parameters name as the carousel's;
    // null when they name none or no such axis exists.
    virtual controller::Axis *rotaryAxis() const = 0;
    // The stored tool-change parameters name a carousel magazine.
    virtual bool isCarousel() const = 0;
};
