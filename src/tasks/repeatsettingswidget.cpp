/*
 * Shows the repeat settings and keeps their values in the form's inputs alone: each getter reads
 * an input and each setter writes one, so a value set from code is held to the input's range just
 * like a typed one. The mode decides which groups of inputs are visible and how repeatCount gets
 * its result. The configuration feeds the ranges, once in full when the form is built and then
 * from each change that carries a travel key. The controller's status is read only when one of the
 * two origin buttons is clicked.
 */
#include "tasks/repeatsettingswidget.h"

#include "controller/config/config.h"
#include "controller/config/configkeys.h"
#include "controller/controller.h"
#include "controller/status/cncstatus.h"
#include "services/mainproviderinheritable.h"
#include "ui_repeatsettingswidget.h"

#include <cmath>
#include <optional>

using controller::config::Config;
using Keys = controller::config::ConfigKeys;

namespace {

// The values are the item positions of cb_repeadMode, since repeatMode returns its current index.
// Reordering the items in the form would change what each mode means here.
enum Mode { Off = 0, Cyclic = 1, Grid = 2 };

// The travel of an axis as the configuration holds it; none without the key.
// A text that is no finite number gives 0, which closes the inputs.
std::optional<double> travel(const Config &config, int key)
{
    if (!config.contains(key))
        return std::nullopt;
    const double value = config.value<double>(key);
    return std::isfinite(value) ? value : 0.0;
}

// The origin may lie on either side of zero but the cell size only gets an upper bound: a travel
// of 300 gives a maximum of 300 and origins from -300 to 300. A value already outside the new
// range is pulled to its edge by the spin box.
void limit(QDoubleSpinBox *cellSize, QDoubleSpinBox *origin, double travel)
{
    cellSize->setMaximum(travel);
    origin->setRange(-travel, travel);
}

// Null without a controller, so that the default constructor also works where no application
// controller is set up.
controller::config::Config *applicationConfig()
{
    return MainProviderInheritable::controller() ? MainProviderInheritable::config() : nullptr;
}

controller::CncStatus *applicationStatus()
{
    return MainProviderInheritable::controller() ? MainProviderInheritable::cncStatus() : nullptr;
}

} // namespace

RepeatSettingsWidget::RepeatSettingsWidget(QWidget *parent)
    : RepeatSettingsWidget(applicationConfig(), applicationStatus(), parent)
{ }

RepeatSettingsWidget::RepeatSettingsWidget(
    controller::config::Config *config, controller::CncStatus *status, QWidget *parent)
    : QWidget(parent)
    , m_ui(std::make_unique<Ui::RepeatSettingsWidget>())
    , m_status(status)
{
    m_ui->setupUi(this);
    // Needed once by hand: the combo box signals only a change of index, and the first mode shown
    // is no change.
    updateVisibility();
    if (!config)
        return;
    applyConfig(*config);
    // The slot receives a bare pointer, good only for the length of the call, while the signal's
    // own pointer holds the object. With this as the context the connection ends together with the
    // form.
    connect(config, &Config::changed, this,
        [this](const Config::SPtr &diff) { onMainConfigChanged(diff.data()); });
}

RepeatSettingsWidget::~RepeatSettingsWidget() = default;

int RepeatSettingsWidget::repeatMode() const { return m_ui->cb_repeadMode->currentIndex(); }

void RepeatSettingsWidget::setRepeatMode(int mode) { m_ui->cb_repeadMode->setCurrentIndex(mode); }

int RepeatSettingsWidget::repeatCount() const
{
    switch (repeatMode()) {
    case Cyclic:
        return m_ui->sb_repeatCount->value();
    // A grid of 3 by 4 makes 12 passes, whatever sb_repeatCount holds.
    case Grid:
        return gridSizeX() * gridSizeY();
    default:
        return 1;
    }
}

// Reaches only the cyclic count. In the other modes repeatCount keeps returning its own result, so
// the number set here does not come back from it.
void RepeatSettingsWidget::setRepeatCount(int count) { m_ui->sb_repeatCount->setValue(count); }

bool RepeatSettingsWidget::pauseAfterIteration() const { return m_ui->chb_pause->isChecked(); }

void RepeatSettingsWidget::setPauseAfterIteration(bool pause)
{
    m_ui->chb_pause->setChecked(pause);
}

int RepeatSettingsWidget::gridSizeX() const { return m_ui->sb_gridSizeX->value(); }

void RepeatSettingsWidget::setGridSizeX(int columns) { m_ui->sb_gridSizeX->setValue(columns); }

int RepeatSettingsWidget::gridSizeY() const { return m_ui->sb_gridSizeY->value(); }

void RepeatSettingsWidget::setGridSizeY(int rows) { m_ui->sb_gridSizeY->setValue(rows); }

double RepeatSettingsWidget::cellSizeX() const { return m_ui->dsb_cellSizeX->value(); }

void RepeatSettingsWidget::setCellSizeX(double size) { m_ui->dsb_cellSizeX->setValue(size); }

double RepeatSettingsWidget::cellSizeY() const { return m_ui->dsb_cellSizeY->value(); }

void RepeatSettingsWidget::setCellSizeY(double size) { m_ui->dsb_cellSizeY->setValue(size); }

double RepeatSettingsWidget::gridOriginX() const { return m_ui->dsb_originX->value(); }

void RepeatSettingsWidget::setGridOriginX(double x) { m_ui->dsb_originX->setValue(x); }

double RepeatSettingsWidget::gridOriginY() const { return m_ui->dsb_originY->value(); }

void RepeatSettingsWidget::setGridOriginY(double y) { m_ui->dsb_originY->setValue(y); }

int RepeatSettingsWidget::strategy() const { return m_ui->cb_strategy->currentIndex(); }

void RepeatSettingsWidget::setStrategy(int strategy)
{
    m_ui->cb_strategy->setCurrentIndex(strategy);
}

void RepeatSettingsWidget::setRepeatScope(int scope)
{
    if (scope == 0)
        m_ui->lbl_repeatMode->setText(tr("Repeat task list mode"));
    else if (scope == 1)
        m_ui->lbl_repeatMode->setText(tr("Repeat task mode"));
}

// The shared settings show for both repeating modes, the other two groups for one mode each. The
// hidden groups change the form's size hint, so the surrounding layout is told to ask for it
// again.
void RepeatSettingsWidget::updateVisibility()
{
    const int mode = repeatMode();
    m_ui->w_settings->setVisible(mode != Off);
    m_ui->w_cyclic->setVisible(mode == Cyclic);
    m_ui->w_byGrid->setVisible(mode == Grid);
    updateGeometry();
}

// Connected by its name in setupUi, so the spelling must stay equal to that of the combo box in
// the form.
void RepeatSettingsWidget::on_cb_repeadMode_currentIndexChanged(int) { updateVisibility(); }

void RepeatSettingsWidget::applyConfig(const Config &config)
{
    if (const auto x = travel(config, Keys::MAX_TRAVEL_VALUE_X))
        limit(m_ui->dsb_cellSizeX, m_ui->dsb_originX, *x);
    if (const auto y = travel(config, Keys::MAX_TRAVEL_VALUE_Y))
        limit(m_ui->dsb_cellSizeY, m_ui->dsb_originY, *y);
}

// Only the keys found in the change are applied, so a change of X travel leaves the Y limits
// alone. A new travel of 300.7 limits to 300 here, while applyConfig would keep the fraction.
void RepeatSettingsWidget::onMainConfigChanged(Config *diff)
{
    if (!diff)
        return;
    // A later change limits to whole millimetres.
    if (const auto x = travel(*diff, Keys::MAX_TRAVEL_VALUE_X))
        limit(m_ui->dsb_cellSizeX, m_ui->dsb_originX, std::trunc(*x));
    if (const auto y = travel(*diff, Keys::MAX_TRAVEL_VALUE_Y))
        limit(m_ui->dsb_cellSizeY, m_ui->dsb_originY, std::trunc(*y));
}

// Takes the machine position, not the work position, as the origin. The origin's range still
// applies: with a travel of 300 a position of -310 is entered as -300.
void RepeatSettingsWidget::on_btn_current_clicked()
{
    if (!m_status)
        return;
    setGridOriginX(double(m_status->machinePos()[0]));
    setGridOriginY(double(m_status->machinePos()[1]));
}

void RepeatSettingsWidget::on_btn_workZero_clicked()
{
    if (!m_status)
        return;
    setGridOriginX(double(m_status->workOffset()[0]));
    setGridOriginY(double(m_status->workOffset()[1]));
}
