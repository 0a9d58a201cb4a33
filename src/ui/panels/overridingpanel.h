#pragma once

#include "services/mainproviderinheritable.h"

#include <QWidget>

// The feed, rapid and spindle overrides.
// Its controls come later; until then it offers the main view's hooks.
class OverridingPanel : public QWidget, public MainProviderInheritable
{
    Q_OBJECT
public:
    explicit OverridingPanel(QWidget *parent = nullptr);
    ~OverridingPanel() override;

    void updateControls() { }
    void applySettings() { }
};
