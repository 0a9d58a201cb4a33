#pragma once

#include <QObject>

namespace machine {

class GantryMachine;
class LatheMachine;
class Machine;

// Owns both machine kinds and makes one of them current by the machine-type
// setting. Whoever asks which kind is in use, or which tools may be chosen,
// asks here.
class MachineDescriptor : public QObject
{
    Q_OBJECT
public:
    explicit MachineDescriptor(QObject *parent = nullptr);
    ~MachineDescriptor() override;

    // The first descriptor created that still exists; after it is gone, the
    // next one created takes its place.
    static MachineDescriptor *instance();

    // Type 1 selects the lathe, any other the gantry; the current type changes
    // nothing.
    void setMachineType(int type);
    // Valid once a machine has been selected.
    int machineType() const;
    // Null before the first selection.
    Machine *machine() const { return m_machine; }
    LatheMachine *latheMachine() const { return m_lathe; }
    GantryMachine *gantryMachine() const { return m_gantry; }

    // availableToolsChanged on a later turn, once for any number of requests
    // before it.
    void postAvailableToolsChanged();

Q_SIGNALS:
    void changed();
    void availableToolsChanged();

private:
    LatheMachine *m_lathe;
    GantryMachine *m_gantry;
    Machine *m_machine = nullptr;
};

} // namespace machine
