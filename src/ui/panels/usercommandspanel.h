#pragma once

#include "services/mainproviderinheritable.h"

#include <QWidget>

// The controller's user switches.
// Its controls come later; until then it offers the main view's hooks.
class UserCommandsPanel : public QWidget, public MainProviderInheritable
{
    Q_OBJECT
public:
    explicit UserCommandsPanel(QWidget *parent = nullptr);
    ~UserCommandsPanel() override;

    void updateControls() { }
    void applySettings() { }
};
