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

// A child started by startChild, to be finished by finishChild: several run
// side by side, each under its own cap.
struct RunningChild
{
    int pid = -1;
    int output = -1;
};
RunningChild startChild(const std::function<QString()> &work, int cpuSeconds = 60);
// Waits for the child to end; a child that could not start gives a result
// that did not finish.
ChildResult finishChild(RunningChild &child);

} // namespace support
