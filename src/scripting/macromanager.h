#pragma once

#include <QObject>

// The macros of the connected controller, as the application holds them.
class MacroManager : public QObject
{
    Q_OBJECT
public:
    explicit MacroManager(QObject *parent = nullptr);
    ~MacroManager() override;

public Q_SLOTS:
    void loadMacros();
};
