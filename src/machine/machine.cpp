/*
 * Holds, for each machine kind, the supported tools and the sorted list of those that may be
 * chosen now. The base constructor passes the supported tools through setAvailableTools, so at
 * first they are all available, and the gantry then narrows that list. Later changes take the same
 * path and raise the signal only when the resulting list differs.
 */
#include "machine.h"

#include <algorithm>

namespace machine {

Machine::Machine(int type, const ToolList &supportedTools, QObject *parent)
    : QObject(parent)
    , m_type(type)
    , m_supportedTools(supportedTools)
{
    setAvailableTools(m_supportedTools);
}

ToolType Machine::firstSupportedTool() const
{
    return m_supportedTools.isEmpty() ? controller::Tool::None : m_supportedTools.first();
}

ToolType Machine::firstAvailableTool() const
{
    return m_availableTools.isEmpty() ? controller::Tool::None : m_availableTools.first();
}

void Machine::setAvailableTools(const ToolList &tools)
{
    ToolList available;
    for (const ToolType tool : tools) {
        if (isToolSupported(tool) && !available.contains(tool))
            available.append(tool);
    }
    // Sorted before the comparison, so the same tools given in another order count as no change.
    std::sort(available.begin(), available.end());
    if (available == m_availableTools)
        return;
    m_availableTools = available;
    Q_EMIT availableToolsChanged();
}

GantryMachine::GantryMachine(QObject *parent)
    : Machine(Gantry,
        { controller::Tool::Milling, controller::Tool::Laser, controller::Tool::TangentialBlade,
            controller::Tool::Plasma },
        parent)
{
    ToolList withoutPlasma = supportedTools();
    withoutPlasma.removeOne(controller::Tool::Plasma);
    // Plasma leaves only the available list; supportedTools still holds it, so a later
    // setAvailableTools can bring it back.
    setAvailableTools(withoutPlasma);
}

LatheMachine::LatheMachine(QObject *parent)
    : Machine(Lathe, { controller::Tool::Lathe }, parent)
{ }

void LatheMachine::setSpindleType(int type) { m_spindleType = type; }

void LatheMachine::setRotaryAxis(const QString &letter)
{
    m_rotaryAxis = controller::toAxisId(letter, controller::A);
}

void LatheMachine::setTailstockAxis(const QString &letter)
{
    OptionalAxis tailstock;
    if (!letter.isEmpty()) {
        tailstock.axis = controller::toAxisId(letter, controller::X);
        // X is also the fallback for an unreadable letter, so it cannot stand for a real
        // tailstock.
        tailstock.present = tailstock.axis != controller::X;
    }
    m_tailstockAxis = tailstock;
}

} // namespace machine
