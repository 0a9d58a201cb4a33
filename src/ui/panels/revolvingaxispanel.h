#pragma once

#include "services/mainproviderinheritable.h"

#include <QWidget>

namespace controller::config {
class Config;
}

// The rotary axis' diameter and resolution.
// Its controls come later; until then it offers the main view's hooks.
class RevolvingAxisPanel : public QWidget, public MainProviderInheritable
{
    Q_OBJECT
public:
    explicit RevolvingAxisPanel(QWidget *parent = nullptr);
    ~RevolvingAxisPanel() override;

    void updateState() { }
    void applySettings() { }
    void beforeConfigApply(controller::config::Config *diff) { Q_UNUSED(diff) }
};
