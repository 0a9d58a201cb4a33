#pragma once

#include "tooldrawer.h"

class LatheGeometry;
class ProgramDrawer;

// A lathe's turning tool, moving in X and Z, with the chuck and the tailstock
// on the spindle axis Z. The chuck turns with the spindle while the tool
// works, except that a rotary axis named in the settings, or else a running
// lathe program, gives its angle instead.
class ToolLatheDrawer : public ToolDrawer
{
    Q_OBJECT
public:
    explicit ToolLatheDrawer(MainSettings *settings);
    ~ToolLatheDrawer() override;

    void buildTool() override;
    void applySettings() override;

    ShaderDrawable *chuck() const { return m_chuck; }
    ShaderDrawable *tailstock() const { return m_tailstock; }
    // The index of the controller's axis of that name, -1 for none.
    static int axisIndex(const QString &name);

protected:
    void onPositionChanged(const Vector6D &position) override;
    // A drawer that is a ProgramDrawer and an ILatheProgramDrawer becomes the
    // lathe program whose runs take the chuck's angle; any other leaves none.
    void onProgramDrawableChanged(ADrawable *drawable) override;
    void onMachineBoundsChanged(const Vector3D &bounds) override;
    void onWorkOffsetChanged(const Vector6D &offset) override;

private:
    void placeChuck();
    void placeTailstock();
    void updateChuckAngle(const Vector6D &position);
    void connectProgram();
    void disconnectProgram();
    // Decides what turns the chuck: the rotary axis, the running program's
    // geometry or the spindle.
    void updateSpinSource();
    void buildChuck(Vertexes &vertexes) const;
    void buildTailstock(Vertexes &vertexes) const;
    QVector3D cutterColor() const;

    QPointer<ProgramDrawer> m_programDrawer;
    QPointer<LatheGeometry> m_latheGeometry;
    ShaderDrawable *m_chuck;
    ShaderDrawable *m_tailstock;
    QString m_rotaryAxis;
    QString m_tailstockAxis;
    QList<QMetaObject::Connection> m_programConnections;
};
