#pragma once

#include "services/mainproviderinheritable.h"

#include <QWidget>

#include <memory>
#include <vector>

class QDoubleSpinBox;
class QLabel;

namespace Ui {
class CncStatusSystem;
}

// The "Status" page: a read-only overview of the connected controller (state,
// spindle or laser, feed, the six axes' coordinates and the encoder channels),
// each field updated on the change that concerns it.
class CncStatusSystem : public QWidget, public MainProviderInheritable
{
    Q_OBJECT

public:
    explicit CncStatusSystem(QWidget *parent = nullptr);
    ~CncStatusSystem() override;

    // Shows the B and C rows when the settings show more than four axes.
    void applySettings();

protected:
    void onInitDone() override;

private:
    struct AxisRow;
    class EncoderRow;

    void updateAll();
    void updateFeedRate();
    void updateSpindleSpeed();
    void updateRealSpindleSpeed();
    void updateMachinePosition();
    void updateWorkPosition();
    void updateToolMode();
    // The whole configuration or a change's difference.
    void onConfigChanged(const controller::config::Config *config);
    void updateDeviceKind();
    void initAxisRows();
    void setEncodersShown(bool show);
    void rebuildEncoderRows();
    void clearEncoderRows();
    void updateEncoderValues();

    std::unique_ptr<Ui::CncStatusSystem> ui;
    // Index = axis; each row drops its connections with it.
    std::vector<std::unique_ptr<AxisRow>> m_axisRows;
    std::vector<std::unique_ptr<EncoderRow>> m_encoderRows;
};
