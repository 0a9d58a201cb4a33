#pragma once

#include <ctime>

namespace support {

// The processor time of the calling thread, in seconds: what a cost rule
// compares, as a ratio, where wall time would weigh the machine's load.
inline double threadCpuSeconds()
{
    timespec now {};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) + double(now.tv_nsec) * 1e-9;
}

} // namespace support
