/*
 * Fills the lathe form's lists and ties its controls to the stored settings. The constructor puts
 * in the combo items, since the binders pass the axes as item text and the spindle drive as an
 * item position. A change of the drive also shows or hides the rotary axis part.
 */
#include "lathemachinesettings.h"

#include "controller/machinetype.h"
#include "settings/mainsettings.h"
#include "ui_lathemachinesettings.h"

namespace settings_adapter {

QList<ui_binders::UIBinder *> LatheSettingsPage::getBinders(
    Ui::LatheMachineSettings *form, MainSettings *settings)
{
    QComboBox *tailstock = form->cboTailstockAxis;
    SettingsAttribute<QString> *axis = &settings->latheTailstockAxis;
    return {
        new ui_binders::CurrentIndex<QComboBox *, machine::LatheSpindleType>(
            form->cboSpindleMotorType,
            new ui_binders::StorageFilter<machine::LatheSpindleType>(&settings->latheSpindleType)),
        new ui_binders::CurrentText<QComboBox *, QString>(form->cboRotaryAxis,
            new ui_binders::StorageFilter<QString>(&settings->latheRotaryAxis)),
        new ui_binders::UIBinder(
            [tailstock, axis] {
                // Item 0 is told by its position because its text is translated: "No" stores an
                // empty text, while "B" stores "B".
                axis->setValue(
                    tailstock->currentIndex() == 0 ? QString() : tailstock->currentText());
            },
            [tailstock, axis] {
                if (axis->value().isEmpty())
                    tailstock->setCurrentIndex(0);
                else
                    tailstock->setCurrentText(axis->value());
            }),
        new ui_binders::Checked<QCheckBox *>(form->chkCutterSide,
            new ui_binders::StorageFilter<bool>(&settings->latheCutterOppositeSide)),
    };
}

} // namespace settings_adapter

// The base is built before the ui member is set, so it gets a getter that reads ui when called,
// not the pointer's value.
LatheMachineSettings::LatheMachineSettings(QWidget *parent)
    : QWidget(parent)
    , settings_adapter::LatheSettingsPage([this] { return ui; })
    , ui(new Ui::LatheMachineSettings)
{
    ui->setupUi(this);
    // The item positions stand for machine::LatheSpindleType values, so these two items must keep
    // the order of the enum.
    ui->cboSpindleMotorType->addItem(tr("Variable frequency driver"));
    ui->cboSpindleMotorType->addItem(tr("Step motor"));
    ui->cboTailstockAxis->addItem(tr("No"));
    // X and Z are the lathe's own axes: neither can turn the spindle or move
    // the tailstock.
    for (const char *letter : { "Y", "A", "B", "C" }) {
        ui->cboRotaryAxis->addItem(QString::fromLatin1(letter));
        ui->cboTailstockAxis->addItem(QString::fromLatin1(letter));
    }
    connect(ui->cboSpindleMotorType, qOverload<int>(&QComboBox::currentIndexChanged), this,
        &LatheMachineSettings::updateRotaryAxisVisibility);
    // Filling the combo chose its first item before the signal was connected, so the first state
    // is set by hand.
    updateRotaryAxisVisibility();
    for (QComboBox *box : { ui->cboSpindleMotorType, ui->cboTailstockAxis, ui->cboRotaryAxis })
        box->adjustSize();
}

LatheMachineSettings::~LatheMachineSettings() { delete ui; }

void LatheMachineSettings::updateRotaryAxisVisibility()
{
    ui->wgtRotaryAxis->setVisible(ui->cboSpindleMotorType->currentIndex() == machine::StepMotor);
}
