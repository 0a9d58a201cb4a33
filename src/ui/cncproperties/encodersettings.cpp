/*
 * Edits the settings of one encoder. Each setting has a run of consecutive keys, one per encoder,
 * and the tab's index added to the first key of the run selects its own. The tab takes the
 * configuration and the board information from the application-wide provider, loads once when
 * built and then follows each announced change. The visible rows and the units in the labels are
 * derived from the function, axis, control mode and jog step, and are updated by the slots of
 * those widgets.
 */
#include "ui/cncproperties/encodersettings.h"

#include "controller/axes.h"
#include "controller/cncdataprovider.h"
#include "controller/cncinfo.h"
#include "controller/config/config.h"
#include "controller/config/configkeys.h"
#include "controller/controller.h"
#include "gui/wheelblocker.h"
#include "services/mainproviderinheritable.h"
#include "ui/cncproperties/pagesettings.h"
#include "ui_encodersettings.h"

namespace {

using controller::config::ConfigKeys;

// The functions of cb_function.
enum Function { Disabled = 0, AxisTrack = 1, SpindleTrack = 2, SpindleAxisTrack = 3, Mpg = 4 };

} // namespace

EncoderSettings::EncoderSettings(int encoderIndex, QWidget *parent)
    : QWidget(parent)
    , ui(new Ui::EncoderSettings)
    , m_encoderIndex(encoderIndex)
{
    ui->setupUi(this);
    ui->cb_axis->clear();
    ui->cb_axis->addItems({ QStringLiteral("X"), QStringLiteral("Y"), QStringLiteral("Z") });
    const controller::CncInfo *info = MainProviderInheritable::cncInfo();
    // Three axes are assumed when there is no board information.
    const int axes = info ? info->axesCount() : 3;
    // X, Y and Z are listed in any case, so an item's index is the axis number that is stored.
    // Five axes add A and B; the bound of 6 keeps the index within the letters.
    for (int i = 3; i < axes && i < 6; ++i)
        ui->cb_axis->addItem(QString(QLatin1Char("XYZABC"[i])));
    // The slots run only on a change, so the rows are set once by hand. This must precede load:
    // run afterwards with index 0, it would hide the settings of a function just loaded.
    on_cb_function_currentIndexChanged(0);
    on_cb_controlMode_currentIndexChanged(0);
    if (controller::config::Config *config = MainProviderInheritable::config()) {
        connect(config, &controller::config::Config::changed, this,
            [this](
                const controller::config::Config::SPtr &difference) { load(difference.data()); });
        load(config);
    }
    blockWheelOnInputs(this);
}

EncoderSettings::~EncoderSettings() = default;

// Looks the axis up by the letter shown in the list, afresh on each call. Null when there is no
// controller, no axes or no selection, so callers need a fallback.
const controller::Axis *EncoderSettings::assignedAxis() const
{
    controller::Controller *cnc = MainProviderInheritable::controller();
    const controller::Axes *axes = cnc ? cnc->axes.object() : nullptr;
    if (!axes || ui->cb_axis->currentIndex() < 0)
        return nullptr;
    return axes->byName(ui->cb_axis->currentText());
}

// An axis the list does not show counts as linear: the rows and units of a
// millimetre axis, which the operator can then correct.
bool EncoderSettings::axisIsRotary() const
{
    const controller::Axis *axis = assignedAxis();
    return axis && axis->isRotary();
}

void EncoderSettings::updateUnits()
{
    const controller::Axis *axis = assignedAxis();
    // Tracking the spindle alone is measured in degrees whatever axis is selected. The other
    // functions use the axis's unit, or millimetres when the axis is not found; "mm" then gives
    // "mm/step" and "mm/min".
    const QString unit = ui->cb_function->currentIndex() == SpindleTrack
        ? tr("deg")
        : (axis ? axis->unitsText() : tr("mm"));
    const QString perStep = unit + QLatin1Char('/') + tr("step");
    const QString perMinute = unit + QLatin1Char('/') + tr("min");
    ui->lbl_jogStep->setText(tr("Jog step (0 - continuous), %1").arg(unit));
    ui->lbl_jogRate->setText(tr("Jog rate, %1").arg(perMinute));
    ui->lbl_resolution->setText(tr("Encoder resolution, %1:").arg(perStep));
    ui->lbl_minFeed->setText(tr("Minimum feed, %1:").arg(perMinute));
    ui->lbl_maxFeed->setText(tr("Maximum feed, %1:").arg(perMinute));
    ui->lbl_minError->setText(tr("Minimum error, %1:").arg(unit));
    ui->lbl_maxError->setText(tr("Maximun error, %1:").arg(unit));
}

void EncoderSettings::updateJogRows()
{
    const bool mpg = ui->cb_function->currentIndex() == Mpg;
    ui->w_jogStep->setVisible(mpg);
    // A step of 0 means continuous jogging, and the rate is offered only for a step above 0.
    ui->w_jogRate->setVisible(mpg && ui->dsb_jogStep->value() > 0);
}

void EncoderSettings::updatePprRow()
{
    const int f = ui->cb_function->currentIndex();
    // When an axis is tracked, this row and the resolution row exclude each other: a rotary axis
    // is described by pulses per revolution, a linear one by its resolution.
    ui->w_ppr->setVisible(f == SpindleTrack || f == SpindleAxisTrack || f == Mpg
        || (f == AxisTrack && axisIsRotary()));
}

void EncoderSettings::updateResolutionRow()
{
    ui->w_resolution->setVisible(ui->cb_function->currentIndex() == AxisTrack && !axisIsRotary());
}

void EncoderSettings::updateControlModeRows()
{
    const int f = ui->cb_function->currentIndex();
    const int m = ui->cb_controlMode->currentIndex();
    // Both conditions must hold for the detail rows: the function tracks an axis, and the mode
    // asks for them. Mode 0 shows neither, mode 1 the error limits, mode 2 the limits and the
    // gains.
    const bool tracksAxis = f == AxisTrack || f == SpindleAxisTrack;
    ui->w_controlMode->setVisible(tracksAxis);
    ui->w_pid->setVisible(tracksAxis && m == 2);
    ui->w_error->setVisible(tracksAxis && m != 0);
}

void EncoderSettings::on_cb_function_currentIndexChanged(int index)
{
    ui->w_settings->setVisible(index != Disabled);
    ui->w_axis->setVisible(index == AxisTrack || index == SpindleAxisTrack || index == Mpg);
    // The update methods read the function from the combo box, not from the argument, so they can
    // also be called from the other slots.
    updateUnits();
    updateJogRows();
    updatePprRow();
    updateResolutionRow();
    updateControlModeRows();
}

void EncoderSettings::on_cb_axis_currentIndexChanged(int)
{
    // Only the units and the two rows that depend on a rotary axis can change with the axis.
    updateUnits();
    updatePprRow();
    updateResolutionRow();
}

void EncoderSettings::on_cb_controlMode_currentIndexChanged(int) { updateControlModeRows(); }

void EncoderSettings::on_dsb_jogStep_valueChanged(double) { updateJogRows(); }

void EncoderSettings::load(const controller::config::Config *config)
{
    // Beyond the encoders that have keys, first key plus index would name a number that is not
    // this setting's.
    if (!hasKeys())
        return;
    // Setting a widget sends its change signal when the value differs, so rows and units follow
    // the load without a call of their own.
    const int n = m_encoderIndex;
    if (config->contains(ConfigKeys::ENCODER_0_FUNCTION + n))
        ui->cb_function->setCurrentIndex(intSetting(config, ConfigKeys::ENCODER_0_FUNCTION + n));
    if (config->contains(ConfigKeys::ENCODER_0_ASSIGNED_AXIS + n))
        ui->cb_axis->setCurrentIndex(
            qMax(0, intSetting(config, ConfigKeys::ENCODER_0_ASSIGNED_AXIS + n)));
    if (config->contains(ConfigKeys::ENCODER_0_POSITION_CTRL_MODE + n))
        ui->cb_controlMode->setCurrentIndex(
            intSetting(config, ConfigKeys::ENCODER_0_POSITION_CTRL_MODE + n));
    // Pairs the first key of each run with its box; the index is added in the loop, so the tab
    // with index 2 reads ENCODER_0_GAIN_P + 2. A real setting added here needs its line in store
    // as well.
    const QList<QPair<int, QDoubleSpinBox *>> reals { { ConfigKeys::ENCODER_0_RESOLUTION,
                                                          ui->dsb_resolution },
        { ConfigKeys::ENCODER_0_GAIN_P, ui->dsb_gainP },
        { ConfigKeys::ENCODER_0_GAIN_I, ui->dsb_gainI },
        { ConfigKeys::ENCODER_0_GAIN_D, ui->dsb_gainD },
        { ConfigKeys::ENCODER_0_FEED_MIN, ui->dsb_minFeed },
        { ConfigKeys::ENCODER_0_FEED_MAX, ui->dsb_maxFeed },
        { ConfigKeys::ENCODER_0_ERROR_MIN, ui->dsb_minError },
        { ConfigKeys::ENCODER_0_ERROR_MAX, ui->dsb_maxError } };
    for (const auto &real : reals) {
        if (config->contains(real.first + n))
            real.second->setValue(doubleSetting(config, real.first + n));
    }
    if (config->contains(ConfigKeys::ENCODER_0_COUNT_DIRECTION + n))
        ui->cb_direction->setCurrentIndex(
            intSetting(config, ConfigKeys::ENCODER_0_COUNT_DIRECTION + n));
    if (config->contains(ConfigKeys::ENCODER_0_PULSES_PER_REVOLUTION + n))
        ui->sb_ppr->setValue(intSetting(config, ConfigKeys::ENCODER_0_PULSES_PER_REVOLUTION + n));
    if (config->contains(ConfigKeys::ENCODER_0_JOG_RATE + n))
        ui->sb_jogRate->setValue(intSetting(config, ConfigKeys::ENCODER_0_JOG_RATE + n));
    if (config->contains(ConfigKeys::ENCODER_0_JOG_STEP + n))
        ui->dsb_jogStep->setValue(doubleSetting(config, ConfigKeys::ENCODER_0_JOG_STEP + n));
}

bool EncoderSettings::store(controller::config::Config *config)
{
    // Having nothing to write counts as success.
    if (!hasKeys())
        return true;
    // Everything is written whether its row is visible or not: the gains, for instance, go out
    // even while the control mode hides them.
    const int n = m_encoderIndex;
    config->set(ConfigKeys::ENCODER_0_FUNCTION + n, ui->cb_function->currentIndex());
    config->set(ConfigKeys::ENCODER_0_ASSIGNED_AXIS + n, ui->cb_axis->currentIndex());
    config->set(ConfigKeys::ENCODER_0_POSITION_CTRL_MODE + n, ui->cb_controlMode->currentIndex());
    config->set(ConfigKeys::ENCODER_0_RESOLUTION + n, ui->dsb_resolution->value());
    config->set(ConfigKeys::ENCODER_0_PULSES_PER_REVOLUTION + n, ui->sb_ppr->value());
    config->set(ConfigKeys::ENCODER_0_GAIN_P + n, ui->dsb_gainP->value());
    config->set(ConfigKeys::ENCODER_0_GAIN_I + n, ui->dsb_gainI->value());
    config->set(ConfigKeys::ENCODER_0_GAIN_D + n, ui->dsb_gainD->value());
    config->set(ConfigKeys::ENCODER_0_FEED_MIN + n, ui->dsb_minFeed->value());
    config->set(ConfigKeys::ENCODER_0_FEED_MAX + n, ui->dsb_maxFeed->value());
    config->set(ConfigKeys::ENCODER_0_ERROR_MIN + n, ui->dsb_minError->value());
    config->set(ConfigKeys::ENCODER_0_ERROR_MAX + n, ui->dsb_maxError->value());
    config->set(ConfigKeys::ENCODER_0_JOG_RATE + n, ui->sb_jogRate->value());
    config->set(ConfigKeys::ENCODER_0_JOG_STEP + n, ui->dsb_jogStep->value());
    config->set(ConfigKeys::ENCODER_0_COUNT_DIRECTION + n, ui->cb_direction->currentIndex());
    return true;
}
