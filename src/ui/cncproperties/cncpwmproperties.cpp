/*
 * Edits the spindle's delay, hold and synchronisation settings, with choice lists built from what
 * the bound board reports. New board information rebuilds all the lists, while a configuration
 * change rebuilds the list of inputs, which is derived from the configuration as well. A rebuild
 * keeps the current choice where it can and otherwise falls back on the stored key. Storing writes
 * the widgets back but skips a list with nothing selected.
 */
#include "ui/cncproperties/cncpwmproperties.h"

#include "controller/cncdataprovider.h"
#include "controller/cncinfo.h"
#include "controller/config/config.h"
#include "controller/config/configkeys.h"
#include "controller/status/iosignallist.h"
#include "ui/cncproperties/pagesettings.h"
#include "ui_cncpwmproperties.h"

namespace {

using controller::config::ConfigKeys;

// Bit 3 of HOLD_ACTIONS_BITMAP: the spindle stops on a feed hold.
constexpr int spindleOffOnHold = 1 << 3;

// The first item whose data reads as the number; an input's data is its
// index text.
int indexOfNumber(const QComboBox *combo, int value)
{
    // Both sides are compared as numbers, so an input's text "3" matches the value 3.
    for (int i = 0; i < combo->count(); ++i) {
        if (combo->itemData(i).toInt() == value)
            return i;
    }
    // Given to setCurrentIndex, -1 clears the selection.
    return -1;
}

} // namespace

CncPwmProperties::CncPwmProperties(QWidget *parent)
    : QWidget(parent)
    , ui(new Ui::CncPwmProperties)
{
    ui->setupUi(this);
}

CncPwmProperties::~CncPwmProperties() = default;

// Zero means that no board information is at hand.
int CncPwmProperties::deviceType() const
{
    const controller::CncInfo *info = m_controller ? m_controller->info.object() : nullptr;
    return info ? int(info->deviceType()) : 0;
}

void CncPwmProperties::setController(controller::CncDataProxyProvider *controller)
{
    // Set before anything else, because deviceType and the fill methods below read it.
    m_controller = controller;
    m_inputs = InputSignalList::create(deviceType(), this);
    for (QComboBox *combo : { ui->cb_encoder, ui->cb_sensorInput, ui->cb_sensorType })
        combo->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    // Hidden before the lists are filled: filling changes the current index, and the slots then
    // show the group that fits. Hiding afterwards would undo that.
    ui->w_spindleSync->hide();
    ui->w_abEncoder->hide();
    ui->w_hallSensor->hide();
    ui->btn_configureEncoder->setEnabled(false);
    fillSensorTypes();
    fillEncoders();
    if (!controller)
        return;
    if (controller::CncInfo *info = controller->info.object())
        connect(info, &controller::CncInfo::stateChanged, this,
            &CncPwmProperties::refreshFromControllerInfo);
    if (controller::config::Config *config = controller->config.object()) {
        connect(config, &controller::config::Config::changed, this,
            [this](
                const controller::config::Config::SPtr &difference) { load(difference.data()); });
        // Ends by rebuilding the inputs, which is why the sensor input list is not filled above.
        load(config);
    }
}

void CncPwmProperties::refreshFromControllerInfo()
{
    fillSensorTypes();
    fillEncoders();
    rebuildInputSignals();
}

void CncPwmProperties::refill(QComboBox *combo, const Items &items, int key)
{
    // Read before clear, which drops the current item and its data.
    const QVariant kept = combo->currentData();
    combo->clear();
    for (const auto &item : items)
        combo->addItem(item.first, item.second);
    // If encoder 2 was chosen and the board now reports three, data 2 is found at index 1 and
    // stays chosen. If it reports only one, the stored key decides, and if that is not offered
    // either, nothing is selected.
    int found = kept.isValid() ? combo->findData(kept) : -1;
    const controller::config::Config *config
        = m_controller ? m_controller->config.object() : nullptr;
    if (found < 0 && config && config->contains(key))
        found = indexOfNumber(combo, intSetting(config, key));
    // Needed even when found is -1, because a combo box selects the first item added to an empty
    // list by itself.
    combo->setCurrentIndex(found);
    combo->adjustSize();
}

void CncPwmProperties::fillSensorTypes()
{
    const controller::CncInfo *info = m_controller ? m_controller->info.object() : nullptr;
    // The data are the numbers stored in the key, and the positions must equal them: the slot for
    // this list picks the visible group by index, 0 for Hall and 1 for AB.
    Items items { { tr("Hall sensor"), 0 } };
    if (info && info->encodersCount() > 0)
        items.append({ tr("AB Encoder"), 1 });
    refill(ui->cb_sensorType, items, ConfigKeys::SPINDLE_SYNC_SENSOR_TYPE);
}

void CncPwmProperties::fillEncoders()
{
    const controller::CncInfo *info = m_controller ? m_controller->info.object() : nullptr;
    Items items;
    // Encoders count from 1, in the data as in the title. Without board information the loop ends
    // at once and the list stays empty.
    for (int n = 1; info && n <= info->encodersCount(); ++n)
        items.append({ tr("Encoder %1").arg(n), n });
    refill(ui->cb_encoder, items, ConfigKeys::SPINDLE_SYNC_ENCODER);
}

void CncPwmProperties::fillSensorInputs()
{
    Items items;
    if (m_inputs) {
        for (const IOSignal *signal : m_inputs->signalsOfFirstType())
            items.append({ QStringLiteral("I%1").arg(signal->indexText()), signal->indexText() });
    }
    refill(ui->cb_sensorInput, items, ConfigKeys::SPINDLE_SYNC_SENSOR_INPUT);
}

void CncPwmProperties::rebuildInputSignals()
{
    // The old list lives on until control returns to the event loop. The combo's items hold texts
    // and not pointers to its signals, so they do not depend on it.
    if (m_inputs)
        m_inputs->deleteLater();
    m_inputs = InputSignalList::create(deviceType(), this);
    const controller::CncInfo *info = m_controller ? m_controller->info.object() : nullptr;
    m_inputs->availableSignals(info);
    // The controller's whole configuration, not the difference load was given: a difference may
    // lack the keys the signals need. The signals must be loaded before the combo is filled from
    // them.
    const controller::config::Config *config
        = m_controller ? m_controller->config.object() : nullptr;
    if (m_inputs->type() != 0 && config)
        m_inputs->load(*config);
    fillSensorInputs();
}

void CncPwmProperties::selectByData(QComboBox *combo, int value)
{
    combo->setCurrentIndex(indexOfNumber(combo, value));
}

void CncPwmProperties::load(const controller::config::Config *config)
{
    if (config->contains(ConfigKeys::HOLD_ACTIONS_BITMAP))
        ui->chb_spindleOff->setChecked(
            intSetting(config, ConfigKeys::HOLD_ACTIONS_BITMAP) & spindleOffOnHold);
    if (config->contains(ConfigKeys::SPINDLE_DELAY)) {
        ui->spinBoxDoubleSpinupDelay->setValue(doubleSetting(config, ConfigKeys::SPINDLE_DELAY));
    }
    if (config->contains(ConfigKeys::SPINDLE_SYNC))
        ui->chb_spindleSync->setChecked(intSetting(config, ConfigKeys::SPINDLE_SYNC) != 0);
    if (config->contains(ConfigKeys::SPINDLE_SYNC_SENSOR_TYPE))
        selectByData(ui->cb_sensorType, intSetting(config, ConfigKeys::SPINDLE_SYNC_SENSOR_TYPE));
    if (config->contains(ConfigKeys::SPINDLE_SYNC_SENSOR_INPUT))
        selectByData(ui->cb_sensorInput, intSetting(config, ConfigKeys::SPINDLE_SYNC_SENSOR_INPUT));
    if (config->contains(ConfigKeys::SPINDLE_SYNC_ENCODER))
        selectByData(ui->cb_encoder, intSetting(config, ConfigKeys::SPINDLE_SYNC_ENCODER));
    // Comes last so that the refill can keep the input selected above. On the first load the input
    // list is still empty, so a stored input 3 selects nothing there; the refill then finds it
    // through the stored key.
    rebuildInputSignals();
}

void CncPwmProperties::store(controller::config::Config *config)
{
    config->set(ConfigKeys::SPINDLE_DELAY, ui->spinBoxDoubleSpinupDelay->value());
    config->set(ConfigKeys::SPINDLE_SYNC, ui->chb_spindleSync->isChecked() ? 1 : 0);
    // An empty selection has no data and would read as 0, overwriting the stored choice, so the
    // key is left alone. The same holds for the two lists below.
    if (ui->cb_sensorType->currentIndex() >= 0)
        config->set(ConfigKeys::SPINDLE_SYNC_SENSOR_TYPE, ui->cb_sensorType->currentData().toInt());
    if (ui->cb_sensorInput->currentIndex() >= 0)
        config->set(
            ConfigKeys::SPINDLE_SYNC_SENSOR_INPUT, ui->cb_sensorInput->currentData().toInt());
    if (ui->cb_encoder->currentIndex() >= 0)
        config->set(ConfigKeys::SPINDLE_SYNC_ENCODER, ui->cb_encoder->currentData().toInt());
    // With 10 stored (8 + 2), clearing the box writes 2 and ticking it writes 10 again.
    int bits = config->value<int>(ConfigKeys::HOLD_ACTIONS_BITMAP) & ~spindleOffOnHold;
    if (ui->chb_spindleOff->isChecked())
        bits |= spindleOffOnHold;
    config->set(ConfigKeys::HOLD_ACTIONS_BITMAP, bits);
}

void CncPwmProperties::on_chb_spindleSync_stateChanged(int state)
{
    ui->w_spindleSync->setVisible(state == Qt::Checked);
}

void CncPwmProperties::on_cb_sensorType_currentIndexChanged(int index)
{
    // With no selection the index is -1 and both groups are hidden.
    ui->w_hallSensor->setVisible(index == 0);
    ui->w_abEncoder->setVisible(index == 1);
}

void CncPwmProperties::on_cb_encoder_currentIndexChanged(int index)
{
    ui->btn_configureEncoder->setEnabled(index >= 0);
}

void CncPwmProperties::on_btn_configureEncoder_clicked()
{
    const QVariant data = ui->cb_encoder->currentData();
    if (data.isValid())
        Q_EMIT gotoEncoder(data.toInt());
}
