/*
 * Runs the machine page: binders carry the plain settings, while the axis boxes are filled and
 * stored by hand from a bit mask kept apart for each machine kind. A change of kind or function
 * goes out as machineTypeFunctionChanged, which makes setAxesVisibleSettings load that kind's mask
 * into the boxes. A box that changes sends axesVisibleChanged, which the gantry page follows. The
 * stored masks are reached only once init has given the page its settings.
 */
#include "machinesettingspage.h"

#include "controller/cncinfo.h"
#include "controller/controller.h"
#include "gui/wheelblocker.h"
#include "services/mainproviderinheritable.h"
#include "settings/mainsettings.h"
#include "ui_machinesettingspage.h"

#include <QCheckBox>

namespace settings_adapter {

QList<ui_binders::UIBinder *> MachineSettingsPage::getBinders(
    Ui::MachineSettingsPage *form, MainSettings *settings)
{
    using namespace ui_binders;
    const auto value = [](QSpinBox *box, SettingsAttribute<int> &attribute) -> UIBinder * {
        return new Value<QSpinBox *, int>(box, new StorageFilter<int>(&attribute));
    };
    const auto checked = [](QCheckBox *box, SettingsAttribute<bool> &attribute) -> UIBinder * {
        return new Checked<QCheckBox *>(box, new StorageFilter<bool>(&attribute));
    };
    const auto index = [](QComboBox *box, SettingsAttribute<int> &attribute) -> UIBinder * {
        return new CurrentIndex<QComboBox *, int>(box, new StorageFilter<int>(&attribute));
    };
    return {
        value(form->txtQueryStateTime, settings->queryStateTime),
        index(form->cboUnits, settings->units),
        checked(form->chb_rpmLimits, settings->setSpindleRpmLimits),
        value(form->sb_rpmMin, settings->spindleSpeedMin),
        value(form->sb_rpmMax, settings->spindleSpeedMax),
        checked(form->chb_laserLimits, settings->setLaserPowerLimits),
        value(form->sb_laserMin, settings->laserPowerMin),
        value(form->sb_laserMax, settings->laserPowerMax),
        new CurrentIndex<QComboBox *, machine::MachineType>(
            form->cboMachineType, new StorageFilter<machine::MachineType>(&settings->machineType)),
        index(form->cboMachineFunction, settings->machineFunction),
    };
}

} // namespace settings_adapter

namespace {

// The position in this list is the axis's bit in the mask: X is bit 0 and C is bit 5. Another
// order would change what the stored masks mean.
QList<QCheckBox *> axisBoxes(const Ui::MachineSettingsPage *ui)
{
    return { ui->chb_axesX, ui->chb_axesY, ui->chb_axesZ, ui->chb_axesA, ui->chb_axesB,
        ui->chb_axesC };
}

} // namespace

MachineSettingsPage::MachineSettingsPage(QWidget *parent)
    : QWidget(parent)
    , settings_adapter::MachineSettingsPage([this] { return ui; })
    , ui(new Ui::MachineSettingsPage)
{
    ui->setupUi(this);
    // setupUi has already connected the on_ slots, so adding the first item may run them here. The
    // items must keep the order of machine::MachineType, as their positions are cast to it.
    ui->cboMachineType->addItem(tr("Gantry"));
    ui->cboMachineType->addItem(tr("Lathe"));
    ui->cboMachineFunction->addItem(tr("Milling"));
    ui->cboMachineFunction->addItem(tr("Plasma"));
    ui->cboMachineType->adjustSize();
    connect(this, &MachineSettingsPage::machineTypeFunctionChanged, this,
        &MachineSettingsPage::setAxesVisibleSettings);
    connect(this, &MachineSettingsPage::axesVisibleChanged, ui->wgtGantryMachine,
        &GantryMachineSettings::setVisibleAxes);
    for (QCheckBox *box : ui->w_axis->findChildren<QCheckBox *>()) {
        connect(
            box, &QCheckBox::stateChanged, this, [this] { Q_EMIT axesVisibleChanged(axesMask()); });
    }
    blockWheelOnInputs(this);
    ui->w_rpmLimits->hide();
    ui->w_laserLimits->hide();
}

MachineSettingsPage::~MachineSettingsPage() { delete ui; }

void MachineSettingsPage::init(MainSettings *settings)
{
    // Set before the base init, because a kind combo changed during loading leads to
    // setAxesVisibleSettings, which does nothing without m_settings.
    if (!m_settings)
        m_settings = settings;
    settings_adapter::MachineSettingsPage::init(settings);
}

QList<SettingsAdapterBase *> MachineSettingsPage::childAdapters()
{
    return { ui->wgtGantryMachine, ui->wgtLatheMachine };
}

void MachineSettingsPage::setAdvancedMode(bool advanced)
{
    ui->wgtGantryMachine->setAdvancedMode(advanced);
    // The kind has not changed here, so no signal would bring the stored mask into the boxes; the
    // slot is called directly.
    setAxesVisibleSettings(machine::MachineType(ui->cboMachineType->currentIndex()));
}

void MachineSettingsPage::storeMachineType()
{
    if (!m_settings)
        return;
    // The kind goes in with the mask of that kind only; the other kind's stored mask stays as it
    // was.
    m_settings->machineType.setValue(machine::MachineType(ui->cboMachineType->currentIndex()));
    storeAxesVisible();
}

int MachineSettingsPage::axesMask() const
{
    // With X, Y, Z and A ticked the mask is 1 + 2 + 4 + 8 = 15.
    int mask = 0;
    const QList<QCheckBox *> boxes = axisBoxes(ui);
    for (int axis = 0; axis < boxes.size(); ++axis) {
        if (boxes.at(axis)->checkState() != Qt::Unchecked)
            mask |= 1 << axis;
    }
    return mask;
}

void MachineSettingsPage::on_cboMachineType_currentIndexChanged(int index)
{
    // An index that is neither kind, such as -1 for no choice, leaves both pages as they are, but
    // the change is still announced.
    if (index == machine::Gantry || index == machine::Lathe) {
        ui->wgtGantryMachine->setVisible(index == machine::Gantry);
        ui->wgtLatheMachine->setVisible(index == machine::Lathe);
        updateMachineFunctionVisibility(index == machine::Gantry);
    }
    Q_EMIT machineTypeFunctionChanged(machine::MachineType(index));
}

void MachineSettingsPage::on_cboMachineFunction_currentIndexChanged(int)
{
    Q_EMIT machineTypeFunctionChanged(machine::MachineType(ui->cboMachineType->currentIndex()));
}

void MachineSettingsPage::on_chb_rpmLimits_stateChanged(int arg1)
{
    ui->w_rpmLimits->setVisible(arg1 == Qt::Checked);
}

void MachineSettingsPage::on_chb_laserLimits_stateChanged(int arg1)
{
    ui->w_laserLimits->setVisible(arg1 == Qt::Checked);
}

void MachineSettingsPage::updateMachineFunctionVisibility(bool gantry)
{
    // The station may not have made its controller yet: nothing is known.
    const controller::CncInfo *info
        = MainProviderInheritable::controller() ? MainProviderInheritable::cncInfo() : nullptr;
    // For a gantry, only a valid info without the height control hides the function; for a lathe
    // it is hidden whatever the controller.
    const bool offered = gantry && (!info || !info->isValid() || info->hasPlasmaThc());
    ui->cboMachineFunction->setVisible(offered);
    ui->lblMachineFunction->setVisible(offered);
}

void MachineSettingsPage::setAxesVisibleSettings(machine::MachineType type)
{
    if (!m_settings)
        return;
    const int mask = type == machine::Gantry ? m_settings->gantryShowAxis.value()
                                             : m_settings->latheShowAxis.value();
    const QList<QCheckBox *> boxes = axisBoxes(ui);
    // Each box that changes sends a mask of its own, so listeners see half-set masks on the way.
    // Going from 7 to 9 clears Y, clears Z and ticks A, which sends 5, 1 and 9.
    for (int axis = 0; axis < boxes.size(); ++axis)
        boxes.at(axis)->setChecked(mask & (1 << axis));
    // Sent once more at the end because no box signals when the boxes already showed this mask.
    Q_EMIT axesVisibleChanged(mask);
}

void MachineSettingsPage::storeAxesVisible()
{
    // m_settings must be set by now; storeMachineType, the caller, checks it.
    const int mask = axesMask();
    if (ui->cboMachineType->currentIndex() == machine::Gantry)
        m_settings->gantryShowAxis.setValue(mask);
    else
        m_settings->latheShowAxis.setValue(mask);
    Q_EMIT axesVisibleChanged(mask);
}
