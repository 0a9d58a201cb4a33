#pragma once

#include "controller/machinetype.h"
#include "settings/adapters/settingsadapter.h"

#include "settings/database/theme.h"

#include <QDialog>
#include <QUuid>

class QIntValidator;

namespace Ui {
class frmSettings;
}

namespace settings_adapter {

// The dialog's own controls, from the sender options to the colours.
class frmSettings : public SettingsAdapter<Ui::frmSettings>
{
public:
    using SettingsAdapter::SettingsAdapter;

    QList<ui_binders::UIBinder *> getBinders(
        Ui::frmSettings *form, MainSettings *settings) override;
};

} // namespace settings_adapter

Q_DECLARE_INTERFACE(settings_adapter::frmSettings, "settings_adapter::frmSettings")

class IMainExecutor;

// The settings dialog. It edits the application's settings in place: the
// controls hold the unsaved values, OK stores them (each changed setting
// announces its change at once), any other close shows the stored values
// again, which also takes back the theme and fonts it previewed. It never
// writes the settings file.
class frmSettings : public QDialog, public settings_adapter::frmSettings
{
    Q_OBJECT
    Q_INTERFACES(settings_adapter::frmSettings)
public:
    // While the executor runs a program, keyboard control cannot be changed.
    explicit frmSettings(QWidget *parent = nullptr, IMainExecutor *executor = nullptr);
    ~frmSettings() override;

    // Opens the macros page at that macro.
    void showMacro(const QUuid &id);

    QList<SettingsAdapterBase *> childAdapters() override;

    void done(int result) override;

protected:
    void showEvent(QShowEvent *event) override;

private Q_SLOTS:
    void on_cmdOK_clicked();
    void on_cmdCancel_clicked();
    void on_cmdDefaults_clicked();
    void on_listCategoriesRowChanged(int row);
    void on_cb_MillType_currentIndexChanged(int index);
    void on_radDrawModeVectors_toggled(bool checked);
    void on_radDrawModeRaster_toggled(bool checked);
    void on_radGrayscaleS_toggled(bool checked);
    void on_radGrayscaleZ_toggled(bool checked);
    void on_cboTheme_currentIndexChanged(int index);
    void on_cboFontSize_currentTextChanged(const QString &text);
    void on_cboFontSizeCoordinates_currentTextChanged(const QString &text);
    void on_cboFontFamily_currentTextChanged(const QString &text);
    void on_pushButtonControllerBackup_clicked();
    void on_chkMacroBeforeTask_stateChanged(int);
    void on_chkMacroAfterTask_stateChanged(int);
    void disableKeyboardControl();
    void enableKeyboardControl();
    void fillControllers();

private:
    void fitStackToShownPage();
    void fillCategories();
    void fillThemes();
    void updateAdvancedModeCheck();
    void updatePlasmaWidgets();
    // Shows the blade's controls in advanced mode; returns whether it is on.
    bool updateAdvancedModeWidgets();
    void onMachineTypeChanged(machine::MachineType type);
    void setKeyboardControlEnabled(bool enabled);
    void initTaskMacroLists();
    void loadTaskMacros();
    void storeTaskMacros();
    // A kind of 2 stands for the stored machine type.
    void loadSafePositionCommand(int kind);
    void storeSafePositionCommand();
    void loadAxisReturnCommand(int kind);
    void storeAxisReturnCommand();
    void storeSettings();
    void storeEveryPage();
    // Shows the stored values again and takes back every preview.
    void discardChanges();
    // Whether the text is a size the shared validator accepts as it stands.
    bool isWholeSize(const QString &text) const;
    QString askBackupFileName(const QString &defaultName);
    // Copies the controller's rows to the file; false with a message shown.
    bool backupController(const QString &fileName, int controllerId);

    Ui::frmSettings *ui;
    MainSettings *m_settings = nullptr;
    QIntValidator *m_wholeSizes = nullptr;
    Theme m_themeAtOpen;
    // Whether a theme or font was previewed since the dialog opened, and
    // whether previews wait while the stored values go back in.
    bool m_previewed = false;
    bool m_previewsHeld = false;
};
