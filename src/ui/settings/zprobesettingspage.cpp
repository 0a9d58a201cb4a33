/*
 * Links the probe page's widgets to the settings and turns the values on show into a G-code
 * script. getBinders pairs the widgets with settings attributes, while the slots only switch
 * widgets on and off or rewrite the macro. The Generate button runs generateMacro and puts the
 * result into cell (0, 0) of the table, the same cell the macro's binder is attached to, so
 * generated and hand-typed text take one path into the settings.
 */
#include "zprobesettingspage.h"

#include "gui/wheelblocker.h"
#include "scripting/scriptitemdelegate.h"
#include "settings/mainsettings.h"
#include "ui_zprobesettingspage.h"

#include <QMessageBox>

namespace {

// The probe sequence as a script of the macro engine; %1 to %9 are the page's
// values. The comments say that the variables are generated from the menu
// settings, and where the generated part ends.
const char probeMacroTemplate[] = R"macro({
// Все переменные автоматически генерируются по настройкам меню!
	var PROBE_HEIGHT = %1
	var SEARCH_RATE = %2
	var SLOW_RATE = %3
	var SEARCH_DIST = %4
	var OFFSET = %5
	var USE_FIXED_PROBE_POS = %6
	var PROBE_X_MPOS = %7
	var PROBE_Y_MPOS = %8
	var PROBE_Z_MPOS = %9
// Конец автоматически генерируемого кода
}

{
	$.send("G4P0.1")
	var start_z_mpos = $.mc.z

	if (USE_FIXED_PROBE_POS == 1) {
		$.send("G90")
		$.send("G53G0Z0")
		$.send("G53G0 X" + String(PROBE_X_MPOS) + " Y" + String(PROBE_Y_MPOS))
		$.send("G53G0 Z" + String(PROBE_Z_MPOS))
		$.send("G4P0.1")
	}

	$.send("G91")
	$.send("G21G17")
	$.send("G4P0.1")
	$.send("G38.2 Z-" + String(SEARCH_DIST) +  " F" + String(SEARCH_RATE))
	$.send("G0Z" + String(OFFSET))
	$.send("G38.2 Z-" + String(OFFSET*2) + " F" + String(SLOW_RATE))
	$.send("G4P0.1")
	var edge_mpos = $.prb.z
	$.send("G53G0G90Z" + String(edge_mpos.toFixed(3)))
	$.send("G4P0.1")
	$.send("G10L20P0Z" + String(PROBE_HEIGHT))

	$.send("G90G53G0Z" + String(start_z_mpos.toFixed(3)))
})macro";

} // namespace

namespace settings_adapter {

QList<ui_binders::UIBinder *> ZProbeSettingsAdapter::getBinders(
    Ui::ZProbeSettingsPage *form, MainSettings *settings)
{
    using namespace ui_binders;
    // Both template types are deduced, the widget's from the pointer and T from the attribute, so
    // binder and filter agree on the value type.
    const auto value = [](auto *box, auto &attribute) -> UIBinder * {
        using W = std::remove_pointer_t<decltype(box)>;
        using T = std::decay_t<decltype(attribute.value())>;
        return new Value<W *, T>(box, new StorageFilter<T>(&attribute));
    };
    const auto checked = [](QCheckBox *box, SettingsAttribute<bool> &attribute) -> UIBinder * {
        return new Checked<QCheckBox *>(box, new StorageFilter<bool>(&attribute));
    };
    QList<UIBinder *> binders {
        value(form->txtProbeSearchRate, settings->probeSearchRate),
        value(form->txtProbeSearchDistance, settings->probeSearchDistance),
        value(form->txtProbePulloffDistance, settings->probePulloffDistance),
        value(form->txtProbeLocateRate, settings->probeLocateRate),
        value(form->txtProbePlateThickness, settings->probePlateThickness),
        checked(form->fixedProbePositionCheckBox, settings->probeFixedPositionXY),
        value(form->machineProbePosX, settings->probeMachinePositionX),
        value(form->machineProbePosY, settings->probeMachinePositionY),
        value(form->machineProbePosZ, settings->probeStartPositionZ),
        checked(form->chb_userMacro, settings->useProbeMacro),
    };
    // item() gives null for a cell without an item; the list then has the ten binders above and
    // none for the macro.
    if (QTableWidgetItem *cell = form->tw_macro->item(0, 0)) {
        binders << new Text<QTableWidgetItem *>(
            cell, new StorageFilter<QString>(&settings->probeMacro));
    }
    return binders;
}

} // namespace settings_adapter

// The adapter base is built before ui is set, so it gets a lambda that reads ui when called
// instead of a copy of the pointer.
ZProbeSettingsPage::ZProbeSettingsPage(QWidget *parent)
    : QWidget(parent)
    , settings_adapter::ZProbeSettingsAdapter([this] { return ui; })
    , ui(new Ui::ZProbeSettingsPage)
{
    ui->setupUi(this);
    // Called by hand because a box that starts unchecked emits no stateChanged; the button and the
    // table would otherwise start enabled.
    on_chb_userMacro_stateChanged(Qt::Unchecked);
    installScriptDelegate();
    blockWheelOnInputs(this);
}

// Frees the form structure only; the widgets are children of the page and go with QWidget.
ZProbeSettingsPage::~ZProbeSettingsPage() { delete ui; }

// With a pull-off of 2 the script lifts 2 after the first touch, then probes again at the slow
// rate, at most 4 down.
QString ZProbeSettingsPage::generateMacro() const
{
    // Each arg() fills the lowest marker left, so the calls must keep the order %1 to %9. Plain
    // markers ignore the locale, which gives the script a decimal point everywhere.
    return QString::fromUtf8(probeMacroTemplate)
        .arg(ui->txtProbePlateThickness->value())
        .arg(double(ui->txtProbeSearchRate->value()))
        .arg(double(ui->txtProbeLocateRate->value()))
        .arg(ui->txtProbeSearchDistance->value())
        .arg(ui->txtProbePulloffDistance->value())
        .arg(ui->fixedProbePositionCheckBox->isChecked() ? 1 : 0)
        .arg(ui->machineProbePosX->value())
        .arg(ui->machineProbePosY->value())
        .arg(ui->machineProbePosZ->value());
}

void ZProbeSettingsPage::on_fixedProbePositionCheckBox_toggled(bool)
{
    updateFixedPositionEnabled();
}

void ZProbeSettingsPage::on_chb_userMacro_stateChanged(int arg1)
{
    // A partially checked box counts as off.
    const bool user = arg1 == Qt::Checked;
    ui->btn_generate->setEnabled(user);
    ui->tw_macro->setEnabled(user);
}

void ZProbeSettingsPage::on_btn_generate_clicked()
{
    // An empty macro is replaced without asking; any answer but Yes keeps the old text.
    if (!macroText().isEmpty()
        && QMessageBox::question(this, tr("Macro generate"),
               tr("You are going to overwrite the macro, continue?"),
               QMessageBox::Yes | QMessageBox::No)
            != QMessageBox::Yes)
        return;
    regenerateMacro();
}

void ZProbeSettingsPage::installScriptDelegate()
{
    // Column 0 holds the macro cell. The view does not take ownership of a delegate.
    ui->tw_macro->setItemDelegateForColumn(0, new ScriptItemDelegate(this));
}

void ZProbeSettingsPage::updateFixedPositionEnabled()
{
    // Read from the box, not from the signal's argument, so the method can be called at any time.
    const bool fixed = ui->fixedProbePositionCheckBox->isChecked();
    for (QWidget *widget : std::initializer_list<QWidget *> { ui->machineProbePosX,
             ui->machineProbePosY, ui->machineProbePosZ, ui->machineProbePosXLabel,
             ui->machineProbePosYLabel, ui->machineProbePosZLabel })
        widget->setEnabled(fixed);
}

void ZProbeSettingsPage::regenerateMacro() { setMacroText(generateMacro()); }

QString ZProbeSettingsPage::macroText() const
{
    // A missing item reads as an empty macro.
    const QTableWidgetItem *cell = ui->tw_macro->item(0, 0);
    return cell ? cell->data(Qt::DisplayRole).toString() : QString();
}

void ZProbeSettingsPage::setMacroText(const QString &text)
{
    // Changes the item in place, since a binder may hold its pointer; without an item nothing is
    // written.
    if (QTableWidgetItem *cell = ui->tw_macro->item(0, 0))
        cell->setData(Qt::DisplayRole, text);
}
