#pragma once

#include "controller/tool.h"
#include "zerooffset.h"

#include <QObject>
#include <QString>

namespace controller {
class Axis;
}

namespace executivenode {

class ToolDriver;

// One working head of the machine (spindle, laser, lathe tool, tangential
// blade, plasma torch): the axes that move it, its working zero offset, the
// drive of its vertical axis, its default work profile, an optional G-code
// tool number and the limits the controller receives when it becomes active.
// An identity object: handled by pointer, its row id is its identity.
class ExecutiveNode : public QObject
{
    Q_OBJECT
public:
    // A stepper driver, the axes named "X", "Y" and "Z", no rotary axis.
    ExecutiveNode(
        const QString &name, controller::Tool::ToolType toolType, QObject *parent = nullptr);
    ~ExecutiveNode() override;

    // No name, tool type None.
    static ExecutiveNode *createEmpty(QObject *parent = nullptr);

    // The executive_node row; 0 while the node has none.
    int id() const { return m_id; }
    void setId(int id) { m_id = id; }
    QString idText() const { return QString::number(m_id); }
    QString name() const { return m_name; }
    void setName(const QString &name) { m_name = name; }
    // The key of the controller the node belongs to.
    QString boardSerial() const { return m_boardSerial; }
    void setBoardSerial(const QString &serial) { m_boardSerial = serial; }
    controller::Tool::ToolType toolType() const { return m_toolType; }
    void setToolType(controller::Tool::ToolType type) { m_toolType = type; }

    // Never null.
    ToolDriver *driver() const { return m_driver; }
    // Takes ownership and deletes the previous driver.
    void setDriver(ToolDriver *driver);

    // The controller's axes, borrowed. A null argument takes the axis named
    // "X", "Y" or "Z" of the application's controller (null when it has none).
    controller::Axis *xAxis() const { return m_xAxis; }
    void setXAxis(controller::Axis *axis);
    controller::Axis *yAxis() const { return m_yAxis; }
    void setYAxis(controller::Axis *axis);
    controller::Axis *verticalAxis() const { return m_verticalAxis; }
    void setVerticalAxis(controller::Axis *axis);
    // Null for none.
    controller::Axis *rotaryAxis() const { return m_rotaryAxis; }
    void setRotaryAxis(controller::Axis *axis) { m_rotaryAxis = axis; }

    ZeroOffset &zeroOffset() { return m_zeroOffset; }
    const ZeroOffset &zeroOffset() const { return m_zeroOffset; }

    int workProfileId() const { return m_workProfileId; }
    void setWorkProfileId(int id) { m_workProfileId = id; }
    bool bindGcodeToolNumber() const { return m_bindGcodeToolNumber; }
    void setBindGcodeToolNumber(bool bind) { m_bindGcodeToolNumber = bind; }
    int gcodeToolNumber() const { return m_gcodeToolNumber; }
    void setGcodeToolNumber(int number) { m_gcodeToolNumber = number; }

    int minSpindleRpm() const { return m_minSpindleRpm; }
    void setMinSpindleRpm(int rpm) { m_minSpindleRpm = rpm; }
    int maxSpindleRpm() const { return m_maxSpindleRpm; }
    void setMaxSpindleRpm(int rpm) { m_maxSpindleRpm = rpm; }
    int minLaserPower() const { return m_minLaserPower; }
    void setMinLaserPower(int power) { m_minLaserPower = power; }
    int maxLaserPower() const { return m_maxLaserPower; }
    void setMaxLaserPower(int power) { m_maxLaserPower = power; }

    // From the node's work profile; 0 when no loaded profile has its id.
    double workProfileXyFeedRate() const;
    // The profile's G0 rate of the rotary axis; 0 without a rotary axis.
    double rotaryAxisG0Velocity() const;

private:
    int m_id = 0;
    QString m_boardSerial;
    QString m_name;
    controller::Tool::ToolType m_toolType;
    ToolDriver *m_driver = nullptr;
    controller::Axis *m_xAxis = nullptr;
    controller::Axis *m_yAxis = nullptr;
    controller::Axis *m_rotaryAxis = nullptr;
    controller::Axis *m_verticalAxis = nullptr;
    ZeroOffset m_zeroOffset;
    int m_workProfileId = 0;
    bool m_bindGcodeToolNumber = false;
    int m_gcodeToolNumber = 1;
    int m_minSpindleRpm = 0;
    int m_maxSpindleRpm = 24000;
    int m_minLaserPower = 0;
    int m_maxLaserPower = 1000;
};

} // namespace executivenode
