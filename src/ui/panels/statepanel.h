#pragma once

#include "services/mainproviderinheritable.h"

#include <QWidget>

// The machine state with the coordinates.
// Its controls come later; until then it offers the main view's hooks.
class StatePanel : public QWidget, public MainProviderInheritable
{
    Q_OBJECT
public:
    explicit StatePanel(QWidget *parent = nullptr);
    ~StatePanel() override;

    void updateState() { }
    void applySettings() { }
    void updateButtonSizes() { }
};
