#pragma once

#include <QObject>

// The command texts of programs bound to macros.
class CommandBindingManager : public QObject
{
    Q_OBJECT
public:
    explicit CommandBindingManager(QObject *parent = nullptr);
    ~CommandBindingManager() override;

public Q_SLOTS:
    void loadBindings();
};
