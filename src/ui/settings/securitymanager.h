#pragma once

#include <QObject>

// The password lock of the settings.
class SecurityManager : public QObject
{
    Q_OBJECT
public:
    explicit SecurityManager(QObject *parent = nullptr);
    ~SecurityManager() override;
};
