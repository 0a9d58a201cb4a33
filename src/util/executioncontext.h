#pragma once

#include <QEnableSharedFromThis>
#include <QObject>

// What all steps of one run share. It is held by shared ownership; a step
// handed a context that is already owned joins that ownership instead of
// starting a rival one, and the context goes with its last owner.
class ExecutionContext : public QObject, public QEnableSharedFromThis<ExecutionContext>
{
    Q_OBJECT

public:
    ExecutionContext();
    ~ExecutionContext() override;
};
