#pragma once

#include "services/mainproviderinheritable.h"

#include <QWidget>

#include <memory>

class PinStatus;

namespace Ui {
class IOStatus;
}

// The "I/O" page: the connected device's own inputs, outputs and analog
// inputs, with a switch per output.
class IOStatus : public QWidget, public MainProviderInheritable
{
    Q_OBJECT

public:
    explicit IOStatus(QWidget *parent = nullptr);
    ~IOStatus() override;

protected:
    void onInitDone() override;

private:
    PinStatus *pins() const;
    // The lists of the device kind now connected, rows and states to match.
    void updateDeviceInfo();
    // Rows from the whole configuration, then the pins' present states.
    void rebuildRows();
    void updateSwitchesEnabled();

    std::unique_ptr<Ui::IOStatus> ui;
};
