/*
 * Carries the feed-rate settings between a configuration and the widgets of one page, and tells a
 * page that asks whether its port is taken here. Loading arrives through the two callbacks given
 * to followController(), storing through store(), which has the port checked before it writes
 * anything. The control-mode box steers both: index 0 stores the mode alone, and index 1 shows the
 * settings panel and is the one index under which the page claims its port. A key the
 * configuration does not hold leaves its widget as it was.
 */
#include "ui/cncproperties/feedratectrl.h"

#include "controller/cncdataprovider.h"
#include "controller/cncinfo.h"
#include "controller/config/config.h"
#include "controller/config/configkeys.h"
#include "ui/cncproperties/pagesettings.h"
#include "ui_feedratectrl.h"

namespace {

using controller::config::ConfigKeys;

} // namespace

FeedRateCtrl::FeedRateCtrl(QWidget *parent)
    : QWidget(parent)
    , PropertyBasePage(tr("Feed rate"))
    , ui(new Ui::FeedRateCtrl)
{
    ui->setupUi(this);
    // Hidden by hand, because the slot that shows or hides the panel runs on a change of the mode
    // index alone: a mode that stays at index 0 would leave the panel in view.
    ui->w_settings->hide();
}

FeedRateCtrl::~FeedRateCtrl() = default;

void FeedRateCtrl::setController(controller::CncDataProxyProvider *controller)
{
    followController(
        this, controller, [this](const controller::config::Config *config) { load(config); },
        [this](const controller::CncInfo *info) { fillPorts(info); });
}

void FeedRateCtrl::fillPorts(const controller::CncInfo *info)
{
    // The selection is kept by port number, since clear() drops it. With port 2 selected and a
    // board that now reports one channel, AIN1 alone is added, findData(2) gives -1 and nothing is
    // selected.
    const QVariant kept = ui->cb_feedbackVoltagePort->currentData();
    ui->cb_feedbackVoltagePort->clear();
    ui->cb_feedbackVoltagePort->setProperty("humanName", tr("Feedback voltage port"));
    ui->cb_feedbackVoltagePort->addItem(tr("AIN1"), 1);
    if (info && info->adcChannelsCount() == 2)
        ui->cb_feedbackVoltagePort->addItem(tr("AIN2"), 2);
    // A port no longer offered leaves none selected rather than another.
    ui->cb_feedbackVoltagePort->setCurrentIndex(
        kept.isValid() ? ui->cb_feedbackVoltagePort->findData(kept) : -1);
}

void FeedRateCtrl::load(const controller::config::Config *config)
{
    if (config->contains(ConfigKeys::FEED_RATE_MODE))
        ui->cb_controlMode->setCurrentIndex(intSetting(config, ConfigKeys::FEED_RATE_MODE));
    // A stored port that is not in the list selects nothing, and store() then leaves the key
    // alone.
    if (config->contains(ConfigKeys::FEED_RATE_FEEDBACK_VOLTAGE_PORT))
        ui->cb_feedbackVoltagePort->setCurrentIndex(ui->cb_feedbackVoltagePort->findData(
            intSetting(config, ConfigKeys::FEED_RATE_FEEDBACK_VOLTAGE_PORT)));
    const QList<QPair<int, QDoubleSpinBox *>> first { { ConfigKeys::FEED_RATE_DELAY,
                                                          ui->dsb_delay },
        { ConfigKeys::FEED_RATE_THRESHOLD, ui->dsb_threshold },
        { ConfigKeys::FEED_RATE_GAIN_P, ui->dsb_gainP },
        { ConfigKeys::FEED_RATE_GAIN_I, ui->dsb_gainI },
        { ConfigKeys::FEED_RATE_GAIN_D, ui->dsb_gainD } };
    for (const auto &real : first) {
        if (config->contains(real.first))
            real.second->setValue(doubleSetting(config, real.first));
    }
    if (config->contains(ConfigKeys::FEED_RATE_PERCENT_PER_VOLT))
        ui->sb_percentPerVolt->setValue(intSetting(config, ConfigKeys::FEED_RATE_PERCENT_PER_VOLT));
    const QList<QPair<int, QDoubleSpinBox *>> last { { ConfigKeys::FEED_RATE_IDLE_VOLTAGE,
                                                         ui->dsb_idleVoltage },
        { ConfigKeys::FEED_RATE_STOP_VOLTAGE, ui->dsb_stopVoltage },
        { ConfigKeys::FEED_RATE_POLL_PERIOD, ui->dsb_pollPeriod } };
    for (const auto &real : last) {
        if (config->contains(real.first))
            real.second->setValue(doubleSetting(config, real.first));
    }
}

bool FeedRateCtrl::store(controller::config::Config *config)
{
    const int mode = ui->cb_controlMode->currentIndex();
    // A stored mode the page does not offer stays as it is.
    if (mode < 0)
        return true;
    // Asked before the first set(), so that a refusal leaves the configuration untouched. Mode 0
    // needs no check, as the page claims no port then.
    if (mode != 0 && !checkPorts())
        return false;
    config->set(ConfigKeys::FEED_RATE_MODE, mode);
    if (mode == 0)
        return true;
    // No port selected: the controller keeps its own.
    if (ui->cb_feedbackVoltagePort->currentIndex() >= 0)
        config->set(ConfigKeys::FEED_RATE_FEEDBACK_VOLTAGE_PORT,
            ui->cb_feedbackVoltagePort->currentData().toInt());
    config->set(ConfigKeys::FEED_RATE_DELAY, ui->dsb_delay->value());
    config->set(ConfigKeys::FEED_RATE_THRESHOLD, ui->dsb_threshold->value());
    config->set(ConfigKeys::FEED_RATE_GAIN_P, ui->dsb_gainP->value());
    config->set(ConfigKeys::FEED_RATE_GAIN_I, ui->dsb_gainI->value());
    config->set(ConfigKeys::FEED_RATE_GAIN_D, ui->dsb_gainD->value());
    config->set(ConfigKeys::FEED_RATE_PERCENT_PER_VOLT, ui->sb_percentPerVolt->value());
    config->set(ConfigKeys::FEED_RATE_IDLE_VOLTAGE, ui->dsb_idleVoltage->value());
    config->set(ConfigKeys::FEED_RATE_STOP_VOLTAGE, ui->dsb_stopVoltage->value());
    config->set(ConfigKeys::FEED_RATE_POLL_PERIOD, ui->dsb_pollPeriod->value());
    return true;
}

QString FeedRateCtrl::portUser(const QString &port) const
{
    if (ui->cb_controlMode->currentIndex() != 1)
        return QString();
    // By containment, as peers have always been answered: an empty selector
    // claims every port.
    return port.contains(ui->cb_feedbackVoltagePort->currentText())
        ? ui->cb_feedbackVoltagePort->property("humanName").toString()
        : QString();
}

bool FeedRateCtrl::checkPorts()
{
    // The qualifier is needed: this method hides the base's of the same name.
    return PropertyBasePage::checkPorts(this, { ui->cb_feedbackVoltagePort });
}

void FeedRateCtrl::on_cb_controlMode_currentIndexChanged(int index)
{
    ui->w_settings->setVisible(index == 1);
}
