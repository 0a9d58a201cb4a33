/*
 * Implements the bounded conversion from decimal text to int that the rate and acceleration
 * getters in the header share.
 */
#include "configproperties.h"

#include <cmath>
#include <limits>

namespace controller::config {

ConfigProperties::ConfigProperties(const Config *config, QObject *parent)
    : QObject(parent)
    , m_config(config)
{ }

ConfigProperties::~ConfigProperties() = default;

int ConfigProperties::truncatedNumber(int key) const
{
    const double value = number(key);
    if (std::isnan(value))
        return 0;
    if (value >= double(std::numeric_limits<int>::max()))
        return std::numeric_limits<int>::max();
    if (value <= double(std::numeric_limits<int>::min()))
        return std::numeric_limits<int>::min();
    // Within range, the cast drops the fraction: "1500.750" gives 1500 and "-0.9" gives 0.
    return int(value);
}

} // namespace controller::config
