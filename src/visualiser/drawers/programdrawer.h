#pragma once

#include "services/mainproviderinheritable.h"
#include "visualiser/scene/compositedrawable.h"

#include <memory>

class ProgramExecutor;
class ProgramWithData;
class VisualizerProgramData;

// The base of every drawer of one program: a child of its program, found
// from it, gone as soon as the program's tool-path data starts to unload or
// dies, so that a reloaded program always gets a fresh drawer. It follows the
// program's executors and translates program lines into tool-path lines;
// subclasses add the drawables.
class ProgramDrawer : public CompositeDrawable, public MainProviderInheritable
{
    Q_OBJECT
public:
    explicit ProgramDrawer(ProgramWithData *program);
    ~ProgramDrawer() override;

    // Null once the program is gone.
    ProgramWithData *program() const;
    // The first direct child of the program that is a drawer; null for none.
    static ProgramDrawer *drawerOf(QObject *program);
    // The tool-path data directly under the program's data; null without.
    VisualizerProgramData *visualizerData() const;

    // The last tool-path line of a program line; -1 outside the program or
    // without tool-path data.
    int geometryLineOf(int programLine) const;
    // The program's execution indexes; -1 once the program is gone.
    int startCommandIndex() const;
    int runCommandIndex() const;
    int nextCommandIndex() const;
    // The last tool-path line of the run's first line.
    int startGeometryLine() const;
    // The first tool-path line of the next line, or the index the next one
    // to come will have when that line draws nothing.
    int nextGeometryLine() const;
    bool isLathe() const;

    // Reports the executor's starts and ends to the hooks; attaching one
    // twice reports them twice.
    virtual void attachExecutor(ProgramExecutor *executor);

protected:
    // Subclasses call this first.
    void onInitDone() override;
    virtual void onExecutionStarted(ProgramExecutor *executor);
    virtual void onExecutionDone(ProgramExecutor *executor);

private:
    class Impl;
    std::unique_ptr<Impl> d;
};
