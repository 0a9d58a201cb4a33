#pragma once

#include "ui/cncproperties/cncproppage.h"

#include <memory>

namespace Ui {
class CncMiscProperties;
}

// Settings of no other page: start-up modes, G18 arc direction, dwell units,
// spindle PWM frequency and the spindle and laser outputs.
class CncMiscProperties : public CncPropPage
{
    Q_OBJECT

public:
    explicit CncMiscProperties(QWidget *parent = nullptr);
    ~CncMiscProperties() override;

    // Keeps the bits of $457 that are not this page's, so the key must be
    // there: throws "key does not exist" when it is not, with $461 written.
    void store(controller::config::Config *config) override;
    void load(const controller::config::Config *config) override;

private:
    std::unique_ptr<Ui::CncMiscProperties> ui;
};
