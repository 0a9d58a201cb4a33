/*
 * Prepares the feed, rapid and spindle slider boxes, binds them to their override values and keeps
 * the panel's title, mark and spindle box up to date. The constructor sets ranges and texts;
 * onInitDone() then connects the configuration and the override service, after which values flow
 * both ways. The settings adapter base pairs the same boxes with stored settings. A change of tool
 * mode in the configuration retitles, shows or hides the spindle box.
 */
#include "overridingpanel.h"

#include "controller/config/config.h"
#include "controller/config/configkeys.h"
#include "controller/status/cncstatus.h"
#include "gui/guihelpers.h"
#include "gui/sliderbox.h"
#include "overridingbinding.h"
#include "services/control/ioverriding.h"
#include "services/control/overriding.h"
#include "services/icontrolfunctions.h"
#include "settings/mainsettings.h"
#include "ui_overridingpanel.h"

#include <QDebug>

#include <algorithm>

#include <stdexcept>

using controller::Tool;
using controller::config::Config;
using controller::config::ConfigKeys;

namespace settings_adapter {

// Each call makes a new set of binders. They are given addresses of members of the settings
// object, which must therefore stay alive while they are in use.
QList<ui_binders::UIBinder *> OverridingPanel::getBinders(
    Ui::OverridingPanel *form, MainSettings *settings)
{
    using ui_binders::Checked;
    using ui_binders::StorageFilter;
    using ui_binders::Value;
    return {
        new Checked<SliderBox *>(
            form->slbFeedOverride, new StorageFilter<bool>(&settings->feedOverride)),
        new Value<SliderBox *, int>(
            form->slbFeedOverride, new StorageFilter<int>(&settings->feedOverrideValue)),
        new Checked<SliderBox *>(
            form->slbRapidOverride, new StorageFilter<bool>(&settings->rapidOverride)),
        new Value<SliderBox *, int>(
            form->slbRapidOverride, new StorageFilter<int>(&settings->rapidOverrideValue)),
        new Checked<SliderBox *>(
            form->slbSpindleOverride, new StorageFilter<bool>(&settings->spindleOverride)),
        new Value<SliderBox *, int>(
            form->slbSpindleOverride, new StorageFilter<int>(&settings->spindleOverrideValue)),
        new Checked<GroupBox *>(form->grpOverriding, new StorageFilter<bool>(&settings->feedPanel)),
    };
}

} // namespace settings_adapter

namespace {

// One line of the constructor's table. The title is the source text, marked for translation there
// and translated only when it is set; the limits are in percent.
struct OverrideBoxSetup
{
    SliderBox *box;
    const char *title;
    int ratio;
    int minimum;
    int maximum;
};

} // namespace

// Base classes are built before m_ui, so the adapter gets a function that fetches the form when
// asked, not a pointer that does not exist yet.
OverridingPanel::OverridingPanel(QWidget *parent)
    : QWidget(parent)
    , settings_adapter::OverridingPanel([this] { return m_ui.get(); })
    , m_ui(std::make_unique<Ui::OverridingPanel>())
{
    m_ui->setupUi(this);
    // The rapid override has three levels only: with ratio 50 its slider stops
    // at 25 (0 raised to the minimum), 50 and 100.
    const OverrideBoxSetup boxes[] = {
        { m_ui->slbFeedOverride, QT_TR_NOOP("Feed rate:"), 1, 10, 200 },
        { m_ui->slbRapidOverride, QT_TR_NOOP("Rapid speed:"), 50, 25, 100 },
        { m_ui->slbSpindleOverride, QT_TR_NOOP("Spindle speed:"), 1, 50, 200 },
    };
    for (const OverrideBoxSetup &setup : boxes) {
        // The ratio first: the range is divided by it.
        setup.box->setRatio(setup.ratio);
        setup.box->setMinimum(setup.minimum);
        setup.box->setMaximum(setup.maximum);
        // Stands for an unaltered speed until the binding copies the controller's own value.
        setup.box->setCurrentValue(100);
        setup.box->setTitle(tr(setup.title));
        setup.box->setSuffix(QStringLiteral("%"));
        // Connected before onInitDone() binds the boxes, so check states copied from the override
        // values also update the mark.
        connect(setup.box, &SliderBox::toggled, this, &OverridingPanel::updateOverrideMark);
    }
    for (const OverrideBoxSetup &setup : boxes)
        setup.box->disableWheel();
    // Shown by its settings, once they are applied.
    hide();
}

OverridingPanel::~OverridingPanel() = default;

void OverridingPanel::onInitDone()
{
    // Connected ahead of the checks below, so the spindle box follows the tool mode even when
    // there is no override service.
    if (Config *config = MainProviderInheritable::config()) {
        connect(config, &Config::changed, this, [this](const Config::SPtr &difference) {
            if (difference && difference->contains(ConfigKeys::TOOL_MODE))
                applyToolMode();
        });
    }
    IControlFunctions *functions = controlFunctions();
    IOverriding *overriding = functions ? functions->overriding() : nullptr;
    if (!overriding)
        return;
    bindOverridingValue(m_ui->slbFeedOverride, overriding->feed(), FirstCopy::BeforeBoxSignals);
    bindOverridingValue(m_ui->slbRapidOverride, overriding->rapid(), FirstCopy::BeforeBoxSignals);
    bindOverridingValue(
        m_ui->slbSpindleOverride, overriding->spindle(), FirstCopy::BeforeBoxSignals);
}

// Without a status the boxes stay enabled. Only the content is switched, not the group box around
// it, so the panel can still be collapsed.
void OverridingPanel::updateControls()
{
    const controller::CncStatus *status = cncStatus();
    m_ui->widgetOverriding->setEnabled(!(status && status->isMobileAppMode()));
}

// Without settings the visibility stays as it was, which is hidden after construction.
void OverridingPanel::applySettings()
{
    if (MainSettings *settings = mainSettings())
        setVisible(settings->panelOverridingVisible.value());
}

// The title is composed at the moment of toggling. With feed on at 120, rapid off and spindle on
// at 80, collapsing gives "Overriding (120/-/80)"; with all three off, or when expanded, it is the
// plain title.
void OverridingPanel::on_grpOverriding_toggled(bool checked)
{
    QString title = tr("Overriding");
    const SliderBox *boxes[]
        = { m_ui->slbFeedOverride, m_ui->slbRapidOverride, m_ui->slbSpindleOverride };
    const bool anyChecked = std::any_of(
        std::begin(boxes), std::end(boxes), [](const SliderBox *box) { return box->isChecked(); });
    if (!checked && anyChecked) {
        const auto shown = [](const SliderBox *box) {
            return box->isChecked() ? QString::number(box->value()) : QStringLiteral("-");
        };
        title
            += QStringLiteral(" (%1/%2/%3)").arg(shown(boxes[0]), shown(boxes[1]), shown(boxes[2]));
    }
    m_ui->grpOverriding->setTitle(title);
    repolishWidget(m_ui->grpOverriding);
    m_ui->widgetOverriding->setVisible(checked);
}

// The mark is a dynamic property for the style sheet to select on. Qt does not re-evaluate such
// selectors when a property changes, hence the repolish.
void OverridingPanel::updateOverrideMark()
{
    const bool on = m_ui->slbFeedOverride->isChecked() || m_ui->slbRapidOverride->isChecked()
        || m_ui->slbSpindleOverride->isChecked();
    m_ui->grpOverriding->setProperty("overrided", on);
    repolishWidget(m_ui->grpOverriding);
}

// Called from the configuration's own signal, so the configuration exists here. If the mode cannot
// be read, the box keeps its last title and visibility.
void OverridingPanel::applyToolMode()
{
    const Config *config = MainProviderInheritable::config();
    Tool::ToolType mode = Tool::None;
    try {
        mode = config->toolMode();
    } catch (const std::exception &error) {
        // The change carried the key, so this would be a torn configuration.
        qWarning() << "[overriding]"
                   << "No tool mode:" << error.what();
        return;
    }
    SliderBox *box = m_ui->slbSpindleOverride;
    // Only milling and laser show the box. Hiding it leaves its check state alone, so a hidden box
    // that is on still counts in the title and the mark.
    switch (mode) {
    case Tool::Milling:
        box->setTitle(tr("Spindle speed:"));
        box->setVisible(true);
        break;
    case Tool::Laser:
        box->setTitle(tr("Laser power:"));
        box->setVisible(true);
        break;
    case Tool::Lathe:
        box->setTitle(tr("Spindle speed:"));
        box->setVisible(false);
        break;
    case Tool::TangentialBlade:
    case Tool::Plasma:
        box->setTitle(QString());
        box->setVisible(false);
        break;
    default:
        box->setTitle(QStringLiteral("not set"));
        box->setVisible(false);
        break;
    }
}
