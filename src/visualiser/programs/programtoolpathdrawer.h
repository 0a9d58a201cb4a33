#pragma once

#include "visualiser/drawers/programdrawer.h"

#include <memory>

class GcodeDrawer;
class ILinePointChecker;
class LastExecutedLine;
class SelectionDrawer;

// A program's tool path as the operator sees it during a job: the segments
// with the executed part and the part up to the line picked in the view in
// their own colours, and a marker at the end of that line. The executed part
// grows from the last finished line, from the tool position matched against
// the running line and, in check mode, from the line answered last; only
// what changed is handed to the path for recolouring.
class ProgramToolpathDrawer : public ProgramDrawer
{
    Q_OBJECT
public:
    explicit ProgramToolpathDrawer(ProgramWithData *program);
    ~ProgramToolpathDrawer() override;

    // Null once the path went with its geometry.
    GcodeDrawer *gcodeDrawer() const;
    SelectionDrawer *selectionDrawer() const;
    LastExecutedLine *lastExecutedLine() const;
    // The first tool-path line not yet marked executed.
    int nextLine() const;

    // Every line's executed flag set to the argument, every drawn flag cleared.
    void resetFlags(bool executed);
    // Marks the lines up to the program line's end as drawn and puts the
    // marker there.
    void setDrawnLine(int programLine);
    // Marks (moving forward) or clears (moving back) the lines between the
    // two program lines' ends and moves the marker.
    void moveDrawnLine(int programLine, int previousProgramLine);
    // At a run's start: every line before the one sent next is executed.
    void resetDrawn();

    void applySettings();
    void applyToolMode();

    void attachExecutor(ProgramExecutor *executor) override;

protected:
    void onInitDone() override;
    void onExecutionStarted(ProgramExecutor *executor) override;
    void onExecutionDone(ProgramExecutor *executor) override;

private:
    class Impl;
    std::unique_ptr<Impl> d;
};
