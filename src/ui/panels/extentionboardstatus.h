#pragma once

#include "services/mainproviderinheritable.h"

#include <QWidget>

#include <memory>

class PinStatus;

namespace Ui {
class ExtentionBoardStatus;
}

// The "Extention board" page: the state, inputs and outputs of an extension
// board attached to the controller, with a switch per output.
class ExtentionBoardStatus : public QWidget, public MainProviderInheritable
{
    Q_OBJECT

public:
    explicit ExtentionBoardStatus(QWidget *parent = nullptr);
    ~ExtentionBoardStatus() override;

protected:
    void onInitDone() override;

private:
    PinStatus *pins() const;
    void updateStateLine();
    void rebuildRows();
    void updateSwitchesEnabled();

    std::unique_ptr<Ui::ExtentionBoardStatus> ui;
};
