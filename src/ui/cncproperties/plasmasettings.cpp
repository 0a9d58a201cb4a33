/*
 * Lets the operator edit the controller's plasma settings and refuses port choices that clash.
 * Once a provider is set, each configuration difference passes through load() into the widgets,
 * while a change of the board information rebuilds the two signal lists from which the port
 * selectors are filled. The stored configuration, not the widgets, is the source for a refilled
 * selector. The mode selector decides which rows are visible, and store() relies on that
 * visibility to choose the keys it writes, after the port checks have passed. The lists must exist
 * before the ports are filled, and the height range before the heights.
 */
#include "ui/cncproperties/plasmasettings.h"

#include "controller/cncdataprovider.h"
#include "controller/cncinfo.h"
#include "controller/config/config.h"
#include "controller/config/configkeys.h"
#include "controller/status/iosignallist.h"
#include "ui/cncproperties/pagesettings.h"
#include "ui_plasmasettings.h"

#include <QDebug>
#include <QMap>
#include <QMessageBox>

#include <functional>

#include <cmath>
#include <limits>

namespace {

using controller::config::ConfigKeys;

// The values are both the positions in cb_plasmaMode and the numbers kept under PLASMA_MODE, so
// the entries of the selector must stay in this order.
enum Mode { Off = 0, ThcVoltage = 1, ThcUpDown = 2, NoThc = 3 };

} // namespace

PlasmaSettings::PlasmaSettings(QWidget *parent)
    : QWidget(parent)
    , PropertyBasePage(tr("Plasma"))
    , ui(new Ui::PlasmaSettings)
{
    ui->setupUi(this);
    // These rows are hidden by hand to match mode Off: loading mode 0 into a selector already at 0
    // raises no change signal, so the slot that sets the visibility would not run.
    for (QWidget *container : { ui->w_settings, ui->w_upDownSettings, ui->w_voltageSettings,
             ui->w_gain, ui->w_thcDelay, ui->w_thcSettings, ui->w_thcDisable })
        container->hide();
}

// Defined here, where the generated Ui class is complete; the unique_ptr in the header sees only a
// forward declaration and could not delete it.
PlasmaSettings::~PlasmaSettings() = default;

// Asked anew at each use instead of being cached, because the provider may hold another object
// after a change. Null without a provider, and callers must allow for it.
const controller::CncInfo *PlasmaSettings::info() const
{
    return m_provider ? m_provider->info.object() : nullptr;
}

const controller::config::Config *PlasmaSettings::currentConfig() const
{
    return m_provider ? m_provider->config.object() : nullptr;
}

void PlasmaSettings::setController(controller::CncDataProxyProvider *controller)
{
    m_provider = controller;
    // The selectors need their "-" entry before followController() runs its first load, since a
    // configuration without the override keys does not refill them.
    resetPortSelectors();
    // followController() refreshes before it loads, so the signal lists exist by the time load()
    // fills the port selectors from them.
    followController(
        this, controller, [this](const controller::config::Config *config) { load(config); },
        [this](const controller::CncInfo *info) { rebuildSignalLists(info); });
}

void PlasmaSettings::resetSelector(QComboBox *selector)
{
    // The map is built once with untranslated texts; tr() runs at every reset and so follows the
    // language in force then. The keys are the widgets' object names and must change with them in
    // the form.
    static const QMap<QString, const char *> names {
        { QStringLiteral("cb_portArcOk"), QT_TR_NOOP("Arc ok port") },
        { QStringLiteral("cb_portCutterUp"), QT_TR_NOOP("Cutter up port") },
        { QStringLiteral("cb_portCutterDown"), QT_TR_NOOP("Cutter down port") },
        { QStringLiteral("cb_portHtcDisable"), QT_TR_NOOP("HTC disable port") },
    };
    selector->clear();
    // "-" comes first and carries 0, so position 0 means unassigned to checkAssigned(), and a
    // stored 0 finds this entry before any signal.
    selector->addItem(QStringLiteral("-"), 0);
    selector->setProperty("humanName", tr(names.value(selector->objectName())));
}

void PlasmaSettings::resetPortSelectors()
{
    for (QComboBox *selector :
        { ui->cb_portArcOk, ui->cb_portCutterUp, ui->cb_portCutterDown, ui->cb_portHtcDisable })
        resetSelector(selector);
    ui->cb_arcVoltagePort->setProperty("humanName", tr("Arc voltage port"));
}

void PlasmaSettings::rebuildSignalLists(const controller::CncInfo *information)
{
    // deleteLater() puts the destruction off to the event loop, so a list still in use further up
    // the call stack survives this call. The selectors hold copies of the texts and numbers, not
    // pointers to the signals, and stay usable until the next fill.
    if (m_outputs)
        m_outputs->deleteLater();
    if (m_inputs)
        m_inputs->deleteLater();
    const int kind = information ? int(information->deviceType()) : 0;
    m_inputs = InputSignalList::create(kind, this);
    m_inputs->availableSignals(information);
    m_outputs = OutputSignalList::create(kind, this);
    m_outputs->availableSignals(information);
}

void PlasmaSettings::selectPort(QComboBox *selector, int number)
{
    // Entries hold their number as an int or as text, and toInt() makes both comparable: data "3"
    // matches number 3. The first match wins.
    for (int i = 0; i < selector->count(); ++i) {
        if (selector->itemData(i).toInt() == number) {
            selector->setCurrentIndex(i);
            return;
        }
    }
    selector->setCurrentIndex(-1);
}

void PlasmaSettings::selectStored(QComboBox *selector, int key)
{
    const controller::config::Config *config = currentConfig();
    if (config && config->contains(key)) {
        selectPort(selector, intSetting(config, key));
        return;
    }
    // Reached from the configuration's change signal: nothing may leave it.
    selector->setCurrentIndex(0);
    // Every refill comes through here, so the set of reported keys keeps one absent setting from
    // filling the log.
    if (!m_missingReported.contains(key)) {
        m_missingReported.insert(key);
        qWarning().noquote() << "[config]"
                             << QStringLiteral("No $%1 in the controller's settings; the plasma "
                                               "page shows no port there")
                                    .arg(key);
    }
}

// Called from load() when the input override changes, but reads the provider's whole
// configuration: a difference may carry the override without the port keys. Refilling drops the
// selection, so the stored ports are selected again at the end, replacing a choice not yet stored.
void PlasmaSettings::fillInputPorts()
{
    const controller::config::Config *config = currentConfig();
    if (m_inputs && config)
        m_inputs->load(*config);
    for (QComboBox *selector : { ui->cb_portArcOk, ui->cb_portCutterDown, ui->cb_portCutterUp })
        resetSelector(selector);
    if (m_inputs) {
        for (const IOSignal *signal : m_inputs->signalsOfFirstType()) {
            for (QComboBox *selector :
                { ui->cb_portArcOk, ui->cb_portCutterDown, ui->cb_portCutterUp })
                selector->addItem(
                    QStringLiteral("I%1").arg(signal->indexText()), signal->indexText());
        }
    }
    selectStored(ui->cb_portArcOk, ConfigKeys::PLASMA_PORT_ARC_OK);
    selectStored(ui->cb_portCutterUp, ConfigKeys::PLASMA_PORT_CUTTER_UP);
    selectStored(ui->cb_portCutterDown, ConfigKeys::PLASMA_PORT_CUTTER_DOWN);
}

void PlasmaSettings::fillOutputPorts()
{
    const controller::config::Config *config = currentConfig();
    if (m_outputs && config) {
        m_outputs->load(*config);
        m_outputs->addExtraSignals(info());
    }
    // The selector is emptied even without a signal list, which leaves "-" as its single entry.
    resetSelector(ui->cb_portHtcDisable);
    if (m_outputs) {
        for (const IOSignal *signal : m_outputs->signals()) {
            const QString text = signal->modeText();
            bool number = false;
            // Keeps the outputs whose mode text is one character followed by a whole number: "M8"
            // gives "8" and is listed, while "M" gives an empty text and "M8 P1" gives "8 P1", and
            // both are left out. The entry shows the mode text but carries the signal's index.
            text.mid(1).toInt(&number, 10);
            if (number)
                ui->cb_portHtcDisable->addItem(text, signal->indexText());
        }
    }
    selectStored(ui->cb_portHtcDisable, ConfigKeys::THC_DISABLE_OUTPUT);
}

void PlasmaSettings::fillArcVoltagePorts(int stored)
{
    ui->cb_arcVoltagePort->clear();
    ui->cb_arcVoltagePort->addItem(tr("AIN1"));
    const controller::CncInfo *information = info();
    if (information && information->adcChannelsCount() == 2)
        ui->cb_arcVoltagePort->addItem(tr("AIN2"));
    // Stored ports count from 1 and positions from 0: 2 selects position 1, AIN2. On a board with
    // one channel the count is 1, so a stored 2 selects nothing instead of a wrong port.
    ui->cb_arcVoltagePort->setCurrentIndex(
        stored >= 1 && stored <= ui->cb_arcVoltagePort->count() ? stored - 1 : -1);
}

// Both limits from the Z travel, whatever its sign; a travel no int holds is
// cut to the largest, one that is no number gives 0.
void PlasmaSettings::applyHeightRange(const controller::config::Config *config)
{
    // A travel of -80.5 is cut to -80 and gives the range -80 to 80. The bound is applied before
    // the cast because converting a double that int cannot hold is undefined; the largest int can
    // also be negated without overflow.
    const double travel = std::trunc(doubleSetting(config, ConfigKeys::MAX_TRAVEL_VALUE_Z));
    const int z = std::isfinite(travel)
        ? int(qBound(0.0, std::abs(travel), double(std::numeric_limits<int>::max())))
        : 0;
    for (QSpinBox *box : { ui->sb_htcMinHeight, ui->sb_htcMaxHeight })
        box->setRange(-z, z);
}

// Takes a whole configuration or a difference: a key that is absent leaves its widget as it is.
// The order matters, since filling a selector clears its selection and a spin box clamps its value
// to the range it has at that moment.
void PlasmaSettings::load(const controller::config::Config *config)
{
    const auto readInt = [config](int key, const std::function<void(int)> &apply) {
        if (config->contains(key))
            apply(intSetting(config, key));
    };
    const auto readDouble = [config](int key, QDoubleSpinBox *box) {
        if (config->contains(key))
            box->setValue(doubleSetting(config, key));
    };
    // A stored number beyond the last entry leaves the selector without a selection, which store()
    // recognises by its negative index.
    readInt(ConfigKeys::PLASMA_MODE, [this](int v) { ui->cb_plasmaMode->setCurrentIndex(v); });
    readDouble(ConfigKeys::PLASMA_P_GAIN, ui->dsb_gainP);
    readDouble(ConfigKeys::PLASMA_I_GAIN, ui->dsb_gainI);
    readDouble(ConfigKeys::PLASMA_D_GAIN, ui->dsb_gainD);
    readDouble(ConfigKeys::PLASMA_ARC_FAIL_TIMEOUT, ui->dsb_failTimeout);
    readDouble(ConfigKeys::PLASMA_ARC_RETRY_DELAY, ui->dsb_acrRetiryDelay);
    readInt(ConfigKeys::PLASMA_ARC_VOLTAGE_PORT, [this](int v) { fillArcVoltagePorts(v); });
    readInt(ConfigKeys::PLASMA_MAX_RETRIES, [this](int v) { ui->sb_maxRetiries->setValue(v); });
    readDouble(ConfigKeys::PLASMA_ARC_DELAY, ui->dsb_arcDelay);
    readDouble(ConfigKeys::PLASMA_THC_THRESHOLD, ui->dsb_threshold);
    if (config->contains(ConfigKeys::IOPORT_INPUTS_OVERRIDE))
        fillInputPorts();
    if (config->contains(ConfigKeys::IOPORT_OUTPUTS_OVERRIDE))
        fillOutputPorts();
    // Comes after the fills, which would discard the selection. It also serves a difference that
    // carries a port number alone and so causes no refill.
    readInt(ConfigKeys::PLASMA_PORT_ARC_OK, [this](int v) { selectPort(ui->cb_portArcOk, v); });
    readInt(
        ConfigKeys::PLASMA_PORT_CUTTER_UP, [this](int v) { selectPort(ui->cb_portCutterUp, v); });
    readInt(ConfigKeys::PLASMA_PORT_CUTTER_DOWN,
        [this](int v) { selectPort(ui->cb_portCutterDown, v); });
    // The range must precede the heights below: a stored -60 set while the range began at 0 would
    // be clamped to 0.
    if (config->contains(ConfigKeys::MAX_TRAVEL_VALUE_Z))
        applyHeightRange(config);
    readInt(ConfigKeys::THC_RATE, [this](int v) { ui->sb_thcRate->setValue(v); });
    readInt(ConfigKeys::THC_OFF_MIN_RATE, [this](int v) { ui->sb_thcFeed->setValue(v); });
    readInt(ConfigKeys::THC_OFF_MIN_HEIGHT, [this](int v) { ui->sb_htcMinHeight->setValue(v); });
    readInt(ConfigKeys::THC_OFF_MAX_HEIGHT, [this](int v) { ui->sb_htcMaxHeight->setValue(v); });
    readInt(
        ConfigKeys::THC_DISABLE_OUTPUT, [this](int v) { selectPort(ui->cb_portHtcDisable, v); });
}

bool PlasmaSettings::store(controller::config::Config *config)
{
    const int mode = ui->cb_plasmaMode->currentIndex();
    // A stored mode the page does not offer stays as it is.
    if (mode < 0)
        return true;
    // The checks run before the first set(), so a refusal leaves the configuration untouched. Off
    // uses no ports and skips them.
    if (mode != Off && !validatePorts())
        return false;
    config->set(ConfigKeys::PLASMA_MODE, mode);
    if (mode == Off)
        return true;
    // By the rows the mode shows, not by what is on screen: the dialog may
    // show another page when OK is pressed.
    const auto shown = [this](const QWidget *field) { return field->isVisibleTo(this); };
    const auto writeDouble = [&](int key, const QDoubleSpinBox *box) {
        if (shown(box))
            config->set(key, box->value());
    };
    const auto writeInt = [&](int key, const QWidget *field, int value) {
        if (shown(field))
            config->set(key, value);
    };
    const auto port = [](const QComboBox *selector) { return selector->currentData().toInt(); };
    writeDouble(ConfigKeys::PLASMA_ARC_DELAY, ui->dsb_arcDelay);
    writeDouble(ConfigKeys::PLASMA_P_GAIN, ui->dsb_gainP);
    writeDouble(ConfigKeys::PLASMA_I_GAIN, ui->dsb_gainI);
    writeDouble(ConfigKeys::PLASMA_D_GAIN, ui->dsb_gainD);
    writeDouble(ConfigKeys::PLASMA_ARC_FAIL_TIMEOUT, ui->dsb_failTimeout);
    writeDouble(ConfigKeys::PLASMA_ARC_RETRY_DELAY, ui->dsb_acrRetiryDelay);
    // Turns the position back into the number that counts from 1, the reverse of
    // fillArcVoltagePorts(): AIN2 at position 1 is written as 2.
    writeInt(ConfigKeys::PLASMA_ARC_VOLTAGE_PORT, ui->cb_arcVoltagePort,
        ui->cb_arcVoltagePort->currentIndex() + 1);
    writeInt(ConfigKeys::PLASMA_MAX_RETRIES, ui->sb_maxRetiries, ui->sb_maxRetiries->value());
    writeDouble(ConfigKeys::PLASMA_THC_THRESHOLD, ui->dsb_threshold);
    writeInt(ConfigKeys::PLASMA_PORT_ARC_OK, ui->cb_portArcOk, port(ui->cb_portArcOk));
    writeInt(ConfigKeys::PLASMA_PORT_CUTTER_UP, ui->cb_portCutterUp, port(ui->cb_portCutterUp));
    writeInt(
        ConfigKeys::PLASMA_PORT_CUTTER_DOWN, ui->cb_portCutterDown, port(ui->cb_portCutterDown));
    writeInt(ConfigKeys::THC_RATE, ui->sb_thcRate, ui->sb_thcRate->value());
    writeInt(ConfigKeys::THC_OFF_MIN_RATE, ui->sb_thcFeed, ui->sb_thcFeed->value());
    writeInt(ConfigKeys::THC_OFF_MIN_HEIGHT, ui->sb_htcMinHeight, ui->sb_htcMinHeight->value());
    writeInt(ConfigKeys::THC_OFF_MAX_HEIGHT, ui->sb_htcMaxHeight, ui->sb_htcMaxHeight->value());
    writeInt(ConfigKeys::THC_DISABLE_OUTPUT, ui->cb_portHtcDisable, port(ui->cb_portHtcDisable));
    return true;
}

// The order here is the order in which the messages name the ports.
QList<QComboBox *> PlasmaSettings::inUseInputs() const
{
    if (ui->cb_plasmaMode->currentIndex() == ThcUpDown)
        return { ui->cb_portCutterUp, ui->cb_portCutterDown, ui->cb_portArcOk };
    return { ui->cb_portArcOk };
}

// Returns false in every case, so a check can return its result directly; with messages off the
// refusal is silent.
bool PlasmaSettings::refuse(const QString &title, const QString &text)
{
    if (messagesShown())
        QMessageBox::critical(this, title, text);
    return false;
}

// Stops at the first refusal, so the operator gets one message at a time. Unassigned inputs are
// looked for first, because two selectors at "-" both carry 0 and would otherwise be reported as
// the same port.
bool PlasmaSettings::validatePorts() { return checkAssigned() && checkDistinct() && checkPorts(); }

bool PlasmaSettings::checkAssigned()
{
    QStringList names;
    for (const QComboBox *selector : inUseInputs()) {
        if (selector->currentIndex() == 0)
            names << selector->property("humanName").toString();
    }
    if (names.isEmpty())
        return true;
    return refuse(
        tr("Port not assigned"), tr("%1 not assigned!").arg(names.join(QStringLiteral(", "))));
}

bool PlasmaSettings::checkDistinct()
{
    // Maps each port to the first selector that has it. With cutter up and cutter down both on 3
    // and arc ok on 5, the second 3 finds the first, and the message names the two cutter ports.
    QMap<int, const QComboBox *> first;
    QStringList names;
    for (const QComboBox *selector : inUseInputs()) {
        const int port = selector->currentData().toInt();
        const auto earlier = first.constFind(port);
        if (earlier == first.cend()) {
            first.insert(port, selector);
            continue;
        }
        const QString earlierName = earlier.value()->property("humanName").toString();
        // With three selectors on one port the first is found twice, but must be named once.
        if (!names.contains(earlierName))
            names << earlierName;
        names << selector->property("humanName").toString();
    }
    if (names.isEmpty())
        return true;
    return refuse(tr("Ports are the same"), tr("%1 are the same!").arg(names.join(tr(" and "))));
}

bool PlasmaSettings::checkPorts()
{
    QList<const QComboBox *> selectors;
    // The arc voltage port counts in the voltage mode alone, the same condition as in portUser(),
    // so that pages asking each other agree on when it is in use.
    if (ui->cb_plasmaMode->currentIndex() == ThcVoltage)
        selectors << ui->cb_arcVoltagePort;
    selectors << ui->cb_portHtcDisable;
    return PropertyBasePage::checkPorts(this, selectors);
}

// Compares the text shown, such as "AIN2", so pages must label the same port alike for a clash to
// be found.
QString PlasmaSettings::portUser(const QString &port) const
{
    if (ui->cb_plasmaMode->currentIndex() != ThcVoltage)
        return QString();
    return ui->cb_arcVoltagePort->currentText() == port
        ? ui->cb_arcVoltagePort->property("humanName").toString()
        : QString();
}

// setupUi() connects this slot through its name, so renaming the widget or the slot breaks the
// link without a compile error. The visibility set here also decides which keys store() writes.
void PlasmaSettings::on_cb_plasmaMode_currentIndexChanged(int index)
{
    ui->w_settings->setVisible(index != Off);
    ui->w_voltageSettings->setVisible(index == ThcVoltage);
    ui->w_gain->setVisible(index == ThcVoltage);
    ui->w_upDownSettings->setVisible(index == ThcUpDown);
    ui->w_thcDelay->setVisible(index == ThcVoltage || index == ThcUpDown);
    ui->w_thcSettings->setVisible(index == ThcVoltage || index == ThcUpDown);
    ui->w_thcDisable->setVisible(index != Off);
}
