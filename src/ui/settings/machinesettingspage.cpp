#include "machinesettingspage.h"

#include "settings/mainsettings.h"
#include "ui_machinesettingspage.h"

#include <QCheckBox>

namespace settings_adapter {

QList<ui_binders::UIBinder *> MachineSettingsPage::getBinders(
    Ui::MachineSettingsPage *form, MainSettings *settings)
{
    return {
        new ui_binders::CurrentIndex<QComboBox *, machine::MachineType>(form->cboMachineType,
            new ui_binders::StorageFilter<machine::MachineType>(&settings->machineType)),
    };
}

} // namespace settings_adapter

namespace {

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
    ui->cboMachineType->addItem(tr("Gantry"));
    ui->cboMachineType->addItem(tr("Lathe"));
    ui->cboMachineType->adjustSize();
    connect(this, &MachineSettingsPage::machineTypeFunctionChanged, this,
        &MachineSettingsPage::setAxesVisibleSettings);
    connect(this, &MachineSettingsPage::axesVisibleChanged, ui->wgtGantryMachine,
        &GantryMachineSettings::setVisibleAxes);
    for (QCheckBox *box : ui->w_axis->findChildren<QCheckBox *>()) {
        connect(
            box, &QCheckBox::stateChanged, this, [this] { Q_EMIT axesVisibleChanged(axesMask()); });
    }
}

MachineSettingsPage::~MachineSettingsPage() { delete ui; }

void MachineSettingsPage::init(MainSettings *settings)
{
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
    setAxesVisibleSettings(machine::MachineType(ui->cboMachineType->currentIndex()));
}

void MachineSettingsPage::storeMachineType()
{
    if (!m_settings)
        return;
    m_settings->machineType.setValue(machine::MachineType(ui->cboMachineType->currentIndex()));
    storeAxesVisible();
}

int MachineSettingsPage::axesMask() const
{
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
    if (index == machine::Gantry || index == machine::Lathe) {
        ui->wgtGantryMachine->setVisible(index == machine::Gantry);
        ui->wgtLatheMachine->setVisible(index == machine::Lathe);
    }
    Q_EMIT machineTypeFunctionChanged(machine::MachineType(index));
}

void MachineSettingsPage::setAxesVisibleSettings(machine::MachineType type)
{
    if (!m_settings)
        return;
    const int mask = type == machine::Gantry ? m_settings->gantryShowAxis.value()
                                             : m_settings->latheShowAxis.value();
    const QList<QCheckBox *> boxes = axisBoxes(ui);
    for (int axis = 0; axis < boxes.size(); ++axis)
        boxes.at(axis)->setChecked(mask & (1 << axis));
    Q_EMIT axesVisibleChanged(mask);
}

void MachineSettingsPage::storeAxesVisible()
{
    const int mask = axesMask();
    if (ui->cboMachineType->currentIndex() == machine::Gantry)
        m_settings->gantryShowAxis.setValue(mask);
    else
        m_settings->latheShowAxis.setValue(mask);
    Q_EMIT axesVisibleChanged(mask);
}
