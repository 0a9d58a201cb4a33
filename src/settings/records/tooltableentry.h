#pragma once

#include <QString>

// One tool of a controller's tool table: its number, length, radius, the
// four-axis position where it is changed and a description.
class ToolTableEntry
{
public:
    // Every number 0, no description.
    ToolTableEntry();
    ToolTableEntry(int id, int controllerId, int toolNo, double length, double radius,
        double positionX, double positionY, double positionZ, double positionA,
        const QString &description);

    // The row; 0 while the entry has none.
    int id() const { return m_id; }
    void setId(int id) { m_id = id; }
    // 0 for an entry of every controller.
    int controllerId() const { return m_controllerId; }
    void setControllerId(int id) { m_controllerId = id; }
    int toolNo() const { return m_toolNo; }
    void setToolNo(int toolNo) { m_toolNo = toolNo; }
    double length() const { return m_length; }
    void setLength(double length) { m_length = length; }
    double radius() const { return m_radius; }
    void setRadius(double radius) { m_radius = radius; }
    double positionX() const { return m_positionX; }
    void setPositionX(double value) { m_positionX = value; }
    double positionY() const { return m_positionY; }
    void setPositionY(double value) { m_positionY = value; }
    double positionZ() const { return m_positionZ; }
    void setPositionZ(double value) { m_positionZ = value; }
    double positionA() const { return m_positionA; }
    void setPositionA(double value) { m_positionA = value; }
    QString description() const { return m_description; }
    void setDescription(const QString &description) { m_description = description; }

private:
    int m_id = 0;
    int m_controllerId = 0;
    int m_toolNo = 0;
    double m_length = 0.0;
    double m_radius = 0.0;
    double m_positionX = 0.0;
    double m_positionY = 0.0;
    double m_positionZ = 0.0;
    double m_positionA = 0.0;
    QString m_description;
};
