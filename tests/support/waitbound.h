#pragma once

namespace support {

// The ceiling of a wait for work that surely comes: a step that takes
// milliseconds alone takes seconds on two cores shared by several suites
// under AddressSanitizer. The wait ends with the work, so the bound costs
// nothing then; it only ends a wait for something that broke.
constexpr int waitBoundMs = 60000;

} // namespace support
