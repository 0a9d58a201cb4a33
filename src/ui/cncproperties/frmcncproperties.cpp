/*
 * Shows the controller's configuration in a paged dialog and sends the operator's changes back
 * line by line. Widgets are filled from the provider's Config; on OK or Apply the pages store into
 * a clone, values equal to the baseline get the controller's own text back, and the remaining
 * difference goes through commandsApplyChain(), which ends with a fresh read. Backup, restore,
 * reset and upload use the same read or chain, with m_state telling which one is under way. The
 * baseline has to follow each load, or untouched fields would count as edited. Late answers find
 * the dialog through openDialog().
 */
#include "frmcncproperties.h"

#include "controller/axes.h"
#include "controller/axisid.h"
#include "controller/cncdataprovider.h"
#include "controller/cncinfo.h"
#include "controller/command/command.h"
#include "controller/command/commandcontext.h"
#include "controller/config/config.h"
#include "controller/config/configchangescope.h"
#include "controller/config/configkeys.h"
#include "controller/controller.h"
#include "controller/controllersession.h"
#include "gui/guihelpers.h"
#include "gui/wheelblocker.h"
#include "services/mainproviderinheritable.h"
#include "services/workprofilemanager.h"
#include "settings/mainsettings.h"
#include "settings/windowgeometrymanager.h"
#include "ui/cncproperties/axescomboline.h"
#include "ui/cncproperties/axescoordtable.h"
#include "ui/cncproperties/axeswidget.h"
#include "ui/cncproperties/axeswidgetset.h"
#include "ui/cncproperties/cncioproperties.h"
#include "ui/cncproperties/cncproppage.h"
#include "ui/cncproperties/cncpwmproperties.h"
#include "ui/cncproperties/encoderpage.h"
#include "ui/cncproperties/feedratectrl.h"
#include "ui/cncproperties/pagesettings.h"
#include "ui/cncproperties/plasmasettings.h"
#include "ui/settings/passwordform.h"
#include "ui/settings/securitymanager.h"
#include "ui_frmcncproperties.h"
#include "util/postable.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCryptographicHash>
#include <QDebug>
#include <QDoubleSpinBox>
#include <QFile>
#include <QFileDialog>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QSaveFile>
#include <QTextStream>

#include <stdexcept>
#include <utility>

using controller::config::Config;
using controller::config::ConfigKeys;

namespace {

// Between two lines of a chain, and before the first.
constexpr int chainStepMs = 50;

const QString scrollBarStyle = QStringLiteral(
    "QScrollBar:vertical {border: none; width: 8px; padding-top: 8px;}"
    "QScrollBar::handle:vertical {background: darkgray;}"
    "QScrollBar::add-line:vertical {border: none; background: none; height: 0px;}"
    "QScrollBar::sub-line:vertical {border: none; background: none; height: 0px;}"
    "QScrollBar:horizontal {border: none; height: 8px; padding-left: 8px;}"
    "QScrollBar::handle:horizontal {background: darkgray;}"
    "QScrollBar::add-line:horizontal {border: none; background: none; width: 0px;}"
    "QScrollBar::sub-line:horizontal {border: none; background: none; width: 0px;}");

// Rows of the menu list that the code treats specially. The constructor passes the row straight on
// as the index of the stacked page, so the list, the stack and these numbers must keep one order:
// a page inserted before row 8, for example, shifts each number from IoSignalsRow on.
enum PageRow {
    IpRow = 0,
    IoSignalsRow = 8,
    EncodersRow = 10,
    PlasmaRow = 11,
    FeedRateRow = 12,
    ControlChannelsRow = 13,
    ConfigMgmtRow = 15,
};

// Holds the dialog between its show and its hide event; one that is built but not shown is not
// found here. The QPointer turns null by itself when the dialog is destroyed, so a late callback
// gets null and not a dangling pointer.
QPointer<frmCncProperties> &openDialog()
{
    static QPointer<frmCncProperties> dialog;
    return dialog;
}

// Null both without a controller and with one that has no session; the callers treat the two
// alike, as not connected.
controller::ControllerSession *currentSession()
{
    controller::Controller *cnc = MainProviderInheritable::controller();
    return cnc ? cnc->session() : nullptr;
}

// A file's folder: the path cut before its last run of slashes.
QString folderOf(const QString &path)
{
    const auto isSlash = [&path](int i) {
        return path.at(i) == QLatin1Char('/') || path.at(i) == QLatin1Char('\\');
    };
    // The first loop finds the last slash, the second steps back over a run of them.
    // "/data/cnc//a.bkp" stops at index 10, goes back to 9 and gives "/data/cnc". A file directly
    // under the root, "/a.bkp", gives an empty string, and so does a name without any slash.
    int end = path.size() - 1;
    while (end >= 0 && !isSlash(end))
        --end;
    while (end > 0 && isSlash(end - 1))
        --end;
    return end < 0 ? QString() : path.left(end);
}

void rememberFolder(SettingsAttribute<QString> *folder, const QString &path)
{
    const QString chosen = folderOf(path);
    if (folder->value() != chosen)
        folder->setValue(chosen);
}

const QString backupFilter = QStringLiteral("Backup (*.bkp);;All files (*.*)");
const QString settingsFilter = QStringLiteral("GRBL settings files (*.txt);;All files (*.*)");
const QString selectedFileLabel = QStringLiteral(
    "<html><head/><body><p><span style='color:#008000;'>%1</span></p></body></html>");
// A refusal names this many of the offending lines at most.
constexpr int shownBadLines = 5;

// Ends the whole step of a page when a required key is absent. guarded() catches it, so a call of
// loadKey() with required set has to run inside a guarded() step.
[[noreturn]] void missingKey() { throw std::runtime_error("key does not exist"); }

// The lines the controller did not answer "ok", each with its answer: a
// line never answered, or dropped before it went out, was not taken either.
QStringList untakenLines(const QList<frmCncProperties::SentLine> &sent)
{
    QStringList untaken;
    for (const frmCncProperties::SentLine &line : sent) {
        if (line.taken)
            continue;
        untaken << QStringLiteral("%1: %2").arg(
            line.text, line.refusal.isEmpty() ? frmCncProperties::tr("no answer") : line.refusal);
    }
    return untaken;
}

void noteAnswer(frmCncProperties::SentLine &line, const controller::command::Command &command)
{
    // Runs once when the line is sent and again when its answer comes. A command that is neither
    // ok nor an error leaves taken false and the refusal empty, which untakenLines() words as "no
    // answer".
    line.taken = command.isOk();
    line.refusal = command.isError() ? command.responseText() : QString();
}

// The line joins sent with the answer it has already, if any (a command the
// station could not send ends at once), and takes the answer that comes.
void keepAnswer(
    const controller::command::TCommand &command, const frmCncProperties::SentLines &sent)
{
    // The answer finds its line by index and not by reference, since later appends may move the
    // elements. The lambda holds its own copy of the shared pointer, which keeps the list alive
    // for an answer that comes after the chain has let go of it.
    const int index = sent->size();
    sent->append({ command->text(), false, QString() });
    noteAnswer((*sent)[index], *command);
    QObject::connect(command.data(), &controller::command::Command::receivedResponse,
        [sent, index](const controller::command::TCommand &answered) {
            noteAnswer((*sent)[index], *answered);
        });
}

QString untakenText(const QStringList &untaken)
{
    return frmCncProperties::tr("The controller did not take these settings:\n%1")
        .arg(untaken.join(QLatin1Char('\n')));
}

// The lines taken whose setting the read afterwards does not hold as sent.
// Of several lines for one key only the last counts: the controller keeps
// the value it took last.
QStringList unheldLines(const QList<frmCncProperties::SentLine> &sent, const Config &read)
{
    // Key to its last line and the value that line wrote.
    QMap<int, std::pair<const frmCncProperties::SentLine *, QString>> last;
    // The map points into sent, which stays unchanged while this runs. insert() replaces an
    // earlier entry for the same key: after "$110=500" and "$110=800" only 800 is compared with
    // the value read. The result comes in the order of the keys, not in that of the lines.
    for (const frmCncProperties::SentLine &line : sent) {
        const Config::Values setting = Config::parseLines({ line.text });
        if (!setting.isEmpty())
            last.insert(setting.firstKey(), { &line, setting.first() });
    }
    QStringList unheld;
    for (auto it = last.cbegin(); it != last.cend(); ++it) {
        const auto &[line, written] = it.value();
        // A refused line is already listed by untakenLines(); naming it here too would report one
        // failure twice.
        if (!line->taken)
            continue;
        if (!read.contains(it.key()))
            unheld << frmCncProperties::tr("%1: not reported").arg(line->text);
        else if (!controller::config::holdsWritten(it.key(), read.text(it.key()), written))
            unheld << frmCncProperties::tr("%1: reported %2").arg(line->text, read.text(it.key()));
    }
    return unheld;
}

// What keeps a transfer from being done, for the operator; empty when the
// controller took every line and the read afterwards holds them all.
QString transferFault(const QList<frmCncProperties::SentLine> &sent, const Config *read)
{
    // A null read adds a fault in each case, so an empty result also proves that the read is not
    // null. The end of startTransfer() relies on this when it dereferences the configuration.
    QStringList faults;
    const QStringList untaken = untakenLines(sent);
    if (!untaken.isEmpty())
        faults << untakenText(untaken);
    if (!read) {
        faults << frmCncProperties::tr(
            "The controller's settings could not be read back afterwards, so it is not known "
            "whether it holds the values sent.");
    } else if (const QStringList unheld = unheldLines(sent, *read); !unheld.isEmpty()) {
        faults << frmCncProperties::tr(
            "The controller reports other values than were sent for these settings:\n%1")
                      .arg(unheld.join(QLatin1Char('\n')));
    }
    return faults.join(QStringLiteral("\n\n"));
}

// A line of a file as the operator can read it: what is no printable ASCII
// shows as its code.
QString shownLine(const QString &line)
{
    // A tab shows as \x09 and an é as \xe9. The width of 2 is a minimum: a character with the code
    // 20AC shows as \x20ac, in full.
    QString shown;
    for (const QChar c : line) {
        const ushort code = c.unicode();
        if (code >= 0x20 && code <= 0x7E)
            shown += c;
        else
            shown += QStringLiteral("\\x%1").arg(code, 2, 16, QLatin1Char('0'));
    }
    return shown;
}

// The keys the dialog's own widgets load, in the order they load.
const QList<int> &loadOrder()
{
    // PARKING_AXIS is left out because loadConfig() sets it earlier: the ranges of the pull-out
    // and parking fields depend on the axis, and a spin box clamps a value to the range it has at
    // that moment.
    static const QList<int> keys { ConfigKeys::STEP_PULSE_TIME, ConfigKeys::INVERT_PROBE_PIN,
        ConfigKeys::CONTROL_SIGNALS_INVERT, ConfigKeys::SOFT_LIMITS_ENABLE,
        ConfigKeys::HARD_LIMITS_ENABLE, ConfigKeys::HOMING_ENABLE, ConfigKeys::LIMIT_JOG_COMMANDS,
        ConfigKeys::PARKING_ENABLE, ConfigKeys::HOMING_PASSES, ConfigKeys::PULLOUT_INCREMENT,
        ConfigKeys::PULLOUT_RATE, ConfigKeys::PARKING_TARGET, ConfigKeys::PARKING_FAST_RATE,
        ConfigKeys::HOLD_ACTIONS_BITMAP, ConfigKeys::PROBING_FEED_OVERRIDE,
        ConfigKeys::MAIN_CONTROL_CHANNEL, ConfigKeys::UART_DEVICE_TYPE,
        ConfigKeys::IGNORE_ROTARY_AXIS, ConfigKeys::BACKUP_CONTROL_CHANNEL,
        ConfigKeys::JUNCTION_DEVIATION, ConfigKeys::ARC_TOLERANCE };
    return keys;
}

} // namespace

frmCncProperties::frmCncProperties(QWidget *parent)
    : QDialog(parent)
    , ui(new Ui::frmCncProperties)
{
    // Has to come first: the axis widget set and the key table below take their widgets from the
    // form.
    ui->setupUi(this);
    setAttribute(Qt::WA_DeleteOnClose);
    m_provider = MainProviderInheritable::cncDataProvider();
    // Without an application (a test of the form alone) nothing was reported.
    m_axesWidgets.reset(new AxesWidgetSet(*ui, info()));
    // Needed before the first loadConfig(), because loadKey() and storeKey() look up widget and
    // encoding in this table, and operator[] would answer an undefined key with an empty entry.
    defineKeyFields();

    ui->buttonBoxApplyDefaults->button(QDialogButtonBox::Apply)->setText(tr("Apply"));
    ui->buttonBoxOkCancel->button(QDialogButtonBox::Ok)->setText(tr("OK"));
    ui->buttonBoxOkCancel->button(QDialogButtonBox::Cancel)->setText(tr("Cancel"));
    ui->scrollArea->setStyleSheet(scrollBarStyle);

    // Besides changing the page, each new row scrolls the area back to its top left corner;
    // otherwise a short page opened after a long one could appear scrolled out of view.
    connect(ui->listWidgetMenu, &QListWidget::currentRowChanged, this, [this](int row) {
        ui->stackedWidgetProperties->setCurrentIndex(row);
        ui->scrollArea->ensureVisible(0, 0, 0, 0);
    });
    // An invalid variant takes the check state away from the item, so that no check box is drawn
    // beside the menu text.
    for (int row = 0; row < ui->listWidgetMenu->count(); ++row)
        ui->listWidgetMenu->item(row)->setData(Qt::CheckStateRole, QVariant());

    m_protectionTimer.setSingleShot(true);
    m_protectionTimer.stop();
    connect(&m_protectionTimer, &QTimer::timeout, this, &frmCncProperties::onProtectionTimeout);

    if (WindowGeometryManager *geometry = WindowGeometryManager::instance())
        geometry->manage(this);
    setLocked(true);

    connect(ui->pwm, &CncPwmProperties::gotoEncoder, this, &frmCncProperties::showEncoder);
    // The coordinates on the limit switches matter only while they are set.
    connect(ui->checkBoxSetMachineOriginToZero, &QCheckBox::stateChanged, ui->w_limitSwitchCoord,
        [this](int state) { ui->w_limitSwitchCoord->setVisible(state != Qt::Unchecked); });
    // Either page asks its peers before it stores a port, so the two have to know each other.
    // updatePageVisibility() narrows these lists once the board has been reported.
    ui->plasma->setPeers({ ui->feedRateCtrl });
    ui->feedRateCtrl->setPeers({ ui->plasma });
    blockWheelOnInputs(this);

    Config *config = m_provider ? m_provider->config.object() : nullptr;
    // Connected before onControllerInfoChanged() hooks updateBaseline() to the same signal. Qt
    // calls slots in the order of their connection, so the widgets already show the new values
    // when the baseline is taken from them.
    if (config)
        connect(config, &Config::changed, this, [this] {
            if (const Config *whole = controllerConfig())
                loadConfig(whole);
        });
    if (m_provider) {
        ui->ioSignalsWidget->setController(m_provider);
        ui->pwm->setController(m_provider);
        ui->feedRateCtrl->setController(m_provider);
        ui->plasma->setController(m_provider);
        for (int i = 0; i < ui->stackedWidgetProperties->count(); ++i) {
            // Picks the pages that share the CncPropPage interface; the cast gives null for the
            // others, which are handled by name.
            if (auto *page = qobject_cast<CncPropPage *>(ui->stackedWidgetProperties->widget(i)))
                page->setController(m_provider);
        }
    }
    if (config)
        loadConfig(config);
    if (controller::CncInfo *cncInfo = m_provider ? m_provider->info.object() : nullptr)
        connect(cncInfo, &controller::CncInfo::stateChanged, this,
            &frmCncProperties::onControllerInfoChanged);
    // Called once by hand, since a board reported before the dialog was built may send no further
    // signal. This sets the encoder count and makes the baseline connection, and both are needed
    // without board information too.
    onControllerInfoChanged();
}

frmCncProperties::~frmCncProperties()
{
    // Compared first, because another dialog may have been shown since and taken the place;
    // clearing it then would cut that one off from its answers.
    if (openDialog() == this)
        openDialog() = nullptr;
}

frmCncProperties *frmCncProperties::instance() { return openDialog(); }

// Null without an application and null while the provider holds no configuration. A result that is
// not null also proves m_provider valid, which updateRanges() uses.
const Config *frmCncProperties::controllerConfig() const
{
    return m_provider ? m_provider->config.object() : nullptr;
}

const controller::CncInfo *frmCncProperties::info() const
{
    return m_provider ? m_provider->info.object() : nullptr;
}

void frmCncProperties::defineKeyFields()
{
    // Pairs the lists by position, so they must have the same length. For HOMING_ENABLE the fifth
    // box goes to bit 5, not 4: bit 4 has no box and passes through storeKey() unchanged.
    const auto bits = [](const QList<QWidget *> &boxes, const QList<int> &numbers) {
        QMap<int, QWidget *> result;
        for (int i = 0; i < boxes.size(); ++i)
            result.insert(numbers.at(i), boxes.at(i));
        return result;
    };
    // The encoding decides the static_cast in loadKey() and storeKey(), and nothing checks it at
    // run time: Flag and the members of Bits must be a QCheckBox, Index a QComboBox, and Real and
    // Whole a QDoubleSpinBox.
    m_fields.insert(ConfigKeys::STEP_PULSE_TIME, { Real, ui->spinBoxDoubleStepPulseTime, {} });
    m_fields.insert(
        ConfigKeys::JUNCTION_DEVIATION, { Real, ui->spinBoxDoubleJunctionDeviation, {} });
    m_fields.insert(ConfigKeys::ARC_TOLERANCE, { Real, ui->spinBoxDoubleArcTolerance, {} });
    m_fields.insert(ConfigKeys::HOMING_ENABLE,
        { Bits, nullptr,
            bits({ ui->checkBoxHomingEnable, ui->checkBoxEnableSingleAxisCmd,
                     ui->checkBoxHomingOnStartupRequired, ui->checkBoxSetMachineOriginToZero,
                     ui->checkBoxHomingAllowManual, ui->checkBoxConnectAllSwithesToSingleInput },
                { 0, 1, 2, 3, 5, 6 }) });
    m_fields.insert(ConfigKeys::HOMING_PASSES, { Whole, ui->spinBoxDoubleHomingPasses, {} });
    m_fields.insert(ConfigKeys::HARD_LIMITS_ENABLE, { Flag, ui->checkBoxHardLimitsEnable, {} });
    m_fields.insert(ConfigKeys::SOFT_LIMITS_ENABLE, { Flag, ui->checkBoxSoftLimitsEnable, {} });
    m_fields.insert(ConfigKeys::LIMIT_JOG_COMMANDS, { Flag, ui->checkBoxLimitJogCommands, {} });
    m_fields.insert(ConfigKeys::IGNORE_ROTARY_AXIS, { Flag, ui->checkBoxIgnoreRotaryAxis, {} });
    m_fields.insert(ConfigKeys::INVERT_PROBE_PIN, { Flag, ui->checkBoxInvertProbePin, {} });
    m_fields.insert(
        ConfigKeys::PROBING_FEED_OVERRIDE, { Flag, ui->checkBoxProbingFeedOverride, {} });
    m_fields.insert(ConfigKeys::CONTROL_SIGNALS_INVERT,
        { Bits, nullptr,
            bits({ ui->checkBoxCsInvertReset, ui->checkBoxCsInvertFeedHold,
                     ui->checkBoxCsInvertCycleStart, ui->checkBoxCsInvertDoor,
                     ui->checkBoxCsInvertEStop },
                { 0, 1, 2, 3, 4 }) });
    m_fields.insert(ConfigKeys::PARKING_ENABLE, { Flag, ui->checkBoxParkingEnable, {} });
    m_fields.insert(ConfigKeys::PARKING_AXIS, { Index, ui->comboBoxParkingAxis, {} });
    m_fields.insert(ConfigKeys::PULLOUT_INCREMENT, { Real, ui->doubleSpinBoxPulloutInc, {} });
    m_fields.insert(ConfigKeys::PULLOUT_RATE, { Real, ui->doubleSpinBoxPulloutRate, {} });
    m_fields.insert(ConfigKeys::PARKING_TARGET, { Real, ui->doubleSpinBoxParkingTarget, {} });
    m_fields.insert(ConfigKeys::PARKING_FAST_RATE, { Real, ui->doubleSpinBoxParkingFastRate, {} });
    m_fields.insert(ConfigKeys::HOLD_ACTIONS_BITMAP,
        { Bits, nullptr, bits({ ui->checkBoxParkingOnHold }, { 2 }) });
    m_fields.insert(ConfigKeys::MAIN_CONTROL_CHANNEL, { Index, ui->cboMainControlChannel, {} });
    m_fields.insert(ConfigKeys::UART_DEVICE_TYPE, { Index, ui->cboUartDeviceType, {} });
    m_fields.insert(ConfigKeys::BACKUP_CONTROL_CHANNEL, { Index, ui->cboBackupControlChannel, {} });
}

void frmCncProperties::loadKey(const Config *config, int key, bool required)
{
    // An absent key leaves the widget as it is, or throws if required, so that the caller's page
    // step stops there. Fields loaded earlier in that step keep their new values.
    if (!config->contains(key)) {
        if (required)
            missingKey();
        return;
    }
    const KeyField &field = m_fields[key];
    switch (field.encoding) {
    case Flag:
        static_cast<QCheckBox *>(field.widget)->setChecked(intSetting(config, key) != 0);
        break;
    case Bits: {
        const int value = intSetting(config, key);
        // With a value of 9, the boxes for bits 0 and 3 are ticked and the others cleared; a set
        // bit without a box is ignored here and kept by storeKey().
        for (auto it = field.bits.cbegin(); it != field.bits.cend(); ++it)
            static_cast<QCheckBox *>(it.value())->setChecked((value & (1 << it.key())) != 0);
        break;
    }
    // A number beyond the end of the list selects nothing. Storing then gives -1 in the baseline
    // and again on OK, so the two match and keepUntouched() puts the controller's own number back.
    case Index:
        static_cast<QComboBox *>(field.widget)->setCurrentIndex(intSetting(config, key));
        break;
    case Real:
        static_cast<QDoubleSpinBox *>(field.widget)->setValue(doubleSetting(config, key));
        break;
    case Whole:
        static_cast<QDoubleSpinBox *>(field.widget)->setValue(intSetting(config, key));
        break;
    }
}

void frmCncProperties::storeKey(Config *target, int key)
{
    const KeyField &field = m_fields[key];
    switch (field.encoding) {
    case Flag:
        target->set(key, static_cast<QCheckBox *>(field.widget)->isChecked() ? 1 : 0);
        break;
    case Bits: {
        // The bits no box stands for are the controller's: kept as read.
        int value = target->value<int>(key);
        // Take a value of 17, bits 0 and 4, with box 0 unticked and box 3 ticked: clearing bit 0
        // gives 16, setting bit 3 gives 24. Bit 4 survives although no box shows it.
        for (auto it = field.bits.cbegin(); it != field.bits.cend(); ++it) {
            if (static_cast<QCheckBox *>(it.value())->isChecked())
                value |= 1 << it.key();
            else
                value &= ~(1 << it.key());
        }
        target->set(key, value);
        break;
    }
    case Index:
        target->set(key, static_cast<QComboBox *>(field.widget)->currentIndex());
        break;
    case Real:
        target->set(key, static_cast<QDoubleSpinBox *>(field.widget)->value());
        break;
    // The widget is a double spin box, but the setting is a whole number: a fraction typed in is
    // cut off, not rounded.
    case Whole:
        target->set(key, int(static_cast<QDoubleSpinBox *>(field.widget)->value()));
        break;
    }
}

// Loading

void frmCncProperties::loadConfig(const Config *config)
{
    // The axis goes first because updateRanges() reads it from the box. Set later, the limits of
    // the parking fields would be those of the axis shown before, and their values would be
    // clamped to them.
    if (config->contains(ConfigKeys::PARKING_AXIS))
        ui->comboBoxParkingAxis->setCurrentIndex(intSetting(config, ConfigKeys::PARKING_AXIS));
    updateRanges();
    // Before the keys are loaded, since the spin box raises a value below its minimum: a pulse
    // time of 1.5 would show as 2.0 if the limit for a board with Ethernet were set afterwards.
    updateStepPulseMinimum();
    for (AxesWidget *widget : m_axesWidgets->all())
        widget->load(config);
    updatePageVisibility();
    for (int key : loadOrder())
        loadKey(config, key, false);
}

void frmCncProperties::updateRanges()
{
    const Config *config = controllerConfig();
    if (!config)
        return;
    // Without board information three axes are assumed, as fillParkingAxes() does too. The
    // provider needs no check here, because the configuration came from it.
    const controller::CncInfo *cncInfo = info();
    const int axesCount = cncInfo ? cncInfo->axesCount() : 3;
    const controller::Axes *axes = m_provider->axes.object();
    // The backlash rule needs only the travel the configuration holds.
    m_axesWidgets->narrowRanges(*config, axes, axesCount);
    updateParkingRanges(ui->comboBoxParkingAxis->currentIndex());
}

// Fits the pull-out and parking fields to the travel and the top rate of one axis. With a travel
// of 200 the pull-out runs from 0 to 200 and the target from -200 to 200. The index is -1 while
// the box is being refilled, and nothing changes then.
void frmCncProperties::updateParkingRanges(int axis)
{
    const Config *config = controllerConfig();
    if (!config || axis < 0)
        return;
    guarded(QStringLiteral("Parking ranges"), [this, config, axis] {
        const auto id = controller::AxisId(axis);
        const double travel = config->maxTravel(id);
        const double rate = config->axisMaxRate(id);
        ui->doubleSpinBoxPulloutInc->setRange(0, travel);
        ui->doubleSpinBoxPulloutRate->setRange(0.001, rate);
        ui->doubleSpinBoxParkingFastRate->setRange(0.001, rate);
        ui->doubleSpinBoxParkingTarget->setRange(-travel, travel);
        // Clamped afresh to the new ranges.
        for (int key : { ConfigKeys::PULLOUT_INCREMENT, ConfigKeys::PULLOUT_RATE,
                 ConfigKeys::PARKING_FAST_RATE, ConfigKeys::PARKING_TARGET })
            loadKey(config, key, true);
    });
}

void frmCncProperties::updateStepPulseMinimum()
{
    const controller::CncInfo *cncInfo = info();
    // Without board information the higher minimum applies.
    ui->spinBoxDoubleStepPulseTime->setMinimum(cncInfo && cncInfo->hasEthernet() ? 1.1 : 2.0);
}

void frmCncProperties::updatePageVisibility()
{
    const controller::CncInfo *cncInfo = info();
    if (!cncInfo)
        return;
    const bool extension = cncInfo->isExtensionBoard();
    QListWidget *list = ui->listWidgetMenu;
    // On an extension board this hides each row but three. The four calls after the loop then
    // decide their own rows anew, so they have to follow it.
    for (int row = 0; row < list->count(); ++row) {
        if (row != IoSignalsRow && row != ControlChannelsRow && row != ConfigMgmtRow)
            list->setRowHidden(row, extension);
    }
    list->setRowHidden(FeedRateRow, cncInfo->adcChannelsCount() < 1 || extension);
    list->setRowHidden(EncodersRow, cncInfo->encodersCount() <= 0 || extension);
    list->setRowHidden(PlasmaRow, !cncInfo->hasPlasmaThc() || extension);
    // Does not ask for the extension board, unlike the three before: such a board with Ethernet
    // shows rows 0, 8, 13 and 15.
    list->setRowHidden(IpRow, !cncInfo->hasEthernet());
    // A page the operator cannot reach claims no port: what it holds there
    // could not be mended.
    const auto reachable = [list](int row, PropertyBasePage *page) {
        // Reads the hidden state from the list, so it gives the right answer only after the rows
        // have been set above.
        return list->isRowHidden(row) ? QList<PropertyBasePage *>()
                                      : QList<PropertyBasePage *> { page };
    };
    ui->plasma->setPeers(reachable(FeedRateRow, ui->feedRateCtrl));
    ui->feedRateCtrl->setPeers(reachable(PlasmaRow, ui->plasma));
}

void frmCncProperties::reloadPages()
{
    const Config *config = controllerConfig();
    if (!config)
        return;
    // Each page loads in a guarded step of its own: a key missing on one page ends that step,
    // while the pages after it still load.
    for (int i = 0; i < ui->stackedWidgetProperties->count(); ++i) {
        if (auto *page = qobject_cast<CncPropPage *>(ui->stackedWidgetProperties->widget(i)))
            guarded(page->objectName(), [page, config] { page->load(config); });
    }
    guarded(QStringLiteral("I/O signals"), [this, config] { ui->ioSignalsWidget->load(config); });
    guarded(QStringLiteral("Spindle"), [this, config] { ui->pwm->load(config); });
    // Captured by reference in the steps below, which is allowed because guarded() runs a step
    // before it returns and keeps no copy.
    const auto keys = [this, config](const QList<int> &list) {
        for (int key : list)
            loadKey(config, key, true);
    };
    guarded(QStringLiteral("Maximum travel"),
        [this, config] { loadAxisWidgets(m_axesWidgets->maximumTravelPage(), config); });
    guarded(QStringLiteral("Step motors"), [this, config, &keys] {
        keys({ ConfigKeys::STEP_PULSE_TIME });
        loadAxisWidgets(m_axesWidgets->stepMotorsPage(), config);
    });
    guarded(QStringLiteral("Homing"), [this, config, &keys] {
        loadAxisWidgets(m_axesWidgets->homingPage(), config);
        keys({ ConfigKeys::HOMING_ENABLE, ConfigKeys::HOMING_PASSES });
    });
    guarded(QStringLiteral("Limit switches"), [this, config, &keys] {
        loadAxisWidgets(m_axesWidgets->limitSwitchesPage(), config);
        keys({ ConfigKeys::HARD_LIMITS_ENABLE, ConfigKeys::SOFT_LIMITS_ENABLE,
            ConfigKeys::LIMIT_JOG_COMMANDS, ConfigKeys::IGNORE_ROTARY_AXIS });
    });
    guarded(QStringLiteral("Z probe"), [&keys] {
        keys({ ConfigKeys::INVERT_PROBE_PIN, ConfigKeys::PROBING_FEED_OVERRIDE });
    });
    guarded(QStringLiteral("Control signals"),
        [&keys] { keys({ ConfigKeys::CONTROL_SIGNALS_INVERT }); });
    guarded(QStringLiteral("Parking"), [this, config] { loadParking(config); });
    guarded(QStringLiteral("Control channels"), [&keys] {
        keys({ ConfigKeys::MAIN_CONTROL_CHANNEL, ConfigKeys::BACKUP_CONTROL_CHANNEL,
            ConfigKeys::UART_DEVICE_TYPE });
    });
    // The widgets have just been given new values; with the old baseline they would look edited
    // and be sent at the next Apply.
    updateBaseline();
}

void frmCncProperties::loadParking(const Config *config)
{
    // The axis stands before the values that depend on it: changing it in the box runs the slot
    // that sets the new ranges, and the values loaded afterwards meet the limits of their own
    // axis.
    for (int key : { ConfigKeys::PARKING_ENABLE, ConfigKeys::PARKING_AXIS,
             ConfigKeys::PULLOUT_INCREMENT, ConfigKeys::PULLOUT_RATE, ConfigKeys::PARKING_FAST_RATE,
             ConfigKeys::PARKING_TARGET, ConfigKeys::HOLD_ACTIONS_BITMAP })
        loadKey(config, key, true);
}

void frmCncProperties::loadAxisWidgets(const QList<AxesWidget *> &page, const Config *config)
{
    for (AxesWidget *widget : page)
        widget->load(config);
}

void frmCncProperties::fillParkingAxes()
{
    const controller::CncInfo *cncInfo = info();
    QComboBox *box = ui->comboBoxParkingAxis;
    // Clearing and refilling moves the current index to -1 and then to the first axis, so the
    // operator's or the controller's choice is lost here and has to be loaded again at the end.
    box->clear();
    const int count = cncInfo ? cncInfo->axesCount() : 3;
    for (int axis = 0; axis < count; ++axis)
        box->addItem(controller::axisIdToString(controller::AxisId(axis)));
    if (const Config *config = controllerConfig())
        guarded(QStringLiteral("Parking axis"),
            [this, config] { loadKey(config, ConfigKeys::PARKING_AXIS, true); });
}

void frmCncProperties::fillControlChannels()
{
    const controller::CncInfo *cncInfo = info();
    const bool ethernet = cncInfo && cncInfo->hasEthernet();
    // The row number is the value stored under both channel keys: USB is 0, UART 1 and Ethernet 2.
    // A name put in before another would change what the stored numbers mean.
    QStringList names { QStringLiteral("USB"), QStringLiteral("UART") };
    if (ethernet)
        names << QStringLiteral("Ethernet");
    ui->w_backpChanel->setVisible(ethernet);
    for (QComboBox *box : { ui->cboMainControlChannel, ui->cboBackupControlChannel }) {
        box->clear();
        box->addItems(names);
        box->setSizeAdjustPolicy(QComboBox::AdjustToContentsOnFirstShow);
    }
    if (const Config *config = controllerConfig())
        guarded(QStringLiteral("Control channels"), [this, config] {
            loadKey(config, ConfigKeys::MAIN_CONTROL_CHANNEL, true);
            loadKey(config, ConfigKeys::BACKUP_CONTROL_CHANNEL, true);
        });
}

void frmCncProperties::onControllerInfoChanged()
{
    const controller::CncInfo *cncInfo = info();
    ui->encoders->setEncodersCount(cncInfo ? cncInfo->encodersCount() : 0);
    // After every load of the configuration's changes, the fresh encoder
    // tabs' included: the baseline is what they all show.
    disconnect(m_baselineFollow);
    // Dropping the connection and making it again moves this slot to the end of the order in which
    // Qt calls them, behind those of tabs that setEncodersCount() has just made.
    if (Config *config = m_provider ? m_provider->config.object() : nullptr)
        m_baselineFollow
            = connect(config, &Config::changed, this, &frmCncProperties::updateBaseline);
    updatePageVisibility();
    updateBaseline();
}

// Showing

void frmCncProperties::showEvent(QShowEvent *event)
{
    // Registered before readConfig() at the end: the read's callback looks the dialog up through
    // instance() and would otherwise find none.
    openDialog() = this;
    QDialog::showEvent(event);
    // The form's size, or one kept from a larger screen, may not fit this
    // one: OK and Apply would lie off the screen. It stays centred where the
    // dialog placed it.
    const QPoint centre = geometry().center();
    // fitIntoScreen() may change size and position, so the shift of the centre is added to the
    // position: a centre that went from 400 to 300 moves the dialog by 100. That move can push an
    // edge off the screen again, hence the second call.
    fitIntoScreen(this);
    move(pos() + centre - geometry().center());
    fitIntoScreen(this);

    if (const controller::CncInfo *cncInfo = info()) {
        // A hidden box still belongs to its key: its bit is loaded and stored along with the
        // others, so the controller's value passes through unchanged.
        ui->widgetAutosquaring->setVisible(cncInfo->hasAutosquaringMask());
        ui->widgetCsIvnertDoor->setVisible(cncInfo->isNotKvtModel());
        ui->widgetCsPullupDoor->setVisible(cncInfo->isNotKvtModel());
        ui->widgetCsIvnertEStop->setVisible(cncInfo->hasEstopInput());
        ui->widgetCsPullupEStop->setVisible(cncInfo->hasEstopInput());
        ui->widgetIgnoreRotaryAxis->setVisible(cncInfo->hasExtraAxes());
    }
    fillParkingAxes();
    fillControlChannels();
    ui->labelConfigRestoreSelectedFileName->clear();
    ui->labelGrblSelectedFileName->clear();
    m_restoreFile.clear();
    m_uploadFile.clear();
    // Set before readConfig(), other than in a backup: a read that ends at once has to find
    // Loading, because that branch of onConfigRead() is what enables the buttons again.
    m_state = Loading;
    setWidgetsEnabled(false);
    for (AxesWidget *widget : m_axesWidgets->all())
        widget->updateAxes(m_provider);
    updatePageVisibility();
    setLocked(true);
    // The boxes above were cleared and filled again and the axis widgets updated, so the baseline
    // is taken from what they show now, before the operator can change anything.
    updateBaseline();
    readConfig();
}

void frmCncProperties::hideEvent(QHideEvent *event)
{
    // From here on a late read or answer finds no dialog. The check spares a newer dialog that has
    // registered itself in the meantime.
    if (openDialog() == this)
        openDialog() = nullptr;
    QDialog::hideEvent(event);
}

void frmCncProperties::readConfig()
{
    controller::ControllerSession *session = currentSession();
    // The close is queued because this also runs inside showEvent(), where the dialog is still on
    // its way to the screen.
    if (!session) {
        // Nothing to show or to write to: the dialog goes, not only its
        // window.
        if (frmCncProperties *dialog = instance())
            QMetaObject::invokeMethod(dialog, &QWidget::close, Qt::QueuedConnection);
        return;
    }
    // The callback captures nothing and asks instance() when the read ends: by then the dialog may
    // be closed and deleted.
    MainProviderInheritable::controller()->fetchConfig(
        [](Config *config) {
            if (frmCncProperties *dialog = instance())
                dialog->onConfigRead(config);
        },
        session);
}

// Takes the end of a read according to what the dialog was waiting for. The configuration is null
// when the read failed; Loading enables the widgets even then, while a backup reports the failure.
void frmCncProperties::onConfigRead(Config *config)
{
    qDebug() << "Config read is finished, mgmt state is" << int(m_state);
    switch (m_state) {
    case Loading:
        setWidgetsEnabled(true);
        updateRanges();
        m_state = Idle;
        updateBaseline();
        break;
    case BackingUp: {
        // Stopped before the message boxes below: they run an event loop of their own, in which
        // the timer could still fire and report a second failure.
        m_protectionTimer.stop();
        const QStringList lines = config ? config->toStringList() : QStringList();
        if (lines.isEmpty()) {
            qDebug() << "Command queue is empty!";
            critical(
                tr("Configuration read error. Backup cannot be prepared. Please repeat later."));
        } else if (saveConfigToFile(lines)) {
            information(tr("Configuration is saved to:\n") + m_backupFile);
        } else {
            qDebug() << "Cannot open file for writing" << m_backupFile;
            critical(tr("Can't open file:\n") + m_backupFile);
        }
        setWidgetsEnabled(true);
        updateRanges();
        m_state = Idle;
        break;
    }
    case Restoring:
    case Resetting:
    case Uploading:
        // A read asked for before the transfer may end during it: only the
        // read after its last line ends it, through the chain.
        break;
    // A read that answers after the protection timer has given up its backup ends here, and no
    // file is written.
    case Idle:
        break;
    }
}

void frmCncProperties::setWidgetsEnabled(bool enabled)
{
    for (QWidget *widget :
        std::initializer_list<QWidget *> { ui->pushButtonConfigBackup, ui->pushButtonConfigReset,
            ui->pushButtonConfigRestore, ui->pushButtonConfigBrowse, ui->pushButtonGrblUpload,
            ui->pushButtonGrblBrowse, ui->buttonBoxOkCancel->button(QDialogButtonBox::Ok),
            ui->buttonBoxOkCancel->button(QDialogButtonBox::Cancel),
            ui->buttonBoxApplyDefaults->button(QDialogButtonBox::Apply) })
        widget->setEnabled(enabled);
    // The parking fields need both conditions: enabling the dialog must not open them while
    // parking is switched off.
    setParkingWidgetsEnabled(enabled && ui->checkBoxParkingEnable->isChecked());
    setCursor(enabled ? Qt::ArrowCursor : Qt::WaitCursor);
    qDebug() << "Widgets enabled:" << enabled;
}

// The check box for parking itself is left out, since it has to stay usable to switch parking on
// again.
void frmCncProperties::setParkingWidgetsEnabled(bool enabled)
{
    for (QWidget *widget :
        std::initializer_list<QWidget *> { ui->comboBoxParkingAxis, ui->doubleSpinBoxPulloutInc,
            ui->doubleSpinBoxPulloutRate, ui->doubleSpinBoxParkingFastRate,
            ui->doubleSpinBoxParkingTarget, ui->checkBoxParkingOnHold })
        widget->setEnabled(enabled);
}

void frmCncProperties::on_checkBoxParkingEnable_stateChanged(int state)
{
    setParkingWidgetsEnabled(state != 0);
}

void frmCncProperties::on_comboBoxParkingAxis_currentIndexChanged(int index)
{
    updateParkingRanges(index);
}

void frmCncProperties::showEncoder(int n)
{
    // Selecting the row also turns to the encoders page, through the connection made in the
    // constructor.
    ui->listWidgetMenu->setCurrentRow(EncodersRow);
    ui->encoders->showEncoder(n);
}

// Lock

void frmCncProperties::setLocked(bool locked)
{
    // Without a password there is nothing to unlock with, so locking then leaves the pages open.
    const bool closed = locked && SecurityManager().hasPassword();
    // Disables the stack as a whole, so the menu can still be browsed. Widgets switched off on
    // their own, such as the parking fields, stay off after unlocking.
    ui->stackedWidgetProperties->setEnabled(!closed);
    ui->btn_unlock->setVisible(closed);
}

void frmCncProperties::on_btn_unlock_clicked()
{
    PasswordForm form(PasswordForm::UnlockMenu, this);
    if (form.exec() != QDialog::Accepted)
        return;
    if (SecurityManager().checkPassword(form.password()))
        setLocked(false);
    else
        QMessageBox::critical(this, tr("Incorrect password"),
            tr("The current password is incorrect"), QMessageBox::Ok);
}

// Stores

void frmCncProperties::guarded(const QString &page, const std::function<void()> &step)
{
    // Keeps the failure of one page from stopping the others. What the step had loaded or stored
    // before the throw stays, as nothing is rolled back.
    try {
        step();
    } catch (const std::exception &e) {
        // Each page is logged once per dialog. The quiet run of updateBaseline() does not enter
        // the page in the set either, so the first failure outside it is still logged.
        if (!m_quiet && !m_reportedFailures.contains(page)) {
            m_reportedFailures.insert(page);
            qWarning().noquote() << "[config] The page" << page << "is left out:" << e.what();
        }
    }
}

void frmCncProperties::storeAxisWidgets(const QList<AxesWidget *> &page, Config *target)
{
    for (AxesWidget *widget : page)
        widget->storeIfShown(target);
}

void frmCncProperties::storeMaximumTravel(Config *target)
{
    storeAxisWidgets(m_axesWidgets->maximumTravelPage(), target);
}

void frmCncProperties::storeStepMotors(Config *target)
{
    storeKey(target, ConfigKeys::STEP_PULSE_TIME);
    storeAxisWidgets(m_axesWidgets->stepMotorsPage(), target);
}

void frmCncProperties::storeHoming(Config *target)
{
    storeAxisWidgets(m_axesWidgets->homingPage(), target);
    m_axesWidgets->searchType->store(target);
    storeKey(target, ConfigKeys::HOMING_PASSES);
    storeKey(target, ConfigKeys::HOMING_ENABLE);
}

void frmCncProperties::storeLimitSwitches(Config *target)
{
    storeAxisWidgets(m_axesWidgets->limitSwitchesPage(), target);
    storeKey(target, ConfigKeys::HARD_LIMITS_ENABLE);
    storeKey(target, ConfigKeys::SOFT_LIMITS_ENABLE);
    storeKey(target, ConfigKeys::LIMIT_JOG_COMMANDS);
    const controller::CncInfo *cncInfo = info();
    // The box is hidden on a board without extra axes, and the key stays out of the store as well.
    if (cncInfo && cncInfo->hasExtraAxes())
        storeKey(target, ConfigKeys::IGNORE_ROTARY_AXIS);
}

void frmCncProperties::storeZProbe(Config *target)
{
    storeKey(target, ConfigKeys::INVERT_PROBE_PIN);
    storeKey(target, ConfigKeys::PROBING_FEED_OVERRIDE);
}

void frmCncProperties::storeControlSignals(Config *target)
{
    storeKey(target, ConfigKeys::CONTROL_SIGNALS_INVERT);
}

void frmCncProperties::storeParking(Config *target)
{
    // Stored before the reload below, which sets this very box from the controller's old value:
    // after the operator switches parking off, target holds 0 although the box may show a tick
    // again.
    storeKey(target, ConfigKeys::PARKING_ENABLE);
    if (!ui->checkBoxParkingEnable->isChecked()) {
        // Parking off keeps the controller's parking values: they show again.
        if (const Config *config = controllerConfig())
            loadParking(config);
        return;
    }
    for (int key : { ConfigKeys::PARKING_AXIS, ConfigKeys::PULLOUT_INCREMENT,
             ConfigKeys::PULLOUT_RATE, ConfigKeys::PARKING_FAST_RATE, ConfigKeys::PARKING_TARGET,
             ConfigKeys::HOLD_ACTIONS_BITMAP })
        storeKey(target, key);
}

void frmCncProperties::storeControlChannels(Config *target)
{
    storeKey(target, ConfigKeys::MAIN_CONTROL_CHANNEL);
    storeKey(target, ConfigKeys::UART_DEVICE_TYPE);
    storeKey(target, ConfigKeys::BACKUP_CONTROL_CHANNEL);
}

// Stores the pages into target and tells whether plasma, feed rate and encoders agreed. The pages
// before them cannot refuse. everyPage is for the baseline, which needs the values of each page,
// hidden or refusing ones included.
bool frmCncProperties::storeAllPages(Config *target, bool everyPage)
{
    for (int i = 0; i < ui->stackedWidgetProperties->count(); ++i) {
        if (auto *page = qobject_cast<CncPropPage *>(ui->stackedWidgetProperties->widget(i)))
            guarded(page->objectName(), [page, target] { page->store(target); });
    }
    guarded(QStringLiteral("Maximum travel"), [this, target] { storeMaximumTravel(target); });
    guarded(QStringLiteral("Step motors"), [this, target] { storeStepMotors(target); });
    guarded(QStringLiteral("Homing"), [this, target] { storeHoming(target); });
    guarded(QStringLiteral("Spindle"), [this, target] { ui->pwm->store(target); });
    guarded(QStringLiteral("Limit switches"), [this, target] { storeLimitSwitches(target); });
    guarded(QStringLiteral("Z probe"), [this, target] { storeZProbe(target); });
    guarded(QStringLiteral("Control signals"), [this, target] { storeControlSignals(target); });
    guarded(QStringLiteral("Parking"), [this, target] { storeParking(target); });
    guarded(QStringLiteral("Control channels"), [this, target] { storeControlChannels(target); });
    guarded(QStringLiteral("Junction deviation"),
        [this, target] { storeKey(target, ConfigKeys::JUNCTION_DEVIATION); });
    guarded(QStringLiteral("Arc tolerance"),
        [this, target] { storeKey(target, ConfigKeys::ARC_TOLERANCE); });
    guarded(QStringLiteral("I/O signals"), [this, target] { ui->ioSignalsWidget->store(target); });
    bool passed = true;
    const auto checked = [&](int row, const QString &page, const std::function<bool()> &store) {
        // On OK the first refusal skips the pages after it, so the operator gets one message at a
        // time, and a page hidden for this board is not stored.
        if (!everyPage && (!passed || ui->listWidgetMenu->isRowHidden(row)))
            return;
        // store() stands on the left so that it runs even after an earlier refusal. If it throws,
        // passed keeps its value: a page left out does not count as a refusal.
        guarded(page, [&] { passed = store() && passed; });
    };
    checked(PlasmaRow, QStringLiteral("Plasma"), [&] { return ui->plasma->store(target); });
    checked(FeedRateRow, QStringLiteral("Feed rate control"),
        [&] { return ui->feedRateCtrl->store(target); });
    checked(EncodersRow, QStringLiteral("Encoders"), [&] { return ui->encoders->store(target); });
    return passed;
}

bool frmCncProperties::storeCurrentPage(Config *target)
{
    QWidget *page = ui->stackedWidgetProperties->currentWidget();
    bool passed = true;
    // Pages with the common interface come first; the others are told apart by their widget. A
    // page that matches none stores nothing and counts as passed.
    if (auto *own = qobject_cast<CncPropPage *>(page)) {
        qDebug() << "CncPropPage widget is current!" << own;
        guarded(own->objectName(), [own, target] { own->store(target); });
    } else if (page == ui->maximumTravel) {
        qDebug() << "Maximum travel widget is current!";
        guarded(QStringLiteral("Maximum travel"), [this, target] { storeMaximumTravel(target); });
    } else if (page == ui->stepMotors) {
        qDebug() << "Step motors widget is current!";
        guarded(QStringLiteral("Step motors"), [this, target] { storeStepMotors(target); });
        // These two fields belong to the same page but have steps of their own, so a failure in
        // the axis widgets does not keep them from being stored. storeAllPages() splits them in
        // the same way.
        guarded(QStringLiteral("Junction deviation"),
            [this, target] { storeKey(target, ConfigKeys::JUNCTION_DEVIATION); });
        guarded(QStringLiteral("Arc tolerance"),
            [this, target] { storeKey(target, ConfigKeys::ARC_TOLERANCE); });
    } else if (page == ui->homing) {
        qDebug() << "Homing widget is current!";
        guarded(QStringLiteral("Homing"), [this, target] { storeHoming(target); });
    } else if (page == ui->pwm) {
        qDebug() << "PWM widget is current!";
        guarded(QStringLiteral("Spindle"), [this, target] { ui->pwm->store(target); });
    } else if (page == ui->limitSwitches) {
        qDebug() << "Limit switches widget is current!";
        guarded(QStringLiteral("Limit switches"), [this, target] { storeLimitSwitches(target); });
    } else if (page == ui->zProbe) {
        qDebug() << "Z probe widget is current!";
        guarded(QStringLiteral("Z probe"), [this, target] { storeZProbe(target); });
    } else if (page == ui->controlSignals) {
        qDebug() << "Control signals widget is current!";
        guarded(QStringLiteral("Control signals"), [this, target] { storeControlSignals(target); });
    } else if (page == ui->ioSignalsWidget) {
        qDebug() << "IO signals widget is current!";
        guarded(
            QStringLiteral("I/O signals"), [this, target] { ui->ioSignalsWidget->store(target); });
    } else if (page == ui->parking) {
        qDebug() << "Parking widget is current!";
        guarded(QStringLiteral("Parking"), [this, target] { storeParking(target); });
    } else if (page == ui->controlChannels) {
        qDebug() << "Control channels widget is current!";
        guarded(
            QStringLiteral("Control channels"), [this, target] { storeControlChannels(target); });
    } else if (page == ui->plasma) {
        qDebug() << "Plasma widget is current!";
        guarded(QStringLiteral("Plasma"), [&] { passed = ui->plasma->store(target); });
    } else if (page == ui->feedRateCtrl) {
        qDebug() << "Feed rate widget is current!";
        guarded(
            QStringLiteral("Feed rate control"), [&] { passed = ui->feedRateCtrl->store(target); });
    } else if (page == ui->encoders) {
        qDebug() << "Encoders widget is current!";
        guarded(QStringLiteral("Encoders"), [&] { passed = ui->encoders->store(target); });
    }
    return passed;
}

// Lets the pages write into a copy and sends what differs from the controller's configuration. The
// provider's own Config is not written here; it follows from the read at the end of the chain.
void frmCncProperties::storeAndApply(const std::function<bool(Config *)> &stores)
{
    const Config *config = controllerConfig();
    if (!config)
        return;
    m_workingCopy.reset(config->clone());
    // The smart pointer owns the clone; a parent left on it would delete it a second time.
    m_workingCopy->setParent(nullptr);
    Config *working = m_workingCopy.get();
    QMetaObject::Connection applying;
    {
        // Gathers the changes of all stores, so that working reports them as one difference when
        // the scope ends at the closing brace. On a refusal the return comes before the connection
        // is made, and the report reaches nobody.
        controller::config::ConfigChangeScope scope(working);
        // A refusing page has said why; nothing of the others goes out either.
        if (!stores(working))
            return;
        keepUntouched(working);
        // Connected after keepUntouched(), inside the scope, so the difference that arrives holds
        // just the edited values. It is taken down after the brace, once the lines have been
        // handed over.
        applying = connect(working, &Config::changed, this,
            [this](const Config::SPtr &difference) { applyDifference(difference.data()); });
    }
    disconnect(applying);
}

void frmCncProperties::applyDifference(Config *difference)
{
    // The lines are made after the signal, so what a receiver changes in the difference still goes
    // out.
    Q_EMIT beforeApply(difference);
    applyCommands(difference->toStringList());
}

void frmCncProperties::applyCommands(const QStringList &lines)
{
    QStringList cleaned;
    for (const QString &line : lines) {
        const QString trimmed = line.trimmed();
        if (!trimmed.isEmpty())
            cleaned << trimmed;
    }
    // With nothing to send the chain is not started, and no read follows either.
    if (cleaned.isEmpty())
        return;
    const SentLines sent(new QList<SentLine>);
    // OK has closed the dialog by the time the answers are in: the box then
    // stands over the window that opened it.
    const QPointer<QWidget> opener = parentWidget();
    const QString title = windowTitle();
    // The end captures no dialog, only copies of what it needs, because OK closes and deletes the
    // dialog while the chain is still running.
    commandsApplyChain(cleaned, sent, [sent, opener, title](Config *) {
        const QStringList untaken = untakenLines(*sent);
        if (untaken.isEmpty())
            return;
        QWidget *parent = instance() ? instance() : opener.data();
        QMessageBox::critical(parent, title, untakenText(untaken), QMessageBox::Ok);
    });
}

// Sends the first line after a delay and calls itself with the rest; an empty list asks for the
// final read. Three lines go out at about 50, 100 and 150 ms, and the read is requested right
// after the third. The chain does not wait for answers: those are gathered in sent as they arrive.
void frmCncProperties::commandsApplyChain(
    const QStringList &lines, const SentLines &sent, const ChainEnd &ended)
{
    controller::ControllerSession *session = currentSession();
    // Without a session the chain stops and ended is not called. A caller that must learn of this
    // has to watch the session itself, as startTransfer() does.
    if (!session)
        return;
    if (lines.isEmpty()) {
        qDebug() << "commandsApplyChain: Need to read config.";
        MainProviderInheritable::controller()->fetchConfig(
            [ended](Config *config) {
                // The base profile holds what the controller took, not what
                // was asked of it.
                WorkProfileManager *profiles = WorkProfileManager::instance();
                if (config && profiles)
                    profiles->updateBaseProfileFromConfig(*config);
                if (ended)
                    ended(config);
                else if (frmCncProperties *dialog = instance())
                    dialog->onConfigRead(config);
            },
            session);
        return;
    }
    // Dropped with the session: a chain never reaches the next link.
    postDelayedToThread(session, chainStepMs, [lines, sent, ended] {
        const QString &first = lines.constFirst();
        qDebug() << "Send command to console: " << first;
        if (controller::Controller *cnc = MainProviderInheritable::controller()) {
            const controller::command::TCommand command
                = cnc->send(first, controller::command::CommandContext::Ptr());
            if (sent)
                keepAnswer(command, sent);
        }
        commandsApplyChain(lines.mid(1), sent, ended);
    });
}

// Baseline

void frmCncProperties::updateBaseline()
{
    const Config *config = controllerConfig();
    if (!config)
        return;
    std::unique_ptr<Config> scratch(config->clone());
    scratch->setParent(nullptr);
    // This run happens without any action of the operator, so failures are not logged and the port
    // checks show no message. The three switches have to be set back before the next real store.
    m_quiet = true;
    ui->plasma->setMessagesShown(false);
    ui->feedRateCtrl->setMessagesShown(false);
    {
        controller::config::ConfigChangeScope scope(scratch.get());
        // Every page: Apply may store any of them.
        storeAllPages(scratch.get(), true);
    }
    ui->plasma->setMessagesShown(true);
    ui->feedRateCtrl->setMessagesShown(true);
    m_quiet = false;
    m_baseline = scratch->values();
}

// Puts the controller's own text back for each value that still equals the baseline. In the
// example of 0.0127 shown as 0.013, working gets 0.0127 again and no line is sent; a field changed
// to 0.02 differs from the baseline and goes out.
void frmCncProperties::keepUntouched(Config *working)
{
    const Config *config = controllerConfig();
    Config::Values untouched;
    const Config::Values &stored = working->values();
    // Collected first and merged after the loop, because stored refers to the values of working
    // itself, and a merge would change them during the iteration.
    for (auto it = stored.cbegin(); it != stored.cend(); ++it) {
        const auto loaded = m_baseline.constFind(it.key());
        // A key the controller does not report has no text to go back to, so it stays as the page
        // stored it.
        if (loaded != m_baseline.cend() && loaded.value() == it.value()
            && config->contains(it.key()))
            untouched.insert(it.key(), config->text(it.key()));
    }
    if (untouched.isEmpty())
        return;
    const Config source(false, nullptr, untouched);
    working->merge(source, true);
}

// Buttons

bool frmCncProperties::checkControlChannels()
{
    // isHidden() and not isVisible(): the latter is also false while another page is in front, and
    // the check would then be skipped.
    if (ui->w_backpChanel->isHidden())
        return true;
    const int main = ui->cboMainControlChannel->currentIndex();
    const int backup = ui->cboBackupControlChannel->currentIndex();
    if (main != backup)
        return true;
    // A pair the controller itself reports equal is its own business.
    const Config *config = controllerConfig();
    if (config && config->contains(ConfigKeys::MAIN_CONTROL_CHANNEL)
        && config->contains(ConfigKeys::BACKUP_CONTROL_CHANNEL)
        && intSetting(config, ConfigKeys::MAIN_CONTROL_CHANNEL) == main
        && intSetting(config, ConfigKeys::BACKUP_CONTROL_CHANNEL) == backup)
        return true;
    QMessageBox::information(this, tr("Channels match"),
        tr("Main and backup control channels should not match!"), QMessageBox::Ok);
    return false;
}

void frmCncProperties::on_buttonBoxOkCancel_clicked(QAbstractButton *button)
{
    switch (ui->buttonBoxOkCancel->standardButton(button)) {
    case QDialogButtonBox::Ok: {
        qDebug() << "Ok button is pressed!";
        if (!checkControlChannels())
            return;
        // Starts as false, and the lambda is not called when there is no configuration, so the
        // dialog stays open then, just as it does after a refusal.
        bool passed = false;
        storeAndApply([this, &passed](Config *working) {
            passed = storeAllPages(working);
            return passed;
        });
        if (passed)
            close();
        break;
    }
    case QDialogButtonBox::Cancel:
        qDebug() << "Cancel button is pressed!";
        reloadPages();
        close();
        break;
    default:
        qDebug() << "Illegal button is pressed!";
        close();
        break;
    }
}

void frmCncProperties::on_buttonBoxApplyDefaults_clicked(QAbstractButton *button)
{
    if (ui->buttonBoxApplyDefaults->standardButton(button) != QDialogButtonBox::Apply)
        return;
    if (!checkControlChannels())
        return;
    qDebug() << "Apply button is pressed!";
    // Stores the current page alone. Edits on other pages are not sent now.
    storeAndApply([this](Config *working) { return storeCurrentPage(working); });
}

// Configuration management

void frmCncProperties::information(const QString &text)
{
    QMessageBox::information(this, windowTitle(), text, QMessageBox::Ok);
}

void frmCncProperties::critical(const QString &text)
{
    QMessageBox::critical(this, windowTitle(), text, QMessageBox::Ok);
}

void frmCncProperties::warning(const QString &text)
{
    QMessageBox::warning(this, windowTitle(), text, QMessageBox::Ok);
}

// Returns the path chosen, or an empty string when the operator cancels. The callers then leave
// file, folder and label as they were.
QString frmCncProperties::chooseFile(const QString &caption, const QString &filter,
    const QString &folder, bool save, const QString &preselected)
{
    QFileDialog dialog(this, caption, folder, filter);
    // The same dialog on every desktop, and one a test can answer.
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setAcceptMode(save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    if (!preselected.isEmpty())
        dialog.selectFile(preselected);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return QString();
    const QString path = dialog.selectedFiles().constFirst();
    qDebug() << "Selected file: " << path;
    return path;
}

void frmCncProperties::on_pushButtonConfigBackup_clicked()
{
    MainSettings *settings = MainProviderInheritable::mainSettings();
    if (!settings)
        return;
    qDebug() << "Backup CNC settings to folder" << settings->lastFolderCreateBackup.value();
    const QString path = chooseFile(tr("Save as"), backupFilter,
        settings->lastFolderCreateBackup.value(), true, QStringLiteral("cnc_backup.bkp"));
    if (path.isEmpty())
        return;
    // Set before the read is requested, since onConfigRead() writes to this path when the answer
    // comes.
    m_backupFile = path;
    rememberFolder(&settings->lastFolderCreateBackup, path);
    setWidgetsEnabled(false);
    // Asked before the state: a read that ends at once finds Idle, and the
    // timer ends the backup.
    readConfig();
    m_state = BackingUp;
    // The limit is five seconds: if no read has ended by then, onProtectionTimeout() gives the
    // backup up and frees the buttons.
    m_protectionTimer.start(5000);
    qDebug() << "Wait till configuration reading is finished...";
}

bool frmCncProperties::saveConfigToFile(const QStringList &lines)
{
    qDebug() << "Save config to file" << m_backupFile;
    // The file starts with the MD5 of all bytes after its first line, as hex digits, and each line
    // ends in CR LF. Restoring hashes the raw bytes again, so a change of encoding or line ending
    // here must keep digest and body in step.
    QByteArray body;
    for (const QString &line : lines)
        body += line.toLatin1() + "\r\n";
    const QByteArray digest = QCryptographicHash::hash(body, QCryptographicHash::Md5).toHex();
    qDebug() << "Data size is" << body.size() << " MD5 is" << digest;
    // The old file stays until the new one is whole.
    QSaveFile file(m_backupFile);
    // Unbuffered: a write the disk refuses is seen here, not lost in a flush.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
        return false;
    const QByteArray bytes = digest + "\r\n" + body;
    // A short count or -1 means the disk did not take it all; cancelling drops the new data.
    if (file.write(bytes) != bytes.size()) {
        file.cancelWriting();
        return false;
    }
    return file.commit();
}

void frmCncProperties::onProtectionTimeout()
{
    qDebug() << "Error protection timer expired while being in state" << int(m_state);
    if (m_state != BackingUp)
        return;
    critical(tr("Backup configuration error. Please repeat the operation."));
    // Loading makes the call below take the branch that enables the widgets and ends in Idle. Left
    // at BackingUp, it would report the missing configuration as a second error.
    m_state = Loading;
    onConfigRead(nullptr);
}

void frmCncProperties::chooseSource(const QString &filter,
    SettingsAttribute<QString> MainStates::*folder, QString *path, QLabel *label)
{
    MainSettings *settings = MainProviderInheritable::mainSettings();
    if (!settings)
        return;
    // The member pointer says which remembered folder is meant, so that restore and upload share
    // this code and each keeps a folder of its own.
    SettingsAttribute<QString> &lastFolder = settings->*folder;
    const QString chosen = chooseFile(tr("Open"), filter, lastFolder.value(), false);
    if (chosen.isEmpty())
        return;
    *path = chosen;
    rememberFolder(&lastFolder, chosen);
    label->setText(selectedFileLabel.arg(chosen.toHtmlEscaped()));
}

void frmCncProperties::on_pushButtonConfigBrowse_clicked()
{
    qDebug() << "Browse file to restore settings from folder";
    chooseSource(backupFilter, &MainStates::lastFolderRestoreBackup, &m_restoreFile,
        ui->labelConfigRestoreSelectedFileName);
}

void frmCncProperties::on_pushButtonGrblBrowse_clicked()
{
    qDebug() << "Browse GRBL file in folder";
    chooseSource(
        settingsFilter, &MainStates::lastFolderGrbl, &m_uploadFile, ui->labelGrblSelectedFileName);
}

// Accepts a file as a whole or not at all: one bad line makes it return false, and the caller must
// then drop what accepted already holds. Blank lines are passed over but still count, so the
// numbers match those in an editor.
bool frmCncProperties::settingsLines(
    const QStringList &lines, int firstNumber, QStringList *accepted)
{
    QStringList bad;
    int badCount = 0;
    for (int i = 0; i < lines.size(); ++i) {
        const QString line = lines.at(i).trimmed();
        if (line.isEmpty())
            continue;
        // Only "$N=value": a program or a command chosen by mistake would
        // move or reset the machine, and so would a real-time byte in a value.
        if (!Config::isWritableLine(line)) {
            if (++badCount <= shownBadLines)
                bad << tr("Line %1: %2").arg(firstNumber + i).arg(shownLine(line));
            continue;
        }
        *accepted << line;
    }
    if (badCount == 0)
        return true;
    critical(tr("The file holds lines that are no settings; nothing is sent:\n%1")
                 .arg(bad.join(QLatin1Char('\n'))));
    return false;
}

void frmCncProperties::on_pushButtonConfigRestore_clicked()
{
    if (m_restoreFile.isEmpty()) {
        warning(tr("Please select file to restore from."));
        return;
    }
    QFile file(m_restoreFile);
    // Opened without text mode, because the digest covers the bytes as they stand, CR LF included.
    if (!file.open(QIODevice::ReadOnly)) {
        critical(tr("Can't open file:\n") + m_restoreFile);
        return;
    }
    const QByteArray bytes = file.readAll();
    file.close();
    QTextStream stream(bytes);
    const QString checkLine = stream.readLine();
    // The stream's position after the first line is where the body begins: 32 hex digits and CR LF
    // put it at byte 34. The same stream later goes on from there to read the settings.
    const QByteArray body = bytes.mid(int(stream.pos()));
    const QString digest
        = QString::fromLatin1(QCryptographicHash::hash(body, QCryptographicHash::Md5).toHex());
    qDebug() << "MD5 in file is" << checkLine << "Calculated MD5 is" << digest;
    // The comparison is exact and toHex() gives small letters, so a digest written in capitals is
    // refused as well.
    if (checkLine != digest) {
        qDebug() << "MD5 is invalid!";
        critical(
            tr("Wrong format or damaged backup file provided, configuration cannot be restored."));
        return;
    }
    QStringList lines;
    while (!stream.atEnd())
        lines << stream.readLine();
    QStringList accepted;
    if (!settingsLines(lines, 2, &accepted))
        return;
    if (accepted.isEmpty()) {
        qDebug() << "File is empty!";
        critical(tr("Backup file is empty. Please select another file."));
        return;
    }
    startTransfer(Restoring, accepted);
}

void frmCncProperties::on_pushButtonConfigReset_clicked()
{
    QMessageBox question(QMessageBox::Question, tr("Reset to defaults"),
        tr("You are going to reset configuration to factory settings, continue?"),
        QMessageBox::Yes | QMessageBox::No, this);
    question.button(QMessageBox::Yes)->setText(tr("Yes"));
    question.button(QMessageBox::No)->setText(tr("No"));
    if (question.exec() != QMessageBox::Yes)
        return;
    const controller::CncInfo *cncInfo = info();
    // The defaults are made for the board that is connected, so without its information there is
    // nothing to send.
    if (!cncInfo)
        return;
    const std::unique_ptr<Config> defaults(Config::createResetDefaults(*cncInfo));
    qDebug() << "Reset CNC settings!";
    startTransfer(Resetting, defaults->toStringList());
}

void frmCncProperties::on_pushButtonGrblUpload_clicked()
{
    if (m_uploadFile.isEmpty()) {
        warning(tr("Please select file with GRBL settings."));
        return;
    }
    QFile file(m_uploadFile);
    // A settings file has no digest: text mode is fine here, the first line already counts as a
    // setting, and numbering starts at 1.
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) {
        critical(tr("Can't open file:\n") + m_uploadFile);
        return;
    }
    QTextStream stream(&file);
    QStringList lines;
    while (!stream.atEnd())
        lines << stream.readLine();
    file.close();
    QStringList accepted;
    if (!settingsLines(lines, 1, &accepted))
        return;
    if (accepted.isEmpty()) {
        critical(tr("The file holds no settings. Please select another file."));
        return;
    }
    startTransfer(Uploading, accepted);
}

// Common start of restore, reset and upload. It locks the buttons, watches the session and hands
// the lines to the chain. The state ends in one of two ways: through endTransfer() after the final
// read, or through the handler for a lost session.
void frmCncProperties::startTransfer(ConfigMgmtState state, const QStringList &lines)
{
    controller::ControllerSession *session = currentSession();
    if (!session) {
        critical(tr("The controller is not connected; nothing is sent."));
        return;
    }
    setWidgetsEnabled(false);
    m_state = state;
    // A link lost on the way ends the chain without its read: the state
    // ends here instead. Queued: the box's own event loop must not run
    // inside the session's destructor, where the chain's next step could
    // still reach the session.
    disconnect(m_transferSession);
    m_transferSession = connect(
        session, &QObject::destroyed, this,
        [this] {
            // Disconnecting does not take back a call that is already queued, so the state decides
            // whether a transfer is still open.
            if (m_state != Restoring && m_state != Resetting && m_state != Uploading)
                return;
            m_state = Idle;
            setWidgetsEnabled(true);
            critical(
                tr("The connection to the controller was lost; the operation did not finish."));
        },
        Qt::QueuedConnection);
    QStringList cleaned;
    for (const QString &line : lines) {
        if (!line.trimmed().isEmpty())
            cleaned << line.trimmed();
    }
    const SentLines sent(new QList<SentLine>);
    // A restore or a reset writes every setting: once the controller is
    // known to hold them all, its values are its own again, whatever profile
    // was applied, and the base profile must not bring the old ones back
    // later. Short of that the base stays: a refused line leaves the applied
    // profile's value in the controller.
    const bool rewritesAll = state == Restoring || state == Resetting;
    // The guarded pointer lets the end run without the dialog, whose window may be closed
    // meanwhile: the base profile is still brought up to date, and only the messages and the
    // reload fall away.
    commandsApplyChain(cleaned, sent,
        [dialog = QPointer<frmCncProperties>(this), sent, rewritesAll](Config *config) {
            const QString fault = transferFault(*sent, config);
            WorkProfileManager *profiles = WorkProfileManager::instance();
            // An empty fault means the read succeeded, so config can be dereferenced here.
            if (rewritesAll && fault.isEmpty() && profiles)
                profiles->takeRewrittenSettingsAsBase(*config);
            if (dialog)
                dialog->endTransfer(fault);
        });
}

void frmCncProperties::endTransfer(const QString &fault)
{
    // Done first, so that a session lost while a message below is open is not reported as an
    // unfinished transfer.
    disconnect(m_transferSession);
    // The old state is kept to choose the message, while m_state is already Idle when a message
    // box starts its event loop.
    const ConfigMgmtState state = std::exchange(m_state, Idle);
    setWidgetsEnabled(true);
    updateRanges();
    // Shows what the controller holds now, after a failure too, since some lines may have been
    // taken. The ranges are set before it, so that the values are not clamped to old limits.
    reloadPages();
    if (!fault.isEmpty()) {
        critical(fault);
        return;
    }
    switch (state) {
    case Restoring:
        information(tr("Configuration is restored from:\n") + m_restoreFile);
        break;
    case Resetting:
        information(tr("Configuration is reset to defaults."));
        break;
    // Uploading is the one state left here, as startTransfer() is called with three.
    default:
        information(tr("GRBL settings are restored from:\n") + m_uploadFile);
        break;
    }
}
