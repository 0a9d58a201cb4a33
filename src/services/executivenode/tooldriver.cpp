#include "tooldriver.h"

#include "machine/macro.h"
#include "pinaction.h"
#include "services/commandbindingmanager.h"
#include "settings/database/commandbinding.h"

namespace executivenode {

namespace {

CommandBinding *heldBinding(const QUuid &uuid)
{
    const CommandBindingManager *manager = CommandBindingManager::instance();
    return manager && !uuid.isNull() ? manager->bindingByUuid(uuid) : nullptr;
}

QUuid uuidOf(const CommandBinding *binding) { return binding ? binding->uuid() : QUuid(); }

} // namespace

ToolDriver::ToolDriver(Type type, QObject *parent)
    : QObject(parent)
    , m_type(type)
    , m_activationAction(new PinAction(this))
    , m_deactivationAction(new PinAction(this))
{ }

ToolDriver::~ToolDriver() = default;

QString ToolDriver::typeTitle(int type)
{
    switch (type) {
    case Pneumatic:
        return tr("Pneumatic");
    case Stepper:
        return tr("Stepper");
    default:
        return tr("Not set");
    }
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

ToolDriverPneumatic::ToolDriverPneumatic(QObject *parent)
    : ToolDriver(Pneumatic, parent)
{ }

ToolDriverStepper::ToolDriverStepper(QObject *parent)
    : ToolDriver(Stepper, parent)
{ }

} // namespace executivenode
