#pragma once

namespace dxf {

// The tangential-blade settings of one drawing's conversion; a task fills
// them from its attributes.
struct ConversionSettings
{
};

} // namespace dxf
