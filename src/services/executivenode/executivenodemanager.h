#pragma once

#include <QObject>

// The machine's working heads and the active one.
class ExecutiveNodeManager : public QObject
{
    Q_OBJECT
public:
    explicit ExecutiveNodeManager(QObject *parent = nullptr);
    ~ExecutiveNodeManager() override;
};
