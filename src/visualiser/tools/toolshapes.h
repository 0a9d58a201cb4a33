#pragma once

#include "tooldrawer.h"

// The tools of a gantry machine. Outlines are in millimetres, tip at the
// origin, standing along +Z; sizes come from the settings, colours from the
// theme.

// A milling cutter: a cylinder, with a V tip below it when the settings say
// so. The only one of them that spins.
class ToolMillDrawer : public ToolDrawer
{
    Q_OBJECT
public:
    explicit ToolMillDrawer(MainSettings *settings);

    void buildTool() override;
    void applySettings() override;

    double diameter() const { return m_diameter; }
    // The cross's arms follow the radius.
    void setDiameter(double diameter);
    double length() const { return m_length; }
    void setLength(double length) { m_length = length; }

private:
    double m_diameter = 0;
    double m_length = 0;
    // Included angle of the V tip, degrees.
    double m_tipAngle = 0;
    // 1: V tip; anything else: flat end.
    int m_millType = 1;
};

// A laser head with its nozzle and a dash-dot beam from the head down to
// Z 0 of the work, shown while the laser is on.
class ToolLaserDrawer : public ToolDrawer
{
    Q_OBJECT
public:
    explicit ToolLaserDrawer(MainSettings *settings);
    ~ToolLaserDrawer() override;

    void buildTool() override;
    void applySettings() override;

    ShaderDrawable *beam() const { return m_beam; }

protected:
    void onWorkingChanged(bool on) override;
    void onPositionChanged(const Vector6D &position) override;

private:
    void buildBeam(Vertexes &vertexes) const;

    QColor m_beamColor;
    float m_beamLength = 0;
    ShaderDrawable *m_beam;
};

// A tangential knife: a holder above a triangular blade whose edge faces +X,
// turned about Z by the A axis in degrees. It never spins.
class ToolBladeDrawer : public ToolDrawer
{
    Q_OBJECT
public:
    explicit ToolBladeDrawer(MainSettings *settings);

    void buildTool() override;
    void applySettings() override;

protected:
    void onPositionChanged(const Vector6D &position) override;
};

// A plasma torch of three stacked cylinders, drawn in the arc-on colour while
// it works and in the arc-off colour otherwise.
class ToolPlasmaDrawer : public ToolDrawer
{
    Q_OBJECT
public:
    explicit ToolPlasmaDrawer(MainSettings *settings);

    void buildTool() override;
    void applySettings() override;

protected:
    void onWorkingChanged(bool on) override;

private:
    QColor m_offColor;
    QColor m_onColor;
    // One of the two; null until the settings are first read.
    const QColor *m_currentColor = nullptr;
};
