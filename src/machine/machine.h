#pragma once

#include "controller/axisid.h"
#include "controller/machinetype.h"
#include "controller/tool.h"

#include <QList>
#include <QObject>
#include <QString>

namespace machine {

using ToolType = controller::Tool::ToolType;
using ToolList = QList<ToolType>;

// One kind of machine: the tools it can carry and those that may be chosen
// now. The available tools are always a subset of the supported ones,
// ascending, without repeats.
class Machine : public QObject
{
    Q_OBJECT
public:
    int type() const { return m_type; }

    const ToolList &supportedTools() const { return m_supportedTools; }
    // None when the list is empty.
    ToolType firstSupportedTool() const;
    bool isToolSupported(ToolType tool) const { return m_supportedTools.contains(tool); }

    const ToolList &availableTools() const { return m_availableTools; }
    // The lowest available tool; None when none is.
    ToolType firstAvailableTool() const;
    bool isToolAvailable(ToolType tool) const { return m_availableTools.contains(tool); }
    // Keeps the supported tools among those given; signals only a real change.
    void setAvailableTools(const ToolList &tools);

Q_SIGNALS:
    void availableToolsChanged();

protected:
    Machine(int type, const ToolList &supportedTools, QObject *parent);

private:
    int m_type;
    ToolList m_supportedTools;
    ToolList m_availableTools;
};

// Milling, laser, tangential blade or plasma. Plasma is not available until
// someone who knows the controller makes it so.
class GantryMachine : public Machine
{
    Q_OBJECT
public:
    explicit GantryMachine(QObject *parent = nullptr);
};

// A lathe, with its spindle drive, rotary axis and optional tailstock axis.
// The setters only store; the application follows them from the settings.
class LatheMachine : public Machine
{
    Q_OBJECT
public:
    struct OptionalAxis
    {
        int axis = controller::X;
        bool present = false;

        bool operator==(const OptionalAxis &other) const
        {
            return axis == other.axis && present == other.present;
        }
    };

    explicit LatheMachine(QObject *parent = nullptr);

    int spindleType() const { return m_spindleType; }
    void setSpindleType(int type);
    int rotaryAxis() const { return m_rotaryAxis; }
    // A text that is no axis letter gives A.
    void setRotaryAxis(const QString &letter);
    const OptionalAxis &tailstockAxis() const { return m_tailstockAxis; }
    // An empty text, an unknown letter or X means no tailstock.
    void setTailstockAxis(const QString &letter);

private:
    int m_spindleType = StepMotor;
    int m_rotaryAxis = controller::A;
    OptionalAxis m_tailstockAxis;
};

} // namespace machine
