/*
 * Sets up the tab pages once the services are there, then keeps the visibility of two tabs in step
 * with the settings, the configuration and the controller session. onInitDone() first initialises
 * the pages, then follows its subscriptions with a direct call of the same update method, because
 * the signals report later changes only. Both update methods read the current values instead of
 * taking them from the signal, so repeated calls do no harm.
 */
#include "viewpanel.h"

#include "ui_viewpanel.h"

#include "controller/cncinfo.h"
#include "controller/config/config.h"
#include "controller/config/configkeys.h"
#include "controller/controller.h"
#include "controller/controllersession.h"
#include "scripting/macromanager.h"
#include "settings/mainsettings.h"

using controller::config::Config;
using controller::config::ConfigKeys;

ViewPanel::ViewPanel(QWidget *parent)
    : QWidget(parent)
    , ui(std::make_unique<Ui::ViewPanel>())
{
    ui->setupUi(this);
}

ViewPanel::~ViewPanel() = default;

VisualizerWidget *ViewPanel::visualizer() const { return ui->visualizerWidget; }

void ViewPanel::applySettings() { ui->state->applySettings(); }

void ViewPanel::onInitDone()
{
    initChild(ui->visualizerWidget);
    initChild(ui->state);
    initChild(ui->iostatus);
    initChild(ui->extStatus);
    ui->w_probeMacros->init(macroManager(), mainExecutor(), cncStatus());

    if (MainSettings *settings = mainSettings()) {
        connect(settings->panelProbeVisible.events(), &AttrEvents::changed, this,
            [this] { updateProbeTab(); });
    }
    updateProbeTab();

    connect(
        controller(), &controller::Controller::newSession, this, [this] { updateExtBoardTab(); });
    connect(config(), &Config::changed, this, [this](const Config::SPtr &difference) {
        if (difference && difference->contains(ConfigKeys::UART_DEVICE_TYPE))
            updateExtBoardTab();
    });
    updateExtBoardTab();

    // Chosen last, after the tabs have been shown or hidden, so that those changes do not decide
    // which page is current.
    ui->t_display->setCurrentIndex(0);
}

void ViewPanel::updateProbeTab()
{
    const MainSettings *settings = mainSettings();
    ui->t_display->setTabVisible(
        ui->t_display->indexOf(ui->tab_probe), settings && settings->panelProbeVisible.value());
}

void ViewPanel::updateExtBoardTab()
{
    // Without $453 nothing is known of the UART's device: the tab stays as it is.
    const Config *configuration = config();
    if (!configuration->contains(ConfigKeys::UART_DEVICE_TYPE))
        return;
    // Both conditions matter: when cncInfo() itself reports an extension board, the tab is hidden
    // even though the UART device is one.
    const bool shown
        = configuration->uartDeviceIsExtensionBoard() && !cncInfo()->isExtensionBoard();
    ui->t_display->setTabVisible(ui->t_display->indexOf(ui->tab_extBoard), shown);
}
