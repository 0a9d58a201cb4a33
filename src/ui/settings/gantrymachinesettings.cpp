/*
 * Edits the gantry machine's axis functions, rotation distances and manual tool change position.
 * getBinders() ties the controls to the settings, while setAdvancedMode() fills the axis lists
 * with the choices on offer. The lists have to be filled before stored values are loaded, since
 * filling clears the choice.
 */
#include "gantrymachinesettings.h"

#include "settings/mainsettings.h"
#include "ui_gantrymachinesettings.h"

namespace settings_adapter {

QList<ui_binders::UIBinder *> GantrySettingsPage::getBinders(
    Ui::GantryMachineSettings *form, MainSettings *settings)
{
    using Rotary = MainSettings::RotaryAxisType;
    // Bound by item data, because rows differ between lists: the tangential blade is the fourth
    // item for axis A but the second for B and C.
    const auto rotary = [](QComboBox *box, SettingsAttribute<Rotary> &attribute) {
        return new ui_binders::DataIndex<QComboBox *, Rotary>(
            box, new ui_binders::StorageFilter<Rotary>(&attribute));
    };
    const auto value = [](QDoubleSpinBox *box, SettingsAttribute<double> &attribute) {
        return new ui_binders::Value<QDoubleSpinBox *, double>(
            box, new ui_binders::StorageFilter<double>(&attribute));
    };
    // This combo is bound by its row, so the form's items must stand in the order of the enum's
    // values.
    return {
        new ui_binders::CurrentIndex<QComboBox *, MainSettings::LinearTypeAxisA>(
            form->cboLinearAAxisType,
            new ui_binders::StorageFilter<MainSettings::LinearTypeAxisA>(
                &settings->linearAAxisType)),
        value(form->spbOffsetFromZAxis, settings->linearDistanceAFromZAxis),
        rotary(form->cboAxisAType, settings->aAxisType),
        rotary(form->cboAxisBType, settings->bAxisType),
        rotary(form->cboAxisCType, settings->cAxisType),
        value(form->spbRotationHeightAxisA, settings->rotationHeightAxisA),
        value(form->spbRotationLengthAxisA, settings->rotationLengthAxisA),
        value(form->manualToolChangePositionX, settings->manualToolChangePositionX),
        value(form->manualToolChangePositionY, settings->manualToolChangePositionY),
        value(form->manualToolChangePositionZ, settings->manualToolChangePositionZ),
    };
}

} // namespace settings_adapter

GantryMachineSettings::GantryMachineSettings(QWidget *parent)
    : QWidget(parent)
    , settings_adapter::GantrySettingsPage([this] { return ui; })
    , ui(new Ui::GantryMachineSettings)
{
    ui->setupUi(this);
    ui->cboAxisAType->setCurrentIndex(-1);
    ui->cboAxisBType->setCurrentIndex(-1);
    ui->cboAxisCType->setCurrentIndex(-1);
}

GantryMachineSettings::~GantryMachineSettings() { delete ui; }

void GantryMachineSettings::setAdvancedMode(bool advanced)
{
    m_advanced = advanced;
    showRotaryAxisASettings();
    fillAxisItems();
}

void GantryMachineSettings::setVisibleAxes(int mask)
{
    // Bit 3 of the mask stands for axis A: 15 shows its controls, 7 hides them. Those of B and C
    // stay hidden whatever the mask says.
    ui->wgtAxisA->setVisible(mask & (1 << 3));
    ui->wgtAxisB->setVisible(false);
    ui->wgtAxisC->setVisible(false);
}

void GantryMachineSettings::on_cboAxisAType_currentIndexChanged(int index)
{
    // The blade's item is the fourth, offered only in advanced mode.
    ui->rotaryVisualSettingsWidget->setVisible(index != 3);
}

void GantryMachineSettings::showRotaryAxisASettings()
{
    ui->rotaryAAxisSettingsWidget->setVisible(true);
    ui->linearAAxisSettingsWidget->setVisible(false);
}

void GantryMachineSettings::fillAxisItems()
{
    fillAxisAItems();
    fillAxisBItems();
    fillAxisCItems();
}

void GantryMachineSettings::fillAxisAItems()
{
    QComboBox *box = ui->cboAxisAType;
    box->clear();
    box->addItem(tr("Rotary axis parallel to X"), int(MainSettings::RotaryByX));
    box->addItem(tr("Rotary axis parallel to Y"), int(MainSettings::RotaryByY));
    box->addItem(tr("Rotary axis parallel to Z"), int(MainSettings::RotaryByZ));
    // Must stay at index 3, which on_cboAxisAType_currentIndexChanged() tests for; a new item goes
    // after it or changes that test too.
    if (m_advanced)
        box->addItem(tr("Tangential blade rotary axis"), int(MainSettings::RotaryTanBlade));
}

void GantryMachineSettings::fillAxisBItems() { fillNoFunctionOrBlade(ui->cboAxisBType); }

void GantryMachineSettings::fillAxisCItems() { fillNoFunctionOrBlade(ui->cboAxisCType); }

void GantryMachineSettings::fillNoFunctionOrBlade(QComboBox *box)
{
    box->clear();
    // The first item added to the emptied list becomes current, so an axis has no function until a
    // value is loaded or chosen. The blade is offered here with or without advanced mode.
    box->addItem(tr("No function"), int(MainSettings::NoFunction));
    box->addItem(tr("Tangential blade rotary axis"), int(MainSettings::RotaryTanBlade));
}
