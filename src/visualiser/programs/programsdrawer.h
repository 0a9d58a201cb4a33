#pragma once

#include "services/mainproviderinheritable.h"
#include "util/vector.h"
#include "visualiser/scene/compositedrawable.h"

#include <memory>

class PathProgramDrawer;
class ProgramWithData;

// The drawers of the programs on show: that of the active program, or while
// probing the probe program's height map beside the background program's
// path. For each program it gives the data a tool-path child configured from
// the settings at each build, loads it and, once it has loaded, makes the
// program's drawer. The drawers are children of their programs; this node
// only draws them and deletes those it drops.
class ProgramsDrawer : public CompositeDrawable, public MainProviderInheritable
{
    Q_OBJECT
public:
    enum DrawerKind { HeightMapDrawer, RotaryDrawer, LatheDrawer, GantryDrawer };
    Q_ENUM(DrawerKind)

    explicit ProgramsDrawer(QObject *parent = nullptr);
    ~ProgramsDrawer() override;

    // By the program's class and its loaded tool path.
    static DrawerKind drawerKindOf(ProgramWithData *program);

    // Passed on to the tool path of the last G-code drawer made, while it
    // lives.
    void setDrawnLine(int programLine);
    void setDrawnRange(int from, int to);

Q_SIGNALS:
    void toolPosChanged(Vector6D position);
    // Null when the active program has no drawer.
    void activeDrawableChanged(ADrawable *drawable);
    // The drawer of a program newly made active, or loaded anew, is there:
    // once per program and load, not when its path is only built again.
    void programArrived(ADrawable *drawable);

protected:
    void onInitDone() override;
    // The drawer of a G-code program of a rotary, lathe or gantry kind, with
    // the program as its parent; null when there is none for the kind.
    virtual PathProgramDrawer *createPathDrawer(ProgramWithData *program, DrawerKind kind);

private:
    class ProgramsDrawerImpl;
    std::unique_ptr<ProgramsDrawerImpl> d;
};
