/*
 * Feeds a pin view with the controller's inputs, outputs and ADC values and decides when its
 * switches may be used. A change of device info replaces the signal lists and rebuilds the rows, a
 * change of configuration rebuilds the rows only, and status changes update single groups of
 * values.
 */
#include "iostatus.h"

#include "ui_iostatus.h"

#include "controller/cncinfo.h"
#include "controller/config/config.h"
#include "controller/status/cncstatus.h"
#include "controller/status/iosignallist.h"
#include "controller/status/iostate.h"
#include "ui/panels/rtcommandlist.h"

IOStatus::IOStatus(QWidget *parent)
    : QWidget(parent)
    , ui(std::make_unique<Ui::IOStatus>())
{
    ui->setupUi(this);
}

IOStatus::~IOStatus() = default;

PinStatus *IOStatus::pins() const { return ui->w_pinStatus; }

void IOStatus::onInitDone()
{
    // These first lists last only until updateDeviceInfo below replaces them with those of the
    // reported device type; the command list and the colours stay.
    constexpr int controllerLists = 1;
    pins()->setDefaultOn(false);
    pins()->setInputSignals(InputSignalList::create(controllerLists, this));
    pins()->setOutputSignals(OutputSignalList::create(controllerLists, this));
    pins()->setCommandList(new RTControllerCommandList(connection(), this));
    pins()->setColors(Qt::blue, Qt::red);

    connect(cncInfo(), &controller::CncInfo::stateChanged, this, [this] { updateDeviceInfo(); });
    updateDeviceInfo();

    controller::CncStatus *status = cncStatus();
    connect(status, &controller::CncStatus::inputsChanged, this,
        [this] { pins()->updateInputs(cncStatus()->inputs()); });
    connect(status, &controller::CncStatus::outputsChanged, this,
        [this] { pins()->updateOutputs(cncStatus()->outputs()); });
    connect(
        status, &controller::CncStatus::statusChanged, this, [this] { updateSwitchesEnabled(); });
    updateSwitchesEnabled();
    connect(status, &controller::CncStatus::adcValuesChanged, this,
        [this] { pins()->updateAdcValues(cncStatus()->adcValues()); });

    connect(config(), &controller::config::Config::changed, this, [this] { rebuildRows(); });
}

void IOStatus::updateDeviceInfo()
{
    const controller::CncInfo *info = cncInfo();
    const int kind = static_cast<int>(info->deviceType());
    pins()->setInputSignals(InputSignalList::create(kind, this));
    pins()->setOutputSignals(OutputSignalList::create(kind, this));
    pins()->updateDeviceInfo(info);
    // The rows are rebuilt only after the new lists and device info are in place.
    rebuildRows();
    updateSwitchesEnabled();
}

void IOStatus::rebuildRows()
{
    pins()->updateConfig(config());
    pins()->addAdcRows(cncInfo()->adcChannelsCount());
    const controller::CncStatus *status = cncStatus();
    // The values are pushed again after the rows are set up, because the status signals come only
    // with the next change.
    pins()->updateInputs(status->inputs());
    pins()->updateOutputs(status->outputs());
    pins()->updateAdcValues(status->adcValues());
}

// Depends on both the status and the device type, so it is called when either changes.
void IOStatus::updateSwitchesEnabled()
{
    // The controller's output bytes mean nothing to a directly connected
    // extension board, whatever its state.
    pins()->setSwitchesDisabled(cncStatus()->isHome() || cncInfo()->isExtensionBoard());
}
