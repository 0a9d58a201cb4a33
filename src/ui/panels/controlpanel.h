#pragma once

#include "services/mainproviderinheritable.h"

#include <QWidget>

// Home, reset, unlock, safe position and the zero buttons.
// Its controls come later; until then it offers the main view's hooks.
class ControlPanel : public QWidget, public MainProviderInheritable
{
    Q_OBJECT
public:
    explicit ControlPanel(QWidget *parent = nullptr);
    ~ControlPanel() override;

    void updateControls() { }
};
