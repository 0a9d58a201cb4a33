/*
 * Fills the severity list from the logger's levels and ties the journal's controls to the stored
 * settings: the constructor adds the items, and getBinders pairs each control with its attribute.
 */
#include "logsettingswidget.h"

#include "logger/loglevel.h"
#include "settings/mainsettings.h"
#include "ui_logsettingswidget.h"

namespace settings_adapter {

QList<ui_binders::UIBinder *> LogSettingsWidget::getBinders(
    Ui::LogSettingsWidget *form, MainSettings *settings)
{
    return {
        new ui_binders::Checked<QCheckBox *>(form->checkBoxEnableJournal,
            new ui_binders::StorageFilter<bool>(&settings->syslogEnable)),
        new ui_binders::Value<QSpinBox *, int>(
            form->spinBoxMaxSize, new ui_binders::StorageFilter<int>(&settings->syslogMaxSize)),
        new ui_binders::CurrentIndex<QComboBox *, int>(form->comboBoxLogSeverity,
            new ui_binders::StorageFilter<int>(&settings->syslogSeverity)),
    };
}

} // namespace settings_adapter

LogSettingsWidget::LogSettingsWidget(QWidget *parent)
    : QWidget(parent)
    , settings_adapter::LogSettingsWidget([this] { return ui; })
    , ui(new Ui::LogSettingsWidget)
{
    ui->setupUi(this);
    // The severity is stored as an item position, so the items must stay in the order forEachLevel
    // gives; sorting them or skipping one would change what a stored number means.
    logger::forEachLevel(
        [this](QtMsgType type) { ui->comboBoxLogSeverity->addItem(logger::levelName(type)); });
    ui->comboBoxLogSeverity->adjustSize();
}

LogSettingsWidget::~LogSettingsWidget() { delete ui; }
