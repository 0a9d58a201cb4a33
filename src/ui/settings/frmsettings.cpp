/*
 * Binds the settings dialog's controls to the stored settings and runs the dialog from opening to
 * closing. The constructor fills the theme, font and controller lists, then loads the stored
 * values; from there on the controls hold the edits. Closing goes through done(): accepting stores
 * the pages together, any other result loads the stored values back and undoes the theme and font
 * previews. The preview slots and that undoing share m_previewed and m_previewsHeld. Choosing
 * another machine type reloads the command texts kept per type. The controller backup is a path of
 * its own, which writes a copy to a chosen file.
 */
#include "frmsettings.h"

#include "colorpickerbinder.h"
#include "controller/cncinfo.h"
#include "controller/controller.h"
#include "gui/colorpicker.h"
#include "gui/guihelpers.h"
#include "gui/thememanager.h"
#include "machine/imainexecutor.h"
#include "services/advancedmode.h"
#include "services/executivenode/executivenodemanager.h"
#include "services/mainproviderinheritable.h"
#include "settings/database/cncbasesettings.h"
#include "settings/database/mainprovider.h"
#include "settings/database/settingsbase.h"
#include "settings/mainsettings.h"
#include "settings/windowgeometrymanager.h"
#include "ui/settings/builtinmacrospages.h"
#include "ui/settings/macrocallssettingspage.h"
#include "ui/settings/macrossettingspage.h"
#include "ui/settings/macrostabspage.h"
#include "ui_frmsettings.h"

#include <QApplication>
#include <QDebug>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QFontDatabase>
#include <QGroupBox>
#include <QIntValidator>
#include <QMessageBox>
#include <QTemporaryDir>

#include <cerrno>
#include <cstdio>

namespace settings_adapter {

// Of the draw-mode pair only radDrawModeVectors is bound, and of the grayscale pair only
// radGrayscaleS; the toggled slots below set the partner. A control without an entry here is not
// covered by load() and save() of this form and needs its own load and store steps, as the task
// macros and the two command texts have.
QList<ui_binders::UIBinder *> frmSettings::getBinders(Ui::frmSettings *ui, MainSettings *s)
{
    using namespace ui_binders;
    const auto checked = [](auto *box, SettingsAttribute<bool> &attribute) -> UIBinder * {
        using W = std::remove_pointer_t<decltype(box)>;
        return new Checked<W *>(box, new StorageFilter<bool>(&attribute));
    };
    // T is what value() returns, stripped of const and reference, so that binder and filter match
    // the attribute whatever its type is.
    const auto value = [](auto *box, auto &attribute) -> UIBinder * {
        using W = std::remove_pointer_t<decltype(box)>;
        using T = std::decay_t<decltype(attribute.value())>;
        return new Value<W *, T>(box, new StorageFilter<T>(&attribute));
    };
    // Binds the text shown, not the row, so a list that is filled in another order or gains
    // entries still finds its value. For cboTheme the text is the title that fillThemes() gave the
    // item.
    const auto text = [](auto *box, auto &attribute) -> UIBinder * {
        using W = std::remove_pointer_t<decltype(box)>;
        using T = std::decay_t<decltype(attribute.value())>;
        return new CurrentText<W *, T>(box, new StorageFilter<T>(&attribute));
    };
    // Stores the row number itself. The items of cb_MillType and cboPanelJogButtons must therefore
    // keep their order in the form, or a stored number would come to mean another choice.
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
    // An empty family would only add a blank row, and findText() returns -1 for a text that is not
    // listed.
    if (!family.isEmpty() && box->findText(family) < 0)
        box->addItem(family);
}

// Both resolve links, so that a path naming the machine database another way
// is still that database.
bool isSameFile(const QString &a, const QString &b)
{
    // The canonical path of a file that does not exist is empty. Without the check for that, two
    // missing files would count as the same one; with it, a backup name not yet in use differs
    // from the database.
    const QString canonical = QFileInfo(a).canonicalFilePath();
    return !canonical.isEmpty() && canonical == QFileInfo(b).canonicalFilePath();
}

} // namespace

// The adapter base is built before the ui member is set, so it gets a lambda that fetches the
// pointer when called. Passing ui itself would hand over an uninitialised pointer.
frmSettings::frmSettings(QWidget *parent, IMainExecutor *executor)
    : QDialog(parent)
    , settings_adapter::frmSettings([this] { return ui; })
    , ui(new Ui::frmSettings)
    , m_settings(MainProviderInheritable::mainSettings())
{
    ui->setupUi(this);
    ui->stackedWidget->setCurrentIndex(0);
    fitStackToShownPage();
    // The dialog deletes itself on closing, so it has to be made with new, and a pointer to it
    // must not be used after that.
    setAttribute(Qt::WA_DeleteOnClose);

    // Only with settings is init() called. done() and the defaults button ask isInitialised()
    // before they touch any value.
    if (m_settings) {
        init(m_settings);
        // The stored families have to be listed before load() further down, which looks for them
        // in the combos.
        listFamily(ui->cboFontFamily, m_settings->fontFamily.value());
        listFamily(ui->cboAxesFontFamily, m_settings->axesFontFamily.value());
    } else {
        qWarning() << "Settings dialog: no application settings to edit";
    }

    // A dialog opened while a program runs has missed executionStarted, so the state is asked for
    // once here and followed through the signals afterwards.
    if (executor) {
        if (executor->isExecuting())
            disableKeyboardControl();
        connect(executor->events(), &MainExecutorEvents::executionStarted, this,
            &frmSettings::disableKeyboardControl);
        connect(executor->events(), &MainExecutorEvents::executionDone, this,
            &frmSettings::enableKeyboardControl);
    }

    // Numbers are shown and read with a decimal point whatever the system's
    // language.
    setLocale(QLocale(QLocale::C, QLocale::AnyCountry));
    // One validator serves the three combos and isWholeSize(), so what can be typed and what is
    // previewed follow the same range. The dialog owns it as its parent.
    m_wholeSizes = new QIntValidator(1, 999, this);
    for (QComboBox *box : { ui->cboFps, ui->cboFontSize, ui->cboFontSizeCoordinates }) {
        box->setValidator(m_wholeSizes);
        box->setInputMethodHints(Qt::ImhDigitsOnly);
    }

    fillCategories();
    connect(ui->listCategories, &QListWidget::currentRowChanged, this,
        &frmSettings::on_listCategoriesRowChanged);
    // This only highlights the first category; its page was already put on show above.
    if (QListWidgetItem *first = ui->listCategories->item(0))
        first->setSelected(true);

    ThemeManager *themes = ThemeManager::instance();
    if (themes) {
        themes->attachToolButtons(this);
        // Taken before any preview can change the look, since discardChanges() goes back to this
        // theme.
        m_themeAtOpen = themes->currentTheme();
    }
    fillThemes();
    // QLocale() is the application's default locale, which setLocale() on the dialog above does
    // not touch, so the language test still sees the user's language.
    if (QLocale().name().left(2) == QLatin1String("ru"))
        ui->cboFontFamily->setWritingSystem(QFontDatabase::Cyrillic);
    if (WindowGeometryManager *geometry = WindowGeometryManager::instance())
        geometry->manage(this);

    // The calls page works on the macros page's own model, so the macros are loaded before the
    // model is handed over.
    MacrosTabsPage *macros = ui->pageMacros;
    macros->macrosPage()->loadMacros();
    ui->pageMacroCalls->init(macros->macrosPage()->macrosModel());
    macros->probeMacrosPage()->init();
    macros->toolChangeMacrosPage()->init();

    const bool advanced = updateAdvancedModeWidgets();
    connect(ui->pageMachine, &MachineSettingsPage::machineTypeFunctionChanged, this,
        &frmSettings::onMachineTypeChanged);
    ui->pageMachine->setAdvancedMode(advanced);
    updatePlasmaWidgets();
    fillControllers();
    // The list is filled once now and again whenever the nodes are loaded, as the set of
    // controllers may differ by then.
    if (ExecutiveNodeManager *nodes = ExecutiveNodeManager::instance())
        connect(nodes, &ExecutiveNodeManager::nodesLoaded, this, &frmSettings::fillControllers);
    initTaskMacroLists();

    if (m_settings) {
        load();
        // These two texts have no binder, so load() passes them over. No machine type has been
        // chosen on the page yet, hence the stored one.
        loadSafePositionCommand(2);
        loadAxisReturnCommand(2);
    }
    // The first load shows the look in use: nothing is previewed yet.
    m_previewed = false;
}

frmSettings::~frmSettings() { delete ui; }

void frmSettings::showMacro(const QUuid &id)
{
    // The page is found by its class rather than by a fixed number, so it may move within the
    // form. Setting the category row brings the page up through on_listCategoriesRowChanged(); the
    // macro is selected after that.
    for (int page = 0; page < ui->stackedWidget->count(); ++page) {
        auto *macros = qobject_cast<MacrosTabsPage *>(ui->stackedWidget->widget(page));
        if (!macros)
            continue;
        ui->listCategories->setCurrentRow(page);
        macros->macrosPage()->selectMacro(id);
        return;
    }
}

QList<SettingsAdapterBase *> frmSettings::childAdapters()
{
    // These pages are adapters with binders of their own. The macro pages and the background tasks
    // page are not among them, so storeEveryPage() saves those by name.
    return { ui->pageConnection, ui->widgetJournal, ui->pageMachine, ui->pageZProbe };
}

// OK, Cancel, Escape and the window's close button all end here. The values are stored or put back
// before the base class closes the dialog, while the controls still exist.
void frmSettings::done(int result)
{
    if (isInitialised()) {
        if (result == QDialog::Accepted)
            storeSettings();
        else
            discardChanges();
    }
    QDialog::done(result);
}

void frmSettings::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // The form's size, or one kept from a larger screen, may not fit this
    // one: OK and Cancel would lie off the screen. Qt centred the window on
    // its parent at the size it had; it is centred again at the fitted size.
    const QSize before = size();
    fitIntoScreen(this);
    // A window that already fitted keeps its place, and one without a parent has nothing to be
    // centred on.
    if (size() != before && parentWidget()) {
        QRect placed = frameGeometry();
        placed.moveCenter(parentWidget()->window()->frameGeometry().center());
        move(placed.topLeft());
        // Centring on a parent near the screen's edge can push the window over that edge, so it is
        // fitted once more after the move.
        fitIntoScreen(this);
    }
}

void frmSettings::storeSettings()
{
    // Stored together: a new link the settings name stops the machine first,
    // and its polls and stop wait while the GUI thread waits for the disk.
    SettingsBase *database = applicationDatabase();
    // storeTogether() gets the whole sequence as one callback. Without a database the same steps
    // run one by one, in the same order.
    if (database)
        database->storeTogether([this] { storeEveryPage(); });
    else
        storeEveryPage();
}

void frmSettings::storeEveryPage()
{
    // The macros first: a binding may name a macro added on their page.
    ui->pageMacros->save();
    ui->pageMacroCalls->save();
    ui->pageBackgroundTasks->save();
    // From here on the stored machine type is the one the page shows, and
    // the commands go into its keys.
    ui->pageMachine->storeMachineType();
    // The task macros and the two commands are not bound, so the save() that ends this sequence
    // does not include them.
    storeTaskMacros();
    storeSafePositionCommand();
    storeAxisReturnCommand();
    save();
}

void frmSettings::discardChanges()
{
    // The macros page edits the macro manager's own objects.
    ui->pageMacros->discardChanges();
    // Each preview styles the whole station anew: the stored values go back
    // into the controls without one each, and the look is restored once.
    m_previewsHeld = true;
    // Setting the combos runs their change slots, which return early while m_previewsHeld is set.
    // The flag has to be cleared again right after, or later previews would stay off.
    load();
    m_previewsHeld = false;
    ThemeManager *themes = ThemeManager::instance();
    if (!themes || !m_previewed)
        return;
    m_previewed = false;
    // The size combos can hold any stored text. One that is not a whole number from 1 to 999 is
    // left out here, just as the preview slots leave it out.
    if (isWholeSize(ui->cboFontSize->currentText()))
        themes->setFontSize(ui->cboFontSize->currentText(), false);
    if (isWholeSize(ui->cboFontSizeCoordinates->currentText()))
        themes->setCoordinatesFontSize(ui->cboFontSizeCoordinates->currentText(), false);
    themes->setFontFamily(ui->cboFontFamily->currentText(), false);
    // A stored theme that names no theme leaves the combo where the operator
    // put it: the look is taken back to the one in use at opening.
    themes->applyTheme(m_themeAtOpen, true);
}

void frmSettings::on_cmdOK_clicked() { accept(); }

void frmSettings::on_cmdCancel_clicked() { reject(); }

void frmSettings::on_cmdDefaults_clicked()
{
    const QMessageBox::StandardButton answer
        = QMessageBox::warning(this, windowTitle(), tr("Reset settings to default values?"),
            QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel, QMessageBox::NoButton);
    // Only Yes goes on: No, Cancel and closing the box leave the controls as they are.
    if (answer != QMessageBox::Yes || !isInitialised())
        return;
    // Made, never read from the file: every attribute holds its default.
    MainSettings defaults;
    // Only the controls take the defaults; the stored settings keep their values until OK, and
    // Cancel still brings them back. Previews are not held here, so a theme or font that changes
    // is shown at once and m_previewed is set for a later Cancel.
    loadFrom(&defaults);
}

void frmSettings::on_listCategoriesRowChanged(int row)
{
    qDebug() << "on_listCategoriesRowChanged to" << row;
    ui->stackedWidget->setCurrentIndex(row);
    // Has to follow the page change, because it asks the stack which page is current.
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
    // The two slots call each other, but setChecked() emits toggled only on a real change, so the
    // exchange ends by itself. Loading false into a checked radDrawModeVectors checks
    // radDrawModeRaster, whose slot then finds the first button already unchecked and nothing more
    // is emitted.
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

void frmSettings::on_cboTheme_currentIndexChanged(int index)
{
    ThemeManager *themes = ThemeManager::instance();
    // An index of -1 means that no theme is chosen, so there is no item data to apply.
    if (!themes || index < 0 || m_previewsHeld)
        return;
    // Tells discardChanges() that there is a look to take back. The constructor's own load may run
    // through here as well, which is why it clears the flag at its end.
    m_previewed = true;
    themes->applyTheme(ui->cboTheme->itemData(index).value<Theme>());
}

// A size is previewed only once it is one: while "12" is typed, an empty or
// partial text would make an empty rule of the sheet.
void frmSettings::on_cboFontSize_currentTextChanged(const QString &text)
{
    ThemeManager *themes = ThemeManager::instance();
    if (!themes || !isWholeSize(text) || m_previewsHeld)
        return;
    m_previewed = true;
    themes->setFontSize(text, true);
}

void frmSettings::on_cboFontSizeCoordinates_currentTextChanged(const QString &text)
{
    ThemeManager *themes = ThemeManager::instance();
    if (!themes || !isWholeSize(text) || m_previewsHeld)
        return;
    m_previewed = true;
    themes->setCoordinatesFontSize(text, true);
}

void frmSettings::on_cboFontFamily_currentTextChanged(const QString &text)
{
    ThemeManager *themes = ThemeManager::instance();
    if (!themes || m_previewsHeld)
        return;
    m_previewed = true;
    themes->setFontFamily(text, true);
}

bool frmSettings::isWholeSize(const QString &text) const
{
    // validate() takes the text by non-const reference and may change it, so it works on a copy.
    // "12" is acceptable; an empty text and "0" are merely intermediate and "1000" is invalid, so
    // those three give false. The answer is also false before the constructor has made the
    // validator.
    QString checked = text;
    int position = 0;
    return m_wholeSizes && m_wholeSizes->validate(checked, position) == QValidator::Acceptable;
}

void frmSettings::on_chkMacroBeforeTask_stateChanged(int)
{
    ui->w_beforeMacrolList->setVisible(ui->chkMacroBeforeTask->isChecked());
}

void frmSettings::on_chkMacroAfterTask_stateChanged(int)
{
    ui->w_afterMacrolList->setVisible(ui->chkMacroAfterTask->isChecked());
}

void frmSettings::disableKeyboardControl() { setKeyboardControlEnabled(false); }

void frmSettings::enableKeyboardControl() { setKeyboardControlEnabled(true); }

void frmSettings::setKeyboardControlEnabled(bool enabled)
{
    // Locks the box but leaves its check mark alone, so OK during a run still stores the value
    // shown.
    ui->chkKeyboardControl->setEnabled(enabled);
}

void frmSettings::fitStackToShownPage()
{
    // Only the shown page decides how far the page area scrolls: a short page
    // gets no scroll bar for the height of the tallest.
    const QWidget *shown = ui->stackedWidget->currentWidget();
    for (int page = 0; page < ui->stackedWidget->count(); ++page) {
        QWidget *widget = ui->stackedWidget->widget(page);
        // The stack takes its size hint from the largest page, but a page with an Ignored policy
        // counts as zero in that direction. With all others ignored, the shown page alone sets the
        // size.
        const QSizePolicy::Policy policy
            = widget == shown ? QSizePolicy::Preferred : QSizePolicy::Ignored;
        widget->setSizePolicy(policy, policy);
    }
    // Makes the surrounding layout ask for the size hint again after the policies have changed.
    ui->stackedWidget->updateGeometry();
}

void frmSettings::fillCategories()
{
    // Category rows and stack pages are matched by number in showMacro() and
    // on_listCategoriesRowChanged(). Each page therefore needs a group box: skipping page 2, say,
    // would give row 2 to page 3 and shift the rest. The first box found names the category.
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
    // The first item added to an empty combo becomes current. Without the blocker that would
    // preview the first theme while the list is only being filled.
    const QSignalBlocker blocker(ui->cboTheme);
    ui->cboTheme->clear();
    // The whole theme travels as item data, so the preview slot can apply it without looking it up
    // by title.
    for (const Theme &theme : themes)
        ui->cboTheme->addItem(theme.title(), QVariant::fromValue(theme));
}

void frmSettings::updateAdvancedModeCheck()
{
    const AdvancedMode *mode = AdvancedMode::instance();
    // With no AdvancedMode object the box is hidden, the same as when the mode is not supported.
    ui->chkAdvancedMode->setVisible(mode && mode->isSupported());
}

void frmSettings::updatePlasmaWidgets()
{
    // No controller at all is a controller without plasma.
    const controller::Controller *cnc = MainProviderInheritable::controller();
    const controller::CncInfo *info = cnc ? cnc->info.object() : nullptr;
    const bool plasma = info && info->hasPlasmaThc();
    // The elements of a braced list in a range-based for must share one type, hence the casts to
    // QWidget.
    for (QWidget *widget : { ui->w_plasma, static_cast<QWidget *>(ui->sb_plasmaSize),
             static_cast<QWidget *>(ui->lbl_PlasmaColor),
             static_cast<QWidget *>(ui->clpPlasmaTorchOffColor),
             static_cast<QWidget *>(ui->lbl_torchColor),
             static_cast<QWidget *>(ui->clpPlasmaTorchOnColor) })
        widget->setVisible(plasma);
}

bool frmSettings::updateAdvancedModeWidgets()
{
    updateAdvancedModeCheck();
    const AdvancedMode *mode = AdvancedMode::instance();
    const bool advanced = mode && mode->isEnabled();
    ui->w_tanBlade->setVisible(advanced);
    ui->lbl_tabBladeColor->setVisible(advanced);
    ui->clpTanBladeColor->setVisible(advanced);
    return advanced;
}

// The type passed in is the one just chosen on the page and is not stored yet, so the command
// fields are loaded by it rather than by the stored type. Both fields are overwritten: text typed
// for the earlier type gives way to what is stored for the new one.
void frmSettings::onMachineTypeChanged(machine::MachineType type)
{
    updateAdvancedModeCheck();
    updatePlasmaWidgets();
    loadSafePositionCommand(type);
    loadAxisReturnCommand(type);
}

void frmSettings::initTaskMacroLists()
{
    // Loading false into a box that is already unchecked emits no stateChanged, so the slots would
    // not hide these lists. They start hidden, and a box that becomes checked shows its list.
    ui->w_beforeMacrolList->hide();
    ui->w_afterMacrolList->hide();
    loadTaskMacros();
}

void frmSettings::loadTaskMacros()
{
    if (!m_settings)
        return;
    ui->w_beforeMacrolList->setMacroIds(m_settings->macroBefore.value());
    ui->w_afterMacrolList->setMacroIds(m_settings->macroAfter.value());
}

void frmSettings::storeTaskMacros()
{
    // An equal value is not set again, so an untouched list announces no change. There is no null
    // check on m_settings because storing is reached only through done(), after its
    // isInitialised() test.
    const auto store = [](SettingsAttribute<QString> &attribute, const QString &text) {
        if (attribute.value() != text)
            attribute.setValue(text);
    };
    store(m_settings->macroBefore, ui->w_beforeMacrolList->macroIds());
    store(m_settings->macroAfter, ui->w_afterMacrolList->macroIds());
}

void frmSettings::loadSafePositionCommand(int kind)
{
    if (m_settings)
        ui->txtSafeCommand->setText(m_settings->safePositionCommandAttribute(kind).value());
}

void frmSettings::storeSafePositionCommand()
{
    m_settings->setSafePositionCommand(ui->txtSafeCommand->text());
}

void frmSettings::loadAxisReturnCommand(int kind)
{
    if (!m_settings)
        return;
    if (kind == MainSettings::CurrentKind)
        kind = m_settings->machineType.value();
    ui->lbl_moveToZero->setText(
        kind == 0 ? tr("Move to working X=0,Y=0:") : tr("Move to working X=0,Z=0:"));
    ui->txtAxisReturnCommand->setText(m_settings->axisReturnCommandAttribute(kind).value());
}

void frmSettings::storeAxisReturnCommand()
{
    m_settings->setAxisReturnCommand(ui->txtAxisReturnCommand->text());
}

void frmSettings::fillControllers()
{
    ui->cb_controllers->clear();
    // The map runs through its keys in ascending order, so the rows are sorted by controller
    // number. The number is kept as item data for the backup button to read. A refill drops the
    // earlier choice and makes the first row current.
    const QMap<int, QString> rows = CncBaseSettings().controllers();
    for (auto row = rows.cbegin(); row != rows.cend(); ++row)
        ui->cb_controllers->addItem(row.value(), row.key());
}

QString frmSettings::askBackupFileName(const QString &defaultName)
{
    return QFileDialog::getSaveFileName(this, tr("Save as"),
        QStringLiteral("%1/%2").arg(QApplication::applicationDirPath(), defaultName),
        tr("DBase file (*.db)"));
}

void frmSettings::on_pushButtonControllerBackup_clicked()
{
    const QString fileName = askBackupFileName(QStringLiteral("config_bkp.db"));
    // The name is empty when the file dialog was cancelled.
    if (fileName.isEmpty())
        return;
    const int controllerId = ui->cb_controllers->currentData(Qt::UserRole).toInt();
    setCursor(Qt::WaitCursor);
    const bool copied = backupController(fileName, controllerId);
    setCursor(Qt::ArrowCursor);
    // A failure has already been reported inside backupController(), so only success is announced
    // here.
    if (copied) {
        QMessageBox::information(this, tr("Settings backup"),
            tr("Settings saved to file:\n%1").arg(fileName), QMessageBox::Ok);
    }
}

// The copy is made in a folder of its own beside the chosen file, which no
// other program writes into, and then renamed over the earlier backup: the
// rename replaces it in one step or leaves it as it was.
bool frmSettings::backupController(const QString &fileName, int controllerId)
{
    // Logs the reason, shows it and returns false, so that each failed step below can leave with a
    // single return.
    const auto fail = [this, &fileName](const QString &why) {
        qWarning() << "Settings backup failed:" << fileName << why;
        QMessageBox::critical(this, tr("Settings backup"),
            tr("The settings could not be saved to file:\n%1\n%2").arg(fileName, why));
        return false;
    };
    const SettingsBase *live = applicationDatabase();
    // Moving the copy onto this file would replace the database in use with the rows of one
    // controller.
    if (live && isSameFile(fileName, live->filePath()))
        return fail(tr("It is the machine database itself."));

    // The folder lies beside the target because a rename cannot cross file systems. Its X's are
    // replaced to give an unused name, and the folder is removed with whatever is left in it on
    // each way out of this method.
    const QTemporaryDir folder(
        QFileInfo(fileName).absoluteDir().filePath(QStringLiteral("backup-XXXXXX")));
    if (!folder.isValid())
        return fail(folder.errorString());
    const QString partName = folder.filePath(QStringLiteral("backup.db"));
    if (!CncBaseSettings().backupController(partName, controllerId))
        return fail(tr("The copy failed."));
    // QFile::rename() refuses a name that is already taken, which is the usual case when an
    // earlier backup is replaced. The C function needs both names in the file system's own
    // encoding.
    if (std::rename(
            QFile::encodeName(partName).constData(), QFile::encodeName(fileName).constData())
        != 0)
        return fail(tr("The copy cannot be moved into place: %1").arg(qt_error_string(errno)));
    return true;
}
