#pragma once

#include <cstddef>

// Asks the system to back the whole 2 MB pages inside a large block of
// fresh memory with huge pages: writing such a block then faults once per
// 2 MB instead of once per 4 KB, which on some machines is most of the time
// spent filling it. Only advice: where the system has no such pages, or the
// block is too small to hold one, nothing changes.
void adviseHugePages(void *data, std::size_t bytes);
