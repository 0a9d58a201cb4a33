#pragma once

#include "scripting/aexecutivenodeslist.h"

#include <QList>
#include <QObject>
#include <QScriptable>
#include <QString>

#include <memory>

class GCodeExecutor;
class LocalScriptVars;

namespace executivenode {
class ExecutiveNode;
}

// One executive node (tool head) as a macro sees it among `$.executors`:
// its settings read at the time of reading, and the two ways to put it to
// work. The node is borrowed from the node manager; the list that holds
// this object is rebuilt whenever the manager loads its nodes.
class ExecutiveNodeProperty : public QObject, protected QScriptable
{
    Q_OBJECT
    Q_PROPERTY(QString name READ name)
    Q_PROPERTY(int tool_type READ toolType)
    Q_PROPERTY(double zero_offset_x READ zeroOffsetX)
    Q_PROPERTY(double zero_offset_y READ zeroOffsetY)
    Q_PROPERTY(double zero_offset_z READ zeroOffsetZ)
    Q_PROPERTY(bool bind_gcode_tool_number READ bindGcodeToolNumber)
    Q_PROPERTY(int gcode_tool_number READ gcodeToolNumber)
public:
    ExecutiveNodeProperty(executivenode::ExecutiveNode *node, QObject *parent);
    ~ExecutiveNodeProperty() override;

    executivenode::ExecutiveNode *node() const;

    QString name() const;
    int toolType() const;
    double zeroOffsetX() const;
    double zeroOffsetY() const;
    double zeroOffsetZ() const;
    bool bindGcodeToolNumber() const;
    int gcodeToolNumber() const;

    // Makes the node the active one; the rest of the program whose line
    // called the macro is then written for the node's axes alone. In a run
    // it first waits until the machine has done everything sent before:
    // the shift between the nodes' offsets starts from where the buffered
    // moves end, and the controller takes no setting while it moves. The
    // script gets an error when the machine does not get there.
    Q_INVOKABLE void enable();
    // Applies the node's work profile and sends its XY feed when the profile
    // overrides the program's, unless the task running the calling program
    // sets its own profile or feed.
    Q_INVOKABLE void profile_enable();

    // The G-code executor whose line called the macro this object serves;
    // null for a macro started on its own.
    GCodeExecutor *callingExecutor() const;

private:
    bool waitUntilSettled();

    class Impl;
    std::unique_ptr<Impl> d;
};

// The source of `$.executors` and `$.current_executor`: one entry per node
// the machine supports, remade when the node manager loads its nodes.
class ExecutiveNodesList : public AExecutiveNodesList
{
    Q_OBJECT
public:
    explicit ExecutiveNodesList(QObject *parent);

    QList<ExecutiveNodeProperty *> nodes() const { return m_nodes; }
    QVariantList entries() const override;
    int activeIndex() const override;

    void reload();

private:
    QList<ExecutiveNodeProperty *> m_nodes;
};
