#pragma once

#include "util/vector.h"
#include "visualiser/scene/compositedrawable.h"

#include <QColor>
#include <QElapsedTimer>
#include <QList>
#include <QPointer>
#include <QTimer>

class MainSettings;
class ShaderDrawable;
struct Vertexes;

// The machine's current tool as a wireframe: the body (the outline a
// subclass builds, tip at its origin) and a small cross on a reference plane
// below it, both moved to the tool position and turned with the spindle while
// a spinning tool works. Moving or turning changes only their transforms;
// the outlines are rebuilt only after update().
class ToolDrawer : public CompositeDrawable
{
    Q_OBJECT
public:
    // settings is borrowed; only a tool without a body may go without.
    explicit ToolDrawer(MainSettings *settings);
    ~ToolDrawer() override;

    // Appends the outline to the body's lines.
    virtual void buildTool() = 0;
    // Reads sizes and theme colours; rebuilds nothing by itself.
    virtual void applySettings();

    // Equal values (within 1e-7 per component) are ignored.
    void setPosition(const Vector6D &position);
    void setWorking(bool working);
    void setProgramDrawable(ADrawable *drawable);
    void setMachineBounds(const Vector3D &bounds);
    void setWorkOffset(const Vector6D &offset);

    // Turns the tool by what the spindle turns in that time: six degrees a
    // second per revolution a minute, at most 10 degrees, always clockwise
    // seen from above. The speed is the controller's, limited by the active
    // node's maximum (24000 without a node).
    void spinFor(double seconds);

    MainSettings *settings() const { return m_settings; }
    double size() const { return m_size; }
    int sideLines() const { return m_sideLines; }
    double crossRadius() const { return m_crossRadius; }
    bool isWorking() const { return m_working; }
    bool isSpinning() const { return m_spinning; }
    // True while the spin ticks run: spinning and working.
    bool isSpinTimerActive() const { return m_spinTimer.isActive(); }
    int spinInterval() const { return m_spinInterval; }
    // Degrees about Z.
    double spinAngle() const { return m_spinAngle; }
    const Vector6D &position() const { return m_position; }
    const Vector3D &machineBounds() const { return m_machineBounds; }
    const Vector6D &workOffset() const { return m_workOffset; }
    ADrawable *programDrawable() const { return m_programDrawable; }
    ShaderDrawable *body() const { return m_body; }
    ShaderDrawable *cross() const { return m_cross; }
    Vertexes &bodyVertexes();
    // An invalid colour gives black.
    QVector3D toolColor() const;

protected:
    virtual void onWorkingChanged(bool on);
    virtual void onPositionChanged(const Vector6D &position);
    virtual void onProgramDrawableChanged(ADrawable *drawable);
    virtual void onMachineBoundsChanged(const Vector3D &bounds);
    virtual void onWorkOffsetChanged(const Vector6D &offset);

    // These take effect at the next update().
    void setSize(double size) { m_size = size; }
    void setColor(const QColor &color) { m_color = color; }
    void setCrossRadius(double radius) { m_crossRadius = radius; }
    // Empties the three lists, for an initializer that builds them anew.
    static void clearVertexes(Vertexes &vertexes);
    // On every child that is a ShaderDrawable.
    void setLineWidth(double width);
    // The theme's colour of that name; invalid (drawn black) when the theme
    // lacks it or there are no settings.
    QColor themeColor(const QString &name) const;

    void setSpinning(bool spinning);
    // Starts or stops the spin ticks.
    void runSpin(bool on);
    void setSpinAngle(bool absolute, double degrees);
    void setRotatingDrawables(const QList<ShaderDrawable *> &drawables);
    // Per axis X..C; only X, Y and Z are used, at the next position change.
    void setBodyFactors(const Vector6D &factors) { m_bodyFactors = factors; }
    void setCrossFactors(const Vector6D &factors) { m_crossFactors = factors; }

private:
    void buildCross(Vertexes &vertexes) const;
    void onSpinTick();

    double m_size = 10.0;
    QColor m_color;
    int m_sideLines = 4;
    MainSettings *m_settings;
    double m_crossRadius = 3.0;
    Vector6D m_position;
    QPointer<ADrawable> m_programDrawable;
    Vector3D m_machineBounds;
    Vector6D m_workOffset;
    bool m_working = false;
    ShaderDrawable *m_body;
    ShaderDrawable *m_cross;
    QList<ShaderDrawable *> m_rotatingDrawables;
    bool m_spinning = false;
    double m_spinAngle = 0;
    QTimer m_spinTimer;
    int m_spinInterval = 16;
    Vector6D m_bodyFactors { 1, 1, 1, 0, 0, 0 };
    Vector6D m_crossFactors { 1, 1, 0, 0, 0, 0 };
    QElapsedTimer m_spinClock;
    qint64 m_lastSpinTime = 0;
};

// No body: only the cross, black, one pixel wide.
class ToolEmptyDrawer : public ToolDrawer
{
    Q_OBJECT
public:
    explicit ToolEmptyDrawer(MainSettings *settings = nullptr);

    void buildTool() override;
    void applySettings() override;
};
