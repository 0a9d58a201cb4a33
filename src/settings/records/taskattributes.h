#pragma once

#include "controller/tool.h"
#include "util/attributestorage.h"

#include <QList>
#include <QString>
#include <QStringList>

// The numbers with which a DXF drawing of a task becomes G-code for the
// tangential blade. Each setter signals only a real change.
class TanBladeTaskAttributes : public AttributeStorage
{
public:
    TanBladeTaskAttributes();
    ~TanBladeTaskAttributes() override;

    TanBladeTaskAttributes(const TanBladeTaskAttributes &) = delete;
    TanBladeTaskAttributes &operator=(const TanBladeTaskAttributes &) = delete;

    // Nothing in the system sets it; kept for the files that carry it.
    bool tanBlade() const { return m_tanBlade.value(); }
    void setTanBlade(bool on) { m_tanBlade.setValue(on); }
    QString tanBladeDirection() const { return m_tanBladeDirection.value(); }
    void setTanBladeDirection(const QString &direction) { m_tanBladeDirection.setValue(direction); }
    // mm/min.
    double tanBladeFeedRate() const { return m_tanBladeFeedRate.value(); }
    void setTanBladeFeedRate(double rate) { m_tanBladeFeedRate.setValue(rate); }
    // Degrees a minute; -1 until chosen, then the loading takes the first
    // head's.
    double tanBladeTurnRate() const { return m_tanBladeTurnRate.value(); }
    void setTanBladeTurnRate(double rate) { m_tanBladeTurnRate.setValue(rate); }
    double tanBladeActivationAngle() const { return m_tanBladeActivationAngle.value(); }
    void setTanBladeActivationAngle(double angle) { m_tanBladeActivationAngle.setValue(angle); }
    double workpieceSurfaceZCoord() const { return m_workpieceSurfaceZCoord.value(); }
    void setWorkpieceSurfaceZCoord(double z) { m_workpieceSurfaceZCoord.setValue(z); }
    double cutDepth() const { return m_cutDepth.value(); }
    void setCutDepth(double depth) { m_cutDepth.setValue(depth); }
    double divingRate() const { return m_divingRate.value(); }
    void setDivingRate(double rate) { m_divingRate.setValue(rate); }
    double safeZ() const { return m_safeZ.value(); }
    void setSafeZ(double z) { m_safeZ.setValue(z); }
    double arcTollerance() const { return m_arcTollerance.value(); }
    void setArcTollerance(double tolerance) { m_arcTollerance.setValue(tolerance); }

    // Whether any of the eight blade numbers differs.
    bool tanBladeDiffers(const TanBladeTaskAttributes &other) const;

private:
    // The storage's children, in the order reset, assign and equals pair them.
    BaseAttribute<bool> m_tanBlade { this, false };
    BaseAttribute<QString> m_tanBladeDirection { this, QStringLiteral("clockwise") };
    BaseAttribute<double> m_tanBladeFeedRate { this, -1.0 };
    BaseAttribute<double> m_tanBladeTurnRate { this, -1.0 };
    BaseAttribute<double> m_tanBladeActivationAngle { this, 15.0 };
    BaseAttribute<double> m_workpieceSurfaceZCoord { this, 0.0 };
    BaseAttribute<double> m_cutDepth { this, 0.0 };
    BaseAttribute<double> m_divingRate { this, 100.0 };
    BaseAttribute<double> m_safeZ { this, 20.0 };
    BaseAttribute<double> m_arcTollerance { this, 0.025 };

public:
    // The blade numbers alone, for comparison; not a child of the task.
    const AttributeStorage tanBladeAttributes { { &m_tanBladeFeedRate, &m_tanBladeTurnRate,
        &m_tanBladeActivationAngle, &m_workpieceSurfaceZCoord, &m_cutDepth, &m_divingRate, &m_safeZ,
        &m_arcTollerance } };
};

// The settings of one task of a task list: its program, the tool change
// before it, the heads that run it, the macros around it, the laser height,
// the pause before it and the work profile and XY feed it overrides. Each
// setter signals only a real change. A copy is a new set assigned from
// another.
class TaskAttributes : public TanBladeTaskAttributes
{
public:
    enum ToolChange : int { Manual = 0, Auto = 1 };

    TaskAttributes();
    ~TaskAttributes() override;

    const QString &gcodeFile() const { return m_gcodeFile.value(); }
    void setGcodeFile(const QString &file) { m_gcodeFile.setValue(file); }
    bool toolChange() const { return m_toolChange.value(); }
    void setToolChange(bool change) { m_toolChange.setValue(change); }
    // Any value but Manual means an automatic change.
    ToolChange toolChangeType() const { return m_toolChangeType.value(); }
    void setToolChangeType(ToolChange type) { m_toolChangeType.setValue(type); }
    bool moveToToolChangePosition() const { return m_moveToToolChangePosition.value(); }
    void setMoveToToolChangePosition(bool move) { m_moveToToolChangePosition.setValue(move); }
    // Macro ids (uuid texts); empty for none.
    QString toolChangeMacro() const { return m_toolChangeMacro.value(); }
    void setToolChangeMacro(const QString &id) { m_toolChangeMacro.setValue(id); }
    QString toolMeasureMacro() const { return m_toolMeasureMacro.value(); }
    void setToolMeasureMacro(const QString &id) { m_toolMeasureMacro.setValue(id); }
    int toolNumber() const { return m_toolNumber.value(); }
    void setToolNumber(int number) { m_toolNumber.setValue(number); }
    bool laserHeightEnabled() const { return m_laserHeightEnabled.value(); }
    void setLaserHeightEnabled(bool enabled) { m_laserHeightEnabled.setValue(enabled); }
    double laserHeight() const { return m_laserHeight.value(); }
    void setLaserHeight(double height) { m_laserHeight.setValue(height); }
    bool pauseBeforeTaskStart() const { return m_pauseBeforeTaskStart.value(); }
    void setPauseBeforeTaskStart(bool pause) { m_pauseBeforeTaskStart.setValue(pause); }
    bool macroCallBefore() const { return m_macroCallBefore.value(); }
    void setMacroCallBefore(bool call) { m_macroCallBefore.setValue(call); }
    bool macroCallAfter() const { return m_macroCallAfter.value(); }
    void setMacroCallAfter(bool call) { m_macroCallAfter.setValue(call); }
    // Macro ids, in the order they run.
    const QStringList &macroBefore() const { return m_macroBefore.value(); }
    void setMacroBefore(const QStringList &ids) { m_macroBefore.setValue(ids); }
    const QStringList &macroAfter() const { return m_macroAfter.value(); }
    void setMacroAfter(const QStringList &ids) { m_macroAfter.setValue(ids); }
    // The text's comma-separated parts, empty ones kept, after the present ids.
    void appendMacrosBefore(const QString &ids);
    void appendMacrosAfter(const QString &ids);
    controller::Tool::ToolType mode() const { return m_mode.value(); }
    void setMode(controller::Tool::ToolType mode) { m_mode.setValue(mode); }
    // Executive node ids, in selection order.
    const QList<int> &selectedExecutors() const { return m_selectedExecutors.value(); }
    void setSelectedExecutors(const QList<int> &ids) { m_selectedExecutors.setValue(ids); }
    // Split at ",", empty parts dropped, a part that is no number read as 0.
    void setSelectedExecutors(const QString &text);
    // The ids joined by ",".
    QString selectedExecutorsText() const;
    bool overrideWorkProfile() const { return m_overrideWorkProfile.value(); }
    void setOverrideWorkProfile(bool override) { m_overrideWorkProfile.setValue(override); }
    int workProfile() const { return m_workProfile.value(); }
    void setWorkProfile(int id) { m_workProfile.setValue(id); }
    // Kept as 0 or 1.
    bool overrideXYFeedRate() const { return m_overrideXYFeedRate.value() != 0; }
    void setOverrideXYFeedRate(bool override) { m_overrideXYFeedRate.setValue(override ? 1 : 0); }
    int XYFeedRate() const { return m_XYFeedRate.value(); }
    void setXYFeedRate(int rate) { m_XYFeedRate.setValue(rate); }

    // The program file's name without its folder.
    QString fileName() const;
    // The file's suffix is "dxf" in any letter case, as the converter takes it.
    bool isDxf() const;
    // Whether taking the other's settings changes the program built from the
    // task: its file, mode, heads, work profile or XY feed, and for a DXF
    // drawing also its blade numbers.
    bool programDiffers(const TaskAttributes &other) const;

private:
    void appendMacros(BaseAttribute<QStringList> &list, const QString &ids);

    BaseAttribute<QString> m_gcodeFile { this };
    BaseAttribute<bool> m_toolChange { this, false };
    BaseAttribute<ToolChange> m_toolChangeType { this, Manual };
    BaseAttribute<bool> m_moveToToolChangePosition { this, true };
    BaseAttribute<QString> m_toolChangeMacro { this };
    BaseAttribute<QString> m_toolMeasureMacro { this };
    BaseAttribute<int> m_toolNumber { this, 1 };
    BaseAttribute<bool> m_laserHeightEnabled { this, false };
    BaseAttribute<double> m_laserHeight { this, 0.0 };
    BaseAttribute<bool> m_pauseBeforeTaskStart { this, true };
    BaseAttribute<bool> m_macroCallBefore { this, false };
    BaseAttribute<bool> m_macroCallAfter { this, false };
    BaseAttribute<QStringList> m_macroBefore { this };
    BaseAttribute<QStringList> m_macroAfter { this };
    BaseAttribute<controller::Tool::ToolType> m_mode { this, controller::Tool::Milling };
    BaseAttribute<QList<int>> m_selectedExecutors { this };
    BaseAttribute<bool> m_overrideWorkProfile { this, false };
    BaseAttribute<int> m_workProfile { this, 0 };
    BaseAttribute<int> m_overrideXYFeedRate { this, 0 };
    BaseAttribute<int> m_XYFeedRate { this, 1000 };

public:
    // The settings that change the program built from the task; not a child
    // of the task.
    const AttributeStorage reloadAttributes { { &m_gcodeFile, &m_mode, &m_selectedExecutors,
        &m_overrideWorkProfile, &m_workProfile, &m_overrideXYFeedRate, &m_XYFeedRate } };
};
