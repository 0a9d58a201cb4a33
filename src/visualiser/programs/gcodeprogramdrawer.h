#pragma once

#include "programtoolpathdrawer.h"
#include "visualiser/drawers/ilatheprogramdrawer.h"
#include "visualiser/drawers/pathprogramdrawer.h"
#include "visualiser/drawers/programboundsdrawer.h"

#include <QPointer>
#include <QVector3D>

// The drawer of a G-code program on a gantry: the program's bounds box and,
// while its tool-path data keeps line states, its tool path. In check mode it
// reports where the tool would be after the line answered last.
class GCodeProgramDrawer : public PathProgramDrawer
{
    Q_OBJECT
public:
    // The program's tool-path data must exist.
    explicit GCodeProgramDrawer(ProgramWithData *program);
    ~GCodeProgramDrawer() override;

    // Null while the program has no tool path.
    ProgramToolpathDrawer *toolpathDrawer() const { return m_toolpath; }
    ProgramBoundsDrawer *boundsDrawer() const { return m_bounds; }

    void setDrawnLine(int programLine) override;
    void moveDrawnLine(int programLine, int previousProgramLine) override;
    void resetFlags(bool executed) override;

    void attachExecutor(ProgramExecutor *executor) override;

    // X, Y, Z and A, B, C of the end of tool-path line i, which must exist.
    virtual Vector6D toolPosition(int i);
    // Turns X, Y and Z about the axis; A, B and C stay.
    static void rotatePosition(Vector6D &position, const QVector3D &axis, float degrees);

protected:
    void onInitDone() override;

private:
    void onCheckResponse();
    void applyBoundsVisibility();
    void applyBoundsColor();

    QPointer<ProgramBoundsDrawer> m_bounds;
    QPointer<ProgramToolpathDrawer> m_toolpath;
};

// A lathe program: the drawing turns about the spindle axis by the angle the
// running program has turned the part to, and in check mode by the end angle
// of the line answered last.
class LatheProgramDrawer : public GCodeProgramDrawer, public ILatheProgramDrawer
{
    Q_OBJECT
public:
    explicit LatheProgramDrawer(ProgramWithData *program);

    LatheGeometry *latheGeometry() const override { return m_latheGeometry; }
    void setAngle(float degrees);

    Vector6D toolPosition(int i) override;

protected:
    void onInitDone() override;

private:
    const QVector3D m_turningAxis { 0, 0, 1 };
    LatheGeometry *m_latheGeometry = nullptr;
};
