#include "frmsettings.h"

#include "colorpickerbinder.h"
#include "gui/colorpicker.h"
#include "services/advancedmode.h"
#include "services/mainproviderinheritable.h"
#include "settings/database/theme.h"
#include "settings/mainsettings.h"
#include "ui_frmsettings.h"

#include <QDebug>
#include <QGroupBox>
#include <QIntValidator>
#include <QScreen>

namespace settings_adapter {

QList<ui_binders::UIBinder *> frmSettings::getBinders(Ui::frmSettings *ui, MainSettings *s)
{
    using namespace ui_binders;
    const auto checked = [](auto *box, SettingsAttribute<bool> &attribute) -> UIBinder * {
        using W = std::remove_pointer_t<decltype(box)>;
        return new Checked<W *>(box, new StorageFilter<bool>(&attribute));
    };
    const auto value = [](auto *box, auto &attribute) -> UIBinder * {
        using W = std::remove_pointer_t<decltype(box)>;
        using T = std::decay_t<decltype(attribute.value())>;
        return new Value<W *, T>(box, new StorageFilter<T>(&attribute));
    };
    const auto text = [](auto *box, auto &attribute) -> UIBinder * {
        using W = std::remove_pointer_t<decltype(box)>;
        using T = std::decay_t<decltype(attribute.value())>;
        return new CurrentText<W *, T>(box, new StorageFilter<T>(&attribute));
    };
    const auto index = [](QComboBox *box, SettingsAttribute<int> &attribute) -> UIBinder * {
        return new CurrentIndex<QComboBox *, int>(box, new StorageFilter<int>(&attribute));
    };
    return {
        checked(ui->chkAutoLine, s->autoLine),
        checked(ui->chkMachineHardLimits, s->gCodeCheckLimitsBeforeStart),
        checked(ui->chkSequentialMode, s->gCodeSequentialMode),
        checked(ui->chkShowGCodeResult, s->showGcodeResult),
        checked(ui->chkTaskPauseDefault, s->gcodePauseBeforeNextTask),
        checked(ui->chkRadiusCompensation, s->radiusCompensation),
        checked(ui->chkMacroBeforeTask, s->macrosBeforeTaskStart),
        checked(ui->chkMacroAfterTask, s->macrosAfterTaskComplete),
        checked(ui->chkUseHomePositionLimits, s->useHomePositionLimits),
        checked(ui->chkUseToolHeightLimit, s->useToolHeightLimit),
        checked(ui->chkSafePositionOnGcodeAbort, s->safePositionOnGcodeAbort),
        checked(ui->chkConfirmZeroWork, s->confirmZeroWork),
        checked(ui->chkAdvancedMode, s->advancedMode),
        checked(ui->chkGamepadDisable, s->gamepadControlWhenCollapsed),
        checked(ui->chkZmoveOnHold, s->allowWorkZeroChangeOnHold),
        value(ui->txtHeightMapProbingFeed, s->heightmapProbingFeed),
        value(ui->txtArcLength, s->arcLength),
        value(ui->txtArcDegree, s->arcDegree),
        checked(ui->radArcDegreeMode, s->arcDegreeMode),
        text(ui->cboFps, s->fps),
        value(ui->txtLineWidth, s->lineWidth),
        checked(ui->chkUseGLWidget, s->useDeprecatedGLWidget),
        checked(ui->chkAntialiasing, s->antialiasing),
        checked(ui->radMSAA, s->msaa),
        checked(ui->chkVSync, s->vsync),
        checked(ui->chkZBuffer, s->zBuffer),
        checked(ui->chkSimplify, s->simplify),
        value(ui->txtSimplifyPrecision, s->simplifyPrecision),
        checked(ui->chkShowG0Path, s->showG0Path),
        checked(ui->chkShowWorkpieceBounds, s->showWorkpieceBounds),
        checked(ui->chkShowLatheRotaryPath, s->showLatheRotaryPath),
        checked(ui->chkGrayscale, s->grayscaleSegments),
        checked(ui->radGrayscaleS, s->grayscaleSCode),
        checked(ui->radDrawModeVectors, s->drawModeVectors),
        checked(ui->radAxesRelative, s->axesSizeRelative),
        value(ui->spbAxesLengthAbsolute, s->axesLengthAbsolute),
        value(ui->spbAxesLengthRelative, s->axesLengthRelative),
        checked(ui->radAxesFontRelative, s->axesFontSizeRelative),
        value(ui->spbAxesFontHeightAbsolute, s->axesFontHeightAbsolute),
        value(ui->spbAxesFontHeightRelative, s->axesFontHeightRelative),
        text(ui->cboAxesFontFamily, s->axesFontFamily),
        checked(ui->radAxesAxisAAuto, s->axesAxisASizeAuto),
        index(ui->cb_MillType, s->millType),
        value(ui->txtToolAngle, s->toolMIllAngle),
        value(ui->txtToolDiameter, s->toolMillDiameter),
        value(ui->txtToolLength, s->toolMillLength),
        value(ui->sb_laserSize, s->toolLaserSize),
        value(ui->sb_bladeSize, s->toolTangBladeSize),
        value(ui->sb_plasmaSize, s->toolPlasmaSize),
        checked(ui->chkShowProgramCommands, s->showProgramCommands),
        checked(ui->chkShowUICommands, s->showUICommands),
        checked(ui->chkAutocompletion, s->autoCompletion),
        checked(ui->chkPanelUserCommands, s->panelUserCommandsVisible),
        checked(ui->chkPanelHeightmap, s->panelHeightmapVisible),
        checked(ui->chkPanelOverriding, s->panelOverridingVisible),
        checked(ui->chkPanelJog, s->panelJogVisible),
        checked(ui->chkPanelRevolvingAxis, s->panelRevolvingAxisVisible),
        checked(ui->chkPanelMacros, s->panelMacrosVisible),
        checked(ui->chkPanelCoordinateSystems, s->panelCoordSystemsVisible),
        index(ui->cboPanelJogButtons, s->panelJogButtons),
        checked(ui->chkTabProbe, s->panelProbeVisible),
        checked(ui->chkShowDiagonalButtons, s->jogDiagonalButtonsVisible),
        checked(ui->chb_latheXZStepFeed, s->jogLatheSeparateXZStepFeed),
        text(ui->cboTheme, s->theme),
        text(ui->cboFontSize, s->fontSize),
        text(ui->cboFontSizeCoordinates, s->fontSizeCoordinates),
        text(ui->cboFontFamily, s->fontFamily),
        new ColorPickerBinder(ui->pageColors->findChildren<ColorPicker *>(), &s->Colors),
        checked(ui->chkKeyboardControl, s->keyboardControl),
    };
}

} // namespace settings_adapter

namespace {

// A stored family that this system lacks stays listed, so that accepting the
// dialog keeps it rather than storing the first family installed.
void listFamily(QFontComboBox *box, const QString &family)
{
    if (!family.isEmpty() && box->findText(family) < 0)
        box->addItem(family);
}

} // namespace

frmSettings::frmSettings(QWidget *parent)
    : QDialog(parent)
    , settings_adapter::frmSettings([this] { return ui; })
    , ui(new Ui::frmSettings)
{
    ui->setupUi(this);
    ui->stackedWidget->setCurrentIndex(0);
    fitStackToShownPage();
    setAttribute(Qt::WA_DeleteOnClose);
    if (const QScreen *shown = screen())
        resize(size().boundedTo(shown->availableGeometry().size()));

    MainSettings *settings = MainProviderInheritable::mainSettings();
    if (settings) {
        init(settings);
        listFamily(ui->cboFontFamily, settings->fontFamily.value());
        listFamily(ui->cboAxesFontFamily, settings->axesFontFamily.value());
    } else {
        qWarning() << "Settings dialog: no application settings to edit";
    }

    // Numbers are shown and read with a decimal point whatever the system's
    // language.
    setLocale(QLocale(QLocale::C, QLocale::AnyCountry));
    auto *wholeNumbers = new QIntValidator(1, 999, this);
    for (QComboBox *box : { ui->cboFps, ui->cboFontSize, ui->cboFontSizeCoordinates }) {
        box->setValidator(wholeNumbers);
        box->setInputMethodHints(Qt::ImhDigitsOnly);
    }

    fillCategories();
    connect(ui->listCategories, &QListWidget::currentRowChanged, this,
        &frmSettings::on_listCategoriesRowChanged);
    if (QListWidgetItem *first = ui->listCategories->item(0))
        first->setSelected(true);
    fillThemes();

    ui->pageMachine->setAdvancedMode(updateAdvancedModeWidgets());
    load();
}

frmSettings::~frmSettings() { delete ui; }

QList<SettingsAdapterBase *> frmSettings::childAdapters()
{
    return { ui->pageConnection, ui->widgetJournal, ui->pageMachine };
}

void frmSettings::done(int result)
{
    if (isInitialised()) {
        if (result == QDialog::Accepted) {
            ui->pageMachine->storeMachineType();
            save();
        } else {
            load();
        }
    }
    QDialog::done(result);
}

void frmSettings::on_cmdOK_clicked() { accept(); }

void frmSettings::on_cmdCancel_clicked() { reject(); }

void frmSettings::on_listCategoriesRowChanged(int row)
{
    qDebug() << "on_listCategoriesRowChanged to" << row;
    ui->stackedWidget->setCurrentIndex(row);
    fitStackToShownPage();
}

void frmSettings::on_cb_MillType_currentIndexChanged(int index)
{
    // Only a conic mill has an angle.
    ui->lblToolAngle->setEnabled(index == 1);
    ui->txtToolAngle->setEnabled(index == 1);
}

// The draw-mode and grayscale pairs are not auto-exclusive, so that loading
// false into the bound button of a pair can uncheck it.
void frmSettings::on_radDrawModeVectors_toggled(bool checked)
{
    ui->radDrawModeRaster->setChecked(!checked);
}

void frmSettings::on_radDrawModeRaster_toggled(bool checked)
{
    ui->radDrawModeVectors->setChecked(!checked);
}

void frmSettings::on_radGrayscaleS_toggled(bool checked)
{
    ui->radGrayscaleZ->setChecked(!checked);
}

void frmSettings::on_radGrayscaleZ_toggled(bool checked)
{
    ui->radGrayscaleS->setChecked(!checked);
}

void frmSettings::fitStackToShownPage()
{
    // Only the shown page decides how far the page area scrolls: a short page
    // gets no scroll bar for the height of the tallest.
    const QWidget *shown = ui->stackedWidget->currentWidget();
    for (int page = 0; page < ui->stackedWidget->count(); ++page) {
        QWidget *widget = ui->stackedWidget->widget(page);
        const QSizePolicy::Policy policy
            = widget == shown ? QSizePolicy::Preferred : QSizePolicy::Ignored;
        widget->setSizePolicy(policy, policy);
    }
    ui->stackedWidget->updateGeometry();
}

void frmSettings::fillCategories()
{
    for (int page = 0; page < ui->stackedWidget->count(); ++page) {
        const QGroupBox *box = ui->stackedWidget->widget(page)->findChild<QGroupBox *>();
        if (!box)
            continue;
        auto *item = new QListWidgetItem(box->title(), ui->listCategories);
        item->setData(Qt::UserRole, box->objectName());
    }
}

void frmSettings::fillThemes()
{
    // The folder as it is now: a theme installed since the start is offered.
    const QList<Theme> themes = scanThemes(themesDirectory());
    const QSignalBlocker blocker(ui->cboTheme);
    ui->cboTheme->clear();
    for (const Theme &theme : themes)
        ui->cboTheme->addItem(theme.title(), QVariant::fromValue(theme));
}

bool frmSettings::updateAdvancedModeWidgets()
{
    const AdvancedMode *mode = AdvancedMode::instance();
    const bool advanced = mode && mode->isEnabled();
    ui->w_tanBlade->setVisible(advanced);
    ui->lbl_tabBladeColor->setVisible(advanced);
    ui->clpTanBladeColor->setVisible(advanced);
    return advanced;
}
