#pragma once

#include <QString>

namespace dxf {

// The blade and machine values of one drawing's conversion. The caller fills
// it before the conversion starts; the conversion only reads it. Rates and
// the angle are whole numbers the caller truncated from its own settings,
// kept as doubles so that no value a task list may hold is cast; a rate the
// task never set arrives as -1.
class GenerationSettings
{
public:
    // bladeDriver 1: the vertical axis lifts and lowers the blade; 0: the
    // lift and dive commands do; any other value: nothing does.
    GenerationSettings(int toolKind, int bladeDriver)
        : m_toolKind(toolKind)
        , m_bladeDriver(bladeDriver)
    { }

    QString rotaryAxis() const { return m_rotaryAxis; }
    void setRotaryAxis(const QString &axis) { m_rotaryAxis = axis; }
    QString verticalAxis() const { return m_verticalAxis; }
    void setVerticalAxis(const QString &axis) { m_verticalAxis = axis; }
    // mm/min
    double feedRate() const { return m_feedRate; }
    void setFeedRate(double rate) { m_feedRate = rate; }
    // degrees/min
    double turnRate() const { return m_turnRate; }
    void setTurnRate(double rate) { m_turnRate = rate; }
    // A change of direction larger than this many degrees lifts the blade
    // to turn it.
    double activationAngle() const { return m_activationAngle; }
    void setActivationAngle(double angle) { m_activationAngle = angle; }
    // 0 is the tangential blade, the only kind with a tool.
    int toolKind() const { return m_toolKind; }
    int bladeDriver() const { return m_bladeDriver; }
    QString liftCommand() const { return m_liftCommand; }
    void setLiftCommand(const QString &command) { m_liftCommand = command; }
    QString diveCommand() const { return m_diveCommand; }
    void setDiveCommand(const QString &command) { m_diveCommand = command; }
    // mm
    double surfaceZ() const { return m_surfaceZ; }
    void setSurfaceZ(double z) { m_surfaceZ = z; }
    // mm below the surface
    double cutDepth() const { return m_cutDepth; }
    void setCutDepth(double depth) { m_cutDepth = depth; }
    // mm/min
    double divingRate() const { return m_divingRate; }
    void setDivingRate(double rate) { m_divingRate = rate; }
    // mm
    double safeZ() const { return m_safeZ; }
    void setSafeZ(double z) { m_safeZ = z; }
    // Largest distance in mm between a curve and the chords that replace it.
    double arcTolerance() const { return m_arcTolerance; }
    void setArcTolerance(double tolerance) { m_arcTolerance = tolerance; }

private:
    QString m_rotaryAxis;
    QString m_verticalAxis;
    double m_feedRate = 0;
    double m_turnRate = 0;
    double m_activationAngle = 0;
    int m_toolKind;
    int m_bladeDriver;
    QString m_liftCommand;
    QString m_diveCommand;
    double m_surfaceZ = 0;
    double m_cutDepth = 0;
    double m_divingRate = 0;
    double m_safeZ = 0;
    double m_arcTolerance = 0;
};

} // namespace dxf
