#include "lathemachinesettings.h"

#include "settings/mainsettings.h"
#include "ui_lathemachinesettings.h"

namespace settings_adapter {

QList<ui_binders::UIBinder *> LatheSettingsPage::getBinders(
    Ui::LatheMachineSettings *form, MainSettings *settings)
{
    QComboBox *tailstock = form->cboTailstockAxis;
    SettingsAttribute<QString> *axis = &settings->latheTailstockAxis;
    return {
        new ui_binders::UIBinder(
            [tailstock, axis] {
                axis->setValue(
                    tailstock->currentIndex() == 0 ? QString() : tailstock->currentText());
            },
            [tailstock, axis] {
                if (axis->value().isEmpty())
                    tailstock->setCurrentIndex(0);
                else
                    tailstock->setCurrentText(axis->value());
            }),
    };
}

} // namespace settings_adapter

LatheMachineSettings::LatheMachineSettings(QWidget *parent)
    : QWidget(parent)
    , settings_adapter::LatheSettingsPage([this] { return ui; })
    , ui(new Ui::LatheMachineSettings)
{
    ui->setupUi(this);
    ui->cboTailstockAxis->addItem(tr("No"));
    for (const char *letter : { "Y", "A", "B", "C" })
        ui->cboTailstockAxis->addItem(QString::fromLatin1(letter));
}

LatheMachineSettings::~LatheMachineSettings() { delete ui; }
