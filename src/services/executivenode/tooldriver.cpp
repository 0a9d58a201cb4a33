/*
 * Turns the bindings and macros given to a tool drive into uuids, and turns those back into
 * objects on request. A setter keeps just the uuid and a getter asks the manager again, so a
 * getter may return null although its setter was given a live object. The two subclasses differ
 * only in the type they pass to the base constructor.
 */
#include "tooldriver.h"

#include "pinaction.h"
#include "scripting/macromanager.h"
#include "services/commandbindingmanager.h"
#include "settings/database/commandbinding.h"
#include "settings/records/macroaction.h"

namespace executivenode {

namespace {

// An unset uuid or an absent manager gives null before any lookup is made.
CommandBinding *heldBinding(const QUuid &uuid)
{
    const CommandBindingManager *manager = CommandBindingManager::instance();
    return manager && !uuid.isNull() ? manager->bindingByUuid(uuid) : nullptr;
}

// A null binding becomes a null uuid, which is how a setter clears its field.
QUuid uuidOf(const CommandBinding *binding) { return binding ? binding->uuid() : QUuid(); }

Macro *heldMacro(const QUuid &uuid)
{
    // Asks contains() first because macro() logs an id that no macro has; an unset or outdated
    // uuid is an ordinary case here.
    const MacroManager *manager = macroManager();
    return manager && manager->contains(uuid) ? manager->macro(uuid) : nullptr;
}

QUuid uuidOf(const Macro *macro) { return macro ? macro->id() : QUuid(); }

} // namespace

ToolDriver::ToolDriver(Type type, QObject *parent)
    : QObject(parent)
    , m_type(type)
    , m_activationAction(new PinAction(this))
    , m_deactivationAction(new PinAction(this))
{ }

ToolDriver::~ToolDriver() = default;

QString ToolDriver::typeName(int type)
{
    // Takes a plain int, so a number outside the enum, such as 7, also reads "Not set".
    switch (type) {
    case Pneumatic:
        return tr("Pneumatic");
    case Stepper:
        return tr("Stepper");
    default:
        return tr("Not set");
    }
}

int ToolDriver::typeFromName(const QString &name)
{
    // Compared with the literal, not with tr(): text from typeName() in another language gives
    // NoType.
    if (name == QLatin1String("Pneumatic"))
        return Pneumatic;
    if (name == QLatin1String("Stepper"))
        return Stepper;
    return NoType;
}

CommandBinding *ToolDriver::activationBinding() const { return heldBinding(m_activationBinding); }

void ToolDriver::setActivationBinding(CommandBinding *binding)
{
    m_activationBinding = uuidOf(binding);
}

CommandBinding *ToolDriver::deactivationBinding() const
{
    return heldBinding(m_deactivationBinding);
}

void ToolDriver::setDeactivationBinding(CommandBinding *binding)
{
    m_deactivationBinding = uuidOf(binding);
}

Macro *ToolDriver::activationMacro() const { return heldMacro(m_activationMacro); }

void ToolDriver::setActivationMacro(Macro *macro) { m_activationMacro = uuidOf(macro); }

Macro *ToolDriver::deactivationMacro() const { return heldMacro(m_deactivationMacro); }

void ToolDriver::setDeactivationMacro(Macro *macro) { m_deactivationMacro = uuidOf(macro); }

ToolDriverPneumatic::ToolDriverPneumatic(QObject *parent)
    : ToolDriver(Pneumatic, parent)
{ }

ToolDriverStepper::ToolDriverStepper(QObject *parent)
    : ToolDriver(Stepper, parent)
{ }

} // namespace executivenode
