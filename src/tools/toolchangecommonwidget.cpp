/*
 * Bounds, fills and reads back the input boxes that all kinds of tool change share. The
 * constructor sets the ranges from the controller configuration, load() then copies a record into
 * the boxes, and save() copies them back into a record the caller owns. Ranges have to come before
 * values, because a Qt spin box silently clamps setValue() to its range. Nothing here writes to
 * storage; that is left to the owner of the record.
 */
#include "tools/toolchangecommonwidget.h"

#include "controller/config/config.h"
#include "controller/config/configkeys.h"
#include "gui/wheelblocker.h"
#include "services/mainproviderinheritable.h"
#include "settings/database/toolchangesettings.h"
#include "ui_toolchangecommonwidget.h"

#include <QDebug>
#include <QStringList>

#include <climits>
#include <optional>
#include <stdexcept>

using controller::config::ConfigKeys;

namespace {

// A maximum rate as a whole number of mm/min, cut toward zero.
int wholeRate(double rate)
{
    // Checked before the cast, since converting a double beyond the range of int is undefined
    // behaviour in C++.
    if (rate >= double(INT_MAX))
        return INT_MAX;
    // Rates below 1, negative ones included, become 1, so the callers' setRange(1, ...) never gets
    // a maximum under its minimum. For example, 0.4 gives 1 and 1500.9 gives 1500.
    return rate < 1.0 ? 1 : int(rate);
}

} // namespace

ToolChangeCommonWidget::ToolChangeCommonWidget(QWidget *parent)
    : QWidget(parent)
    , m_ui(std::make_unique<Ui::ToolChangeCommonWidget>())
{
    // The boxes exist only after setupUi(), so both calls below depend on it.
    m_ui->setupUi(this);
    applyLimits();
    blockWheelOnInputs(this);
}

ToolChangeCommonWidget::~ToolChangeCommonWidget() = default;

void ToolChangeCommonWidget::applyLimits()
{
    const controller::config::Config *config = MainProviderInheritable::config();
    // All four are read before any range changes. A missing one leaves its
    // boxes at the form's ranges, which hold any stored value: the tools
    // dialog must open before the configuration was read.
    const int keys[] = { ConfigKeys::AXIS_MAX_RATE_X, ConfigKeys::AXIS_MAX_RATE_Y,
        ConfigKeys::AXIS_MAX_RATE_Z, ConfigKeys::MAX_TRAVEL_VALUE_Z };
    // An empty entry means the key could not be read. That keeps it distinct from a limit of 0,
    // which is still applied.
    std::optional<double> limits[4];
    QStringList missing;
    for (int i = 0; i < 4; ++i) {
        // The try sits inside the loop so that one unreadable key does not stop the others from
        // being read. Without a configuration each pass throws, and the single warning below lists
        // all four keys.
        try {
            if (!config)
                throw std::runtime_error("no controller configuration");
            limits[i] = config->value<double>(keys[i]);
        } catch (const std::exception &error) {
            missing << QStringLiteral("$%1 (%2)").arg(keys[i]).arg(QString::fromUtf8(error.what()));
        }
    }
    if (!missing.isEmpty())
        qWarning() << "Tool change settings: no limit from" << missing.join(QStringLiteral(", "));

    if (limits[0])
        m_ui->fastRateXySpinBox->setRange(1, wholeRate(*limits[0]));
    if (limits[1])
        m_ui->slowRateXySpinBox->setRange(1, wholeRate(*limits[1]));
    if (limits[2]) {
        for (QSpinBox *box : { m_ui->probeFastRateSpinBox, m_ui->probeSlowRateSpinBox,
                 m_ui->fastRateZSpinBox, m_ui->slowRateZSpinBox })
            box->setRange(1, wholeRate(*limits[2]));
    }
    // The travel is a length, so it bounds both directions: a travel of 80 allows -80 to 80.
    if (limits[3])
        m_ui->safeZPosDoubleSpinBox->setRange(-*limits[3], *limits[3]);
}

// A stored value outside a box's range shows as the nearest limit, and a later save() returns that
// limit: with a maximum rate of 3000, a stored 5000 becomes 3000. The manual fields are loaded for
// every type, so they are already filled when the user switches to manual.
void ToolChangeCommonWidget::load(const ToolChangeParams &params)
{
    setManualVisible(params.tcType() == 2);
    m_ui->probeXMposDoubleSpinBox->setValue(params.probeXMpos());
    m_ui->probeYMposDoubleSpinBox->setValue(params.probeYMpos());
    m_ui->probeZMposDoubleSpinBox->setValue(params.probeZMpos());
    m_ui->probeFastRateSpinBox->setValue(params.probeFastRate());
    m_ui->probeSlowRateSpinBox->setValue(params.probeSlowRate());
    m_ui->safeZPosDoubleSpinBox->setValue(params.safeZPos());
    m_ui->fastRateXySpinBox->setValue(params.fastRateXy());
    m_ui->slowRateXySpinBox->setValue(params.slowRateXy());
    m_ui->fastRateZSpinBox->setValue(params.fastRateZ());
    m_ui->slowRateZSpinBox->setValue(params.slowRateZ());
    m_ui->spindleStopTimeoutSpinBox->setValue(params.spindleStopTimeout());
    m_ui->machinePosXDoubleSpinBox->setValue(params.manualtcXMpos());
    m_ui->machinePosYDoubleSpinBox->setValue(params.manualtcYMpos());
    m_ui->machinePosZDoubleSpinBox->setValue(params.manualtcZMpos());
    m_ui->chb_tlo->setChecked(params.manualtcTloFromToolDb());
}

// Hidden boxes are read too. A manual change position therefore survives an apply made while
// another type is chosen.
void ToolChangeCommonWidget::save(ToolChangeParams &params) const
{
    params.setProbeXMpos(m_ui->probeXMposDoubleSpinBox->value());
    params.setProbeYMpos(m_ui->probeYMposDoubleSpinBox->value());
    params.setProbeZMpos(m_ui->probeZMposDoubleSpinBox->value());
    params.setProbeFastRate(m_ui->probeFastRateSpinBox->value());
    params.setProbeSlowRate(m_ui->probeSlowRateSpinBox->value());
    params.setSafeZPos(m_ui->safeZPosDoubleSpinBox->value());
    params.setFastRateXy(m_ui->fastRateXySpinBox->value());
    params.setSlowRateXy(m_ui->slowRateXySpinBox->value());
    params.setFastRateZ(m_ui->fastRateZSpinBox->value());
    params.setSlowRateZ(m_ui->slowRateZSpinBox->value());
    params.setSpindleStopTimeout(m_ui->spindleStopTimeoutSpinBox->value());
    params.setManualtcXMpos(m_ui->machinePosXDoubleSpinBox->value());
    params.setManualtcYMpos(m_ui->machinePosYDoubleSpinBox->value());
    params.setManualtcZMpos(m_ui->machinePosZDoubleSpinBox->value());
    params.setManualtcTloFromToolDb(m_ui->chb_tlo->isChecked());
}

// Only visibility changes here, the values stay. load() calls it for the stored type, and
// ToolChangeWidget calls it again whenever another type is chosen.
void ToolChangeCommonWidget::setManualVisible(bool visible)
{
    m_ui->machinePodsWidget->setVisible(visible);
    m_ui->w_tlo->setVisible(visible);
}
