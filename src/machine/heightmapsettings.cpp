/*
 * Both copy constructors start from a fresh attribute base and take over the other object's values
 * through assign.
 */
#include "heightmapsettings.h"

ProbeSettings::ProbeSettings() = default;

ProbeSettings::ProbeSettings(const ProbeSettings &other)
    : AttributeStorage()
{
    assign(other);
}

HeightMapDrawSettings::HeightMapDrawSettings() = default;

HeightMapDrawSettings::HeightMapDrawSettings(const HeightMapDrawSettings &other)
    : AttributeStorage()
{
    assign(other);
}
