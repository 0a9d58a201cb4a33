#pragma once

#include "util/executable.h"

namespace support {

// The work of a step that keeps its done callback, so the test decides when
// and how the run ends.
struct HeldCallback
{
    Executable::WorkFunction work()
    {
        return [this](const Executable::DoneCallback &callback, Executable *) { done = callback; };
    }
    Executable::DoneCallback done;
};

} // namespace support
