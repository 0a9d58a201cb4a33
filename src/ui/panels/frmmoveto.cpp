/*
 * Collects a target position and composes a rapid move from it as one G-code line, without sending
 * it. Each show resets the form, ticking a checkbox opens its axis for input, and command() joins
 * the parts of the ticked axes. Whether GO can be pressed is worked out again after each tick and
 * each machine status change.
 */
#include "ui/panels/frmmoveto.h"

#include "controller/cncdataprovider.h"
#include "controller/cncinfo.h"
#include "controller/config/config.h"
#include "controller/config/configkeys.h"
#include "controller/status/cncstatus.h"
#include "machine/significantdigits.h"
#include "ui_frmmoveto.h"

#include <QPushButton>

#include <cmath>

namespace {

QString axisPart(const QCheckBox *enabled, const QDoubleSpinBox *value, QChar letter)
{
    // An axis left unticked adds nothing, so the machine does not move it; a ticked one at 0 still
    // gives "X0".
    return enabled->isChecked() ? letter + formatSignificant(value->value()) : QString();
}

} // namespace

frmMoveTo::frmMoveTo(controller::CncDataProxyProvider *provider, QWidget *parent)
    : QDialog(parent)
    , m_ui(std::make_unique<Ui::frmMoveTo>())
    , m_provider(provider)
{
    m_ui->setupUi(this);
    m_ui->buttonBox->button(QDialogButtonBox::Ok)->setText(tr("GO"));
    // No first update is needed here, as showEvent() leads to updateGoButton() through reset().
    if (controller::CncStatus *status = m_provider->status.object())
        connect(status, &controller::CncStatus::statusChanged, this, &frmMoveTo::updateGoButton);
}

frmMoveTo::~frmMoveTo() = default;

bool frmMoveTo::hasExtraAxes() const
{
    const controller::CncInfo *info = m_provider->info.object();
    return info && info->hasExtraAxes();
}

void frmMoveTo::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    reset();
}

void frmMoveTo::reset()
{
    using controller::config::ConfigKeys;
    m_ui->radButtonCoordinatesWork->setChecked(true);
    const controller::config::Config *config = m_provider->config.object();
    const std::pair<QDoubleSpinBox *, int> linear[] = {
        { m_ui->doubleSpinBoxValueX, ConfigKeys::MAX_TRAVEL_VALUE_X },
        { m_ui->doubleSpinBoxValueY, ConfigKeys::MAX_TRAVEL_VALUE_Y },
        { m_ui->doubleSpinBoxValueZ, ConfigKeys::MAX_TRAVEL_VALUE_Z },
    };
    // The A axis is left out and handled below: it takes no travel limit and keeps the form's
    // range.
    for (const auto &[box, key] : linear) {
        // Zero lies inside every range set below, so the new limits never have to shift the value.
        box->setValue(0);
        // A configuration without the key, or with no usable travel in it,
        // keeps the form's range rather than allowing no move at all.
        if (config && config->contains(key)) {
            const double travel = config->value<double>(key);
            if (std::isfinite(travel) && travel > 0) {
                // The range is symmetric: a travel of 300 allows -300 to 300.
                box->setMaximum(travel);
                box->setMinimum(-travel);
            }
        }
        box->setEnabled(false);
    }
    m_ui->doubleSpinBoxValueA->setValue(0);
    m_ui->doubleSpinBoxValueA->setEnabled(false);
    for (QCheckBox *box : { m_ui->checkBoxEnabledX, m_ui->checkBoxEnabledY, m_ui->checkBoxEnabledZ,
             m_ui->checkBoxEnabledA })
        box->setChecked(false);
    m_ui->widgetA->setVisible(hasExtraAxes());
    // Called outright, because unticking a box that is already clear emits no toggled signal and
    // would leave GO as it was.
    updateGoButton();
}

void frmMoveTo::updateGoButton()
{
    const controller::CncStatus *status = m_provider->status.object();
    // The A box counts only when the machine has extra axes, the same rule as in command(), so a
    // hidden tick cannot enable GO for a line with no axis.
    const bool chosen = m_ui->checkBoxEnabledX->isChecked() || m_ui->checkBoxEnabledY->isChecked()
        || m_ui->checkBoxEnabledZ->isChecked()
        || (hasExtraAxes() && m_ui->checkBoxEnabledA->isChecked());
    m_ui->buttonBox->button(QDialogButtonBox::Ok)->setEnabled(status && status->isIdle() && chosen);
}

QString frmMoveTo::command() const
{
    // The values are millimetres whatever units a program left in force.
    const QString prefix = m_ui->radButtonCoordinatesMachine->isChecked()
        ? QStringLiteral("G21G90G53G0")
        : QStringLiteral("G21G90G0");
    const QString a = hasExtraAxes()
        ? axisPart(m_ui->checkBoxEnabledA, m_ui->doubleSpinBoxValueA, QLatin1Char('A'))
        : QString();
    // In machine coordinates with only Y ticked at 20 this gives "G21G90G53G0Y20". With nothing
    // ticked only the prefix is left, which the disabled GO button keeps from being accepted.
    return prefix + axisPart(m_ui->checkBoxEnabledX, m_ui->doubleSpinBoxValueX, QLatin1Char('X'))
        + axisPart(m_ui->checkBoxEnabledY, m_ui->doubleSpinBoxValueY, QLatin1Char('Y'))
        + axisPart(m_ui->checkBoxEnabledZ, m_ui->doubleSpinBoxValueZ, QLatin1Char('Z')) + a;
}

void frmMoveTo::toggleAxis(QDoubleSpinBox *value, bool checked)
{
    // Enabled before the focus is set, since a disabled box cannot take it. Selecting the text
    // lets the first key typed replace the old value.
    value->setEnabled(checked);
    if (checked) {
        value->selectAll();
        value->setFocus(Qt::OtherFocusReason);
    }
    updateGoButton();
}

void frmMoveTo::on_checkBoxEnabledX_toggled(bool checked)
{
    toggleAxis(m_ui->doubleSpinBoxValueX, checked);
}

void frmMoveTo::on_checkBoxEnabledY_toggled(bool checked)
{
    toggleAxis(m_ui->doubleSpinBoxValueY, checked);
}

void frmMoveTo::on_checkBoxEnabledZ_toggled(bool checked)
{
    toggleAxis(m_ui->doubleSpinBoxValueZ, checked);
}

void frmMoveTo::on_checkBoxEnabledA_toggled(bool checked)
{
    toggleAxis(m_ui->doubleSpinBoxValueA, checked);
}
