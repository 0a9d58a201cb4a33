/*
 * Shows the height-control state of the machine and lets the user override its rate, minimum feed
 * rate and height limits. The constructor sets up four slider boxes from a table, and onInitDone
 * connects the status signals and binds the boxes to the overriding values. Configuration changes
 * decide which parts are visible and how far the height boxes reach. The enable button only sends
 * a toggle byte; its checked state comes from the letters the controller reports.
 */
#include "thcpanel.h"

#include "controller/config/config.h"
#include "controller/config/configkeys.h"
#include "controller/connection/connection.h"
#include "controller/status/cncstatus.h"
#include "gui/guihelpers.h"
#include "gui/labelindicator.h"
#include "gui/sliderbox.h"
#include "overridingbinding.h"
#include "services/control/ioverriding.h"
#include "services/control/overriding.h"
#include "services/icontrolfunctions.h"
#include "settings/mainsettings.h"
#include "ui_thcpanel.h"

#include <QDebug>

#include <cmath>
#include <limits>
#include <stdexcept>

using controller::Tool;
using controller::config::Config;
using controller::config::ConfigKeys;

namespace settings_adapter {

// Each slider box needs two binders, one for its check mark and one for its value. The rate boxes
// store integers and the height boxes doubles, so the template argument must match the setting.
QList<ui_binders::UIBinder *> ThcPanel::getBinders(Ui::ThcPanel *form, MainSettings *settings)
{
    using ui_binders::Checked;
    using ui_binders::StorageFilter;
    using ui_binders::Value;
    return {
        new Checked<SliderBox *>(
            form->slbRate, new StorageFilter<bool>(&settings->thcRateOverride)),
        new Value<SliderBox *, int>(form->slbRate, new StorageFilter<int>(&settings->thcRateValue)),
        new Checked<SliderBox *>(
            form->slbMinFeedRate, new StorageFilter<bool>(&settings->thcMinFeedRateOverride)),
        new Value<SliderBox *, int>(
            form->slbMinFeedRate, new StorageFilter<int>(&settings->thcMinFeedRateValue)),
        new Checked<SliderBox *>(
            form->slbMinHeight, new StorageFilter<bool>(&settings->thcMinHeightOverride)),
        new Value<SliderBox *, double>(
            form->slbMinHeight, new StorageFilter<double>(&settings->thcMinHeightValue)),
        new Checked<SliderBox *>(
            form->slbMaxHeight, new StorageFilter<bool>(&settings->thcMaxHeightOverride)),
        new Value<SliderBox *, double>(
            form->slbMaxHeight, new StorageFilter<double>(&settings->thcMaxHeightValue)),
    };
}

} // namespace settings_adapter

namespace {

// The real-time byte that switches height correction on or off.
constexpr char thcToggleByte = char(0xFC);

// One row of the constructor's table. The texts are marked for translation there and translated
// when applied; a null suffix stands for a percent sign.
struct BoxSetup
{
    SliderBox *box;
    const char *title;
    const char *suffix;
    int minimum;
    int maximum;
    int current;
    const char *toolTip;
};

// The key's integer, or none when the configuration lacks it.
std::optional<int> readInt(const Config &config, int key)
{
    // Checking first keeps a missing key apart from a stored 0, which applyVisibility treats
    // differently.
    if (!config.contains(key))
        return std::nullopt;
    return config.value<int>(key);
}

} // namespace

ThcPanel::ThcPanel(QWidget *parent)
    : QWidget(parent)
    , settings_adapter::ThcPanel([this] { return m_ui.get(); })
    , m_ui(std::make_unique<Ui::ThcPanel>())
{
    m_ui->setupUi(this);
    const char *percent = nullptr;
    const BoxSetup boxes[] = {
        { m_ui->slbRate, QT_TR_NOOP("THC rate:"), percent, 1, 200, 50,
            QT_TR_NOOP("Height control speed in percent of system feedrate F") },
        { m_ui->slbMinFeedRate, QT_TR_NOOP("Min feedrate:"), percent, 0, 200, 0,
            QT_TR_NOOP("Min work feedrate in percent of system F to turn THC off") },
        { m_ui->slbMinHeight, QT_TR_NOOP("Min height:"), QT_TR_NOOP("mm"), -300, 300, 0,
            QT_TR_NOOP("Min work coordinate to turn THC off") },
        { m_ui->slbMaxHeight, QT_TR_NOOP("Max height:"), QT_TR_NOOP("mm"), -300, 300, 0,
            QT_TR_NOOP("Max work coordinate to turn THC off") },
    };
    for (const BoxSetup &setup : boxes) {
        setup.box->setRatio(1);
        // The range goes in before the value, so that a start value such as 50 is set against 1 to
        // 200 and not against the box's earlier range.
        setup.box->setMinimum(setup.minimum);
        setup.box->setMaximum(setup.maximum);
        setup.box->setCurrentValue(setup.current);
        setup.box->setTitle(tr(setup.title));
        setup.box->setSuffix(setup.suffix ? tr(setup.suffix) : QStringLiteral("%"));
        setup.box->setTitleToolTip(tr(setup.toolTip));
        setup.box->disableWheel();
        // Connected after the start values are in place; all four boxes share one slot, which
        // looks at all of them.
        connect(setup.box, &SliderBox::toggled, this, &ThcPanel::onOverridingToggled);
    }
    if (Config *config = MainProviderInheritable::config()) {
        // The signal carries the changed part of the configuration, so the height range is
        // recomputed only when the Z travel is in it.
        connect(config, &Config::changed, this, [this](const Config::SPtr &difference) {
            if (difference && difference->contains(ConfigKeys::MAX_TRAVEL_VALUE_Z))
                applyHeightRange();
        });
    }
}

ThcPanel::~ThcPanel() = default;

// The panel starts hidden and appears when a change of the tool or plasma mode leads
// applyVisibility to show it.
void ThcPanel::onInitDone()
{
    hide();
    m_ui->lbl_u->setColor(Qt::blue, LabelIndicator::ActiveColor);
    m_ui->lbl_d->setColor(Qt::blue, LabelIndicator::ActiveColor);
    m_ui->lbl_f->setColor(Qt::red, LabelIndicator::ActiveColor);
    if (Config *config = MainProviderInheritable::config()) {
        connect(config, &Config::changed, this, [this](const Config::SPtr &difference) {
            if (difference
                && (difference->contains(ConfigKeys::TOOL_MODE)
                    || difference->contains(ConfigKeys::PLASMA_MODE)))
                applyVisibility();
        });
    }
    if (controller::CncStatus *status = cncStatus()) {
        // The handlers use the captured status without a check, because it is also the sender and
        // so exists whenever they run.
        connect(status, &controller::CncStatus::thcAbsRateChanged, this,
            [this, status] { m_ui->sbSpeed->setValue(status->thcAbsRate()); });
        connect(status, &controller::CncStatus::thcArcVoltageChanged, this,
            [this, status] { m_ui->dsb_voltage->setValue(status->thcArcVoltage()); });
        connect(status, &controller::CncStatus::thcSignalsChanged, this, &ThcPanel::setSignals);
    }
    IControlFunctions *functions = controlFunctions();
    // Without control functions or overriding the boxes stay unbound, while the indicators
    // connected above still work.
    IOverriding *overriding = functions ? functions->overriding() : nullptr;
    if (!overriding)
        return;
    bindOverridingValue(m_ui->slbRate, overriding->thcRate(), FirstCopy::AfterBoxSignals);
    bindOverridingValue(
        m_ui->slbMinFeedRate, overriding->thcMinFeedRate(), FirstCopy::AfterBoxSignals);
    bindOverridingValue(m_ui->slbMinHeight, overriding->thcMinHeight(), FirstCopy::AfterBoxSignals);
    bindOverridingValue(m_ui->slbMaxHeight, overriding->thcMaxHeight(), FirstCopy::AfterBoxSignals);
}

void ThcPanel::onOverridingToggled(bool)
{
    // The signal's own value is not enough: switching one box off must keep the mark while another
    // is still checked.
    const bool on = m_ui->slbRate->isChecked() || m_ui->slbMinFeedRate->isChecked()
        || m_ui->slbMinHeight->isChecked() || m_ui->slbMaxHeight->isChecked();
    // A style sheet does not re-evaluate a rule on a dynamic property by itself, hence the
    // repolish.
    m_ui->gb_thc->setProperty("overrided", on);
    repolishWidget(m_ui->gb_thc);
}

// Letters "UE" light the U lamp, leave D and F dark and check the enable button. Without a status
// the string is empty, which turns everything off.
void ThcPanel::setSignals()
{
    const controller::CncStatus *status = cncStatus();
    const QString letters = status ? status->thcSignals() : QString();
    const auto show = [&letters](LabelIndicator *lamp, QChar letter) {
        lamp->updateState(0, QString(), letters.contains(letter, Qt::CaseSensitive));
    };
    show(m_ui->lbl_u, QLatin1Char('U'));
    show(m_ui->lbl_d, QLatin1Char('D'));
    show(m_ui->lbl_f, QLatin1Char('F'));
    m_ui->btn_enable->setChecked(letters.contains(QLatin1Char('E'), Qt::CaseSensitive));
}

void ThcPanel::on_btn_enable_clicked(bool)
{
    // The controller switches; until it reports so, the button keeps
    // showing the last report rather than the click.
    if (controller::connection::Connection *link = connection())
        link->writeRealtime(thcToggleByte);
    // The click has already flipped a checkable button; this puts it back to the last reported
    // state.
    setSignals();
}

// A missing mode key hides the whole panel. Otherwise plasmaThcEnabled decides on the panel and
// the mode on its parts.
void ThcPanel::applyVisibility()
{
    const Config *config = MainProviderInheritable::config();
    // Without the plasma mode there is nothing to control.
    const std::optional<int> mode = readInt(*config, ConfigKeys::PLASMA_MODE);
    if (!mode || !config->contains(ConfigKeys::TOOL_MODE)) {
        hide();
        return;
    }
    const int m = *mode;
    setVisible(config->plasmaThcEnabled());
    // Mode 1 shows voltage, sliders and the off signal; mode 2 shows sliders, the up and down
    // signals and the off signal; mode 0 shows none of the four. Any other mode leaves just the
    // off signal.
    m_ui->w_voltage->setVisible(m == 1);
    m_ui->w_sliders->setVisible(m == 1 || m == 2);
    m_ui->w_upDownSignals->setVisible(m == 2);
    m_ui->w_thcOffSignal->setVisible(m != 0);
}

// Replaces the constructor's range of ±300 with the Z travel in both directions, and keeps the
// present range when the key is missing.
void ThcPanel::applyHeightRange()
{
    const Config *config = MainProviderInheritable::config();
    if (!config->contains(ConfigKeys::MAX_TRAVEL_VALUE_Z))
        return;
    // Whole units are cut toward zero and the sign is dropped below: a travel of -85.7 becomes -85
    // and gives the range -85 to 85. A value that is not finite gives 0 to 0.
    const double travel = std::trunc(config->value<double>(ConfigKeys::MAX_TRAVEL_VALUE_Z));
    // A travel beyond what a spin box holds is cut to its largest.
    const int z = std::isfinite(travel)
        ? int(qBound(0.0, std::abs(travel), double(std::numeric_limits<int>::max())))
        : 0;
    for (SliderBox *box : { m_ui->slbMinHeight, m_ui->slbMaxHeight }) {
        box->setMinimum(-z);
        box->setMaximum(z);
    }
}
