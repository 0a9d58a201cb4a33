/*
 * Connects the extension board's part of the controller status to a pin view and a coloured state
 * line. onInitDone() sets up the pin view first, then pairs each signal connection with a first
 * update, so the page is right before anything changes. Later signals repeat the same update
 * functions, which read the current status afresh.
 */
#include "extentionboardstatus.h"

#include "ui_extentionboardstatus.h"

#include "controller/cncinfo.h"
#include "controller/config/config.h"
#include "controller/status/cncstatus.h"
#include "controller/status/devicestatus.h"
#include "controller/status/extentionstatus.h"
#include "controller/status/iosignallist.h"
#include "controller/status/iostate.h"
#include "gui/statecolors.h"
#include "ui/panels/rtcommandlist.h"

ExtentionBoardStatus::ExtentionBoardStatus(QWidget *parent)
    : QWidget(parent)
    , ui(std::make_unique<Ui::ExtentionBoardStatus>())
{
    ui->setupUi(this);
}

ExtentionBoardStatus::~ExtentionBoardStatus() = default;

PinStatus *ExtentionBoardStatus::pins() const { return ui->w_pinStatus; }

void ExtentionBoardStatus::onInitDone()
{
    constexpr int boardLists = 2;
    pins()->setDefaultOn(true);
    pins()->setInputSignals(InputSignalList::create(boardLists, this));
    pins()->setOutputSignals(OutputSignalList::create(boardLists, this));
    // The switches act through this command list, which is built on the controller connection.
    pins()->setCommandList(new RTExtBoardCommandList(connection(), this));
    pins()->setColors(Qt::blue, Qt::red);

    controller::CncStatus *status = cncStatus();
    connect(
        status, &controller::CncStatus::extBoardStatusChanged, this, [this] { updateStateLine(); });
    updateStateLine();

    // The device info goes in before the rows are rebuilt, and the switches are set last, as their
    // state depends on it too.
    connect(cncInfo(), &controller::CncInfo::stateChanged, this, [this] {
        pins()->updateDeviceInfo(cncInfo());
        rebuildRows();
        updateSwitchesEnabled();
    });
    pins()->updateDeviceInfo(cncInfo());

    connect(config(), &controller::config::Config::changed, this, [this] { rebuildRows(); });
    rebuildRows();

    connect(status, &controller::CncStatus::extBoardInputsChanged, this,
        [this] { pins()->updateInputs(cncStatus()->extBoardInputs()); });
    connect(status, &controller::CncStatus::extBoardOutputsChanged, this,
        [this] { pins()->updateOutputs(cncStatus()->extBoardOutputs()); });
    connect(
        status, &controller::CncStatus::statusChanged, this, [this] { updateSwitchesEnabled(); });
    updateSwitchesEnabled();
}

void ExtentionBoardStatus::updateStateLine()
{
    const int state = cncStatus()->extBoardStatus()->status();
    ui->line_state->setText(controller::DeviceStatus::displayName(state));
    ui->line_state->setStyleSheet(stateStyleSheet(state));
}

void ExtentionBoardStatus::rebuildRows()
{
    // The configuration comes first; inputs and outputs are then written again, so that the rows
    // show present levels without waiting for the next change signal.
    pins()->updateConfig(config());
    pins()->updateInputs(cncStatus()->extBoardInputs());
    pins()->updateOutputs(cncStatus()->extBoardOutputs());
}

void ExtentionBoardStatus::updateSwitchesEnabled()
{
    // Depends on both the status and the device info, so the signals of both lead here.
    pins()->setSwitchesDisabled(cncStatus()->isHome() || cncInfo()->isExtensionBoard());
}
