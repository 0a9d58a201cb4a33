#pragma once

#include "executable.h"

#include <memory>

// Runs an ordered list of steps one after another, all with the composite's
// context, and reports them as one run. Disabled steps are passed over (one
// turn of the event loop each); the first step that does not succeed ends the
// run, and the composite then carries its error. A start index lets one run
// resume at a later step; requeue repeats the list while running.
//
// A step added through addStep or addOwnedExecutable belongs to the composite,
// which deletes it when it leaves the list. A step destroyed while in the list
// leaves it by itself.
class CompositeExecutable : public Executable
{
public:
    CompositeExecutable();
    ~CompositeExecutable() override;

    // index -1 appends. Steps added while running take part from the next run
    // or the next requeue.
    void addStep(WorkFunction work, int index = -1);
    void addExecutable(Executable *step, int index = -1);
    void addOwnedExecutable(Executable *step, int index = -1);
    // Takes the step out of the list and of the current run's queue, deleting
    // it when owned. Taking out the step that runs now ends the run as failed,
    // since its done can no longer reach the composite.
    void remove(Executable *step);
    void clear();

    // The number of leading steps the next run skips; used by that run only.
    void setStartIndex(int index);
    // While the composite can continue, queues the whole list once more.
    void requeue();

    const QList<Executable *> &steps() const;

protected:
    void doStart(ExecutionContext *context) override;
    void doAbort(bool force) override;

private:
    class Impl;
    std::unique_ptr<Impl> d;
};
