/*
 * Edits a few controller settings, five of which are flags packed into one integer. Loading
 * touches only the widgets whose key is present. Storing reads the packed integer from the target
 * configuration, replaces this page's flags in it and leaves the other bits as they were.
 */
#include "ui/cncproperties/cncmiscproperties.h"

#include "controller/config/config.h"
#include "controller/config/configkeys.h"
#include "ui/cncproperties/pagesettings.h"
#include "ui_cncmiscproperties.h"

#include <cmath>

namespace {

using controller::config::ConfigKeys;

// The bits of MISC_SETTINGS this page edits.
enum MiscBit {
    G43OnStartup = 1 << 0,
    InvertArcDirection = 1 << 1,
    G4Milliseconds = 1 << 2,
    G82Milliseconds = 1 << 3,
    ReverseSpindleRotation = 1 << 4,
};
// The sum is 31, the five lowest bits. A flag added to the enum must be added here too, or store
// could set its bit but never clear it.
constexpr int pageBits
    = G43OnStartup | InvertArcDirection | G4Milliseconds | G82Milliseconds | ReverseSpindleRotation;

} // namespace

CncMiscProperties::CncMiscProperties(QWidget *parent)
    : CncPropPage(parent)
    , ui(new Ui::CncMiscProperties)
{
    ui->setupUi(this);
}

CncMiscProperties::~CncMiscProperties() = default;

void CncMiscProperties::load(const controller::config::Config *config)
{
    if (config->contains(ConfigKeys::TOOL_COMP_MODE))
        ui->cutterRadiusCbx->setCurrentIndex(intSetting(config, ConfigKeys::TOOL_COMP_MODE));
    if (config->contains(ConfigKeys::MISC_SETTINGS)) {
        // The flags arrive together, so all five widgets are set at once: 20 is 16 + 4, which
        // selects milliseconds for G4, ticks the spindle reversal and clears the other three.
        const int bits = intSetting(config, ConfigKeys::MISC_SETTINGS);
        ui->turnOnG43Chk->setChecked(bits & G43OnStartup);
        ui->g4DelayCbx->setCurrentIndex((bits & G4Milliseconds) ? 1 : 0);
        ui->g82DelayCbx->setCurrentIndex((bits & G82Milliseconds) ? 1 : 0);
        ui->chkInvertDir->setChecked(bits & InvertArcDirection);
        ui->chkReverseSpindleRotation->setChecked(bits & ReverseSpindleRotation);
    }
    if (config->contains(ConfigKeys::PWM_FREQUENCY)) {
        double hertz = std::trunc(doubleSetting(config, ConfigKeys::PWM_FREQUENCY));
        // Bounded before it becomes an int: "1e20" or "nan" has no int.
        if (std::isnan(hertz))
            hertz = 0;
        // NaN has become 0 by now, because comparisons with it are false and would make the bounds
        // unreliable. Infinity ends at the box's maximum, and a fraction is already cut off:
        // 1500.9 shows as 1500.
        hertz
            = qBound(double(ui->sboxPwmFreq->minimum()), hertz, double(ui->sboxPwmFreq->maximum()));
        ui->sboxPwmFreq->setValue(int(hertz));
    }
    if (config->contains(ConfigKeys::SPINDLE_AND_LASER_CONTROL))
        ui->cbxSpindleAndLaserControl->setCurrentIndex(
            intSetting(config, ConfigKeys::SPINDLE_AND_LASER_CONTROL));
}

void CncMiscProperties::store(controller::config::Config *config)
{
    config->set(ConfigKeys::TOOL_COMP_MODE, ui->cutterRadiusCbx->currentIndex());
    // With 97 stored, 97 & ~31 leaves 96; if only the G4 milliseconds are chosen, 96 | 4 writes
    // 100.
    int bits = config->value<int>(ConfigKeys::MISC_SETTINGS) & ~pageBits;
    if (ui->turnOnG43Chk->isChecked())
        bits |= G43OnStartup;
    if (ui->chkInvertDir->isChecked())
        bits |= InvertArcDirection;
    if (ui->g4DelayCbx->currentIndex() != 0)
        bits |= G4Milliseconds;
    if (ui->g82DelayCbx->currentIndex() != 0)
        bits |= G82Milliseconds;
    if (ui->chkReverseSpindleRotation->isChecked())
        bits |= ReverseSpindleRotation;
    config->set(ConfigKeys::MISC_SETTINGS, bits);
    config->set(ConfigKeys::PWM_FREQUENCY, double(ui->sboxPwmFreq->value()));
    config->set(
        ConfigKeys::SPINDLE_AND_LASER_CONTROL, ui->cbxSpindleAndLaserControl->currentIndex());
}
