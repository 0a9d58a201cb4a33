/*
 * Switches between a lathe and a gantry that both live as long as the descriptor, so settings made
 * on the unselected one are kept. Tool changes of the selected machine are forwarded through a
 * coalescing post, while changed is emitted at once.
 */
#include "machinedescriptor.h"

#include "machine.h"
#include "util/lastpostable.h"

namespace machine {

namespace {

MachineDescriptor *theInstance = nullptr;

// The channel that coalesces the tool signal.
constexpr quint64 availableToolsKey = 0x6d616368746f6f6c;

} // namespace

MachineDescriptor::MachineDescriptor(QObject *parent)
    : QObject(parent)
    , m_lathe(new LatheMachine(this))
    , m_gantry(new GantryMachine(this))
{
    if (!theInstance)
        theInstance = this;
}

MachineDescriptor::~MachineDescriptor()
{
    if (theInstance == this)
        theInstance = nullptr;
}

MachineDescriptor *MachineDescriptor::instance() { return theInstance; }

void MachineDescriptor::setMachineType(int type)
{
    if (m_machine && m_machine->type() == type)
        return;
    // Without this, tool changes of the machine left behind would still be announced as the
    // current one's.
    if (m_machine)
        disconnect(m_machine, nullptr, this, nullptr);
    m_machine = type == Lathe ? static_cast<Machine *>(m_lathe) : m_gantry;
    connect(m_machine, &Machine::availableToolsChanged, this,
        &MachineDescriptor::postAvailableToolsChanged);
    // The new machine's list may differ from the old one's although neither machine signalled a
    // change.
    postAvailableToolsChanged();
    Q_EMIT changed();
}

int MachineDescriptor::machineType() const { return m_machine ? m_machine->type() : Gantry; }

void MachineDescriptor::postAvailableToolsChanged()
{
    LastPostable::get(availableToolsKey, this)->post([this] { Q_EMIT availableToolsChanged(); });
}

} // namespace machine
