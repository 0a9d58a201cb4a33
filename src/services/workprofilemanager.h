#pragma once

#include <QObject>

// The work profiles: each controller's base profile and the operator's own.
class WorkProfileManager : public QObject
{
    Q_OBJECT
public:
    explicit WorkProfileManager(QObject *parent = nullptr);
    ~WorkProfileManager() override;
};
