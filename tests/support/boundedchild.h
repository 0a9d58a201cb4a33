#pragma once

#include <QString>

#include <functional>

namespace support {

// What work run in a child process left: whether it ended on its own, the
// text it returned and the child's peak resident memory.
struct ChildResult
{
    bool finished = false;
    QString text;
    long peakKb = 0;
};

// Runs work in a forked child whose processor time is capped, so a runaway
// ends in a kill rather than a hung suite, and measures the child's peak
// memory (the address space cannot be capped under AddressSanitizer, which
// reserves terabytes of it). The child inherits the parent's memory, so the
// peak includes what the parent held.
ChildResult runInChild(const std::function<QString()> &work, int cpuSeconds = 60);

} // namespace support
