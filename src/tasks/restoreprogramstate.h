#pragma once

class Executable;

// The memory of an interrupted task-program run. For now only the mark that
// a run continues a remembered one.
class RestoreProgramState
{
public:
    // The "restored" property of the executable's current run; false for a
    // null executable or a run without the mark.
    static bool isRestored(const Executable *executable);
    static void markRestored(Executable *executable);
};
