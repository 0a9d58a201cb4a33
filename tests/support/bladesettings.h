#pragma once

// The blade settings that the DXF suites, the fuzz target and the
// conversion benchmark convert with; a header only, as the fuzz target links
// no test library.
#include "dxf/generationsettings.h"

namespace bladesettings {

// Feed 1000, turn 3600 on A, activation 15, vertical axis Z, surface 0,
// depth 1, diving 100, safe Z 20, arc tolerance 0.05.
inline dxf::GenerationSettings withRates(dxf::GenerationSettings settings)
{
    settings.setRotaryAxis(QStringLiteral("A"));
    settings.setVerticalAxis(QStringLiteral("Z"));
    settings.setFeedRate(1000);
    settings.setTurnRate(3600);
    settings.setActivationAngle(15);
    settings.setSurfaceZ(0);
    settings.setCutDepth(1);
    settings.setDivingRate(100);
    settings.setSafeZ(20);
    settings.setArcTolerance(0.05);
    return settings;
}

// The blade lifted and lowered on its vertical axis.
inline dxf::GenerationSettings axisBlade() { return withRates(dxf::GenerationSettings(0, 1)); }

} // namespace bladesettings
