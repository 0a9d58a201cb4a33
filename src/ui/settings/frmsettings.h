#pragma once

#include "settings/adapters/settingsadapter.h"

#include <QDialog>
#include <QUuid>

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

// The settings dialog. It edits the application's settings in place: the
// controls hold the unsaved values, OK stores them (each changed setting
// announces its change at once), any other close shows the stored values
// again. It never writes the settings file.
class frmSettings : public QDialog, public settings_adapter::frmSettings
{
    Q_OBJECT
    Q_INTERFACES(settings_adapter::frmSettings)
public:
    explicit frmSettings(QWidget *parent = nullptr);
    ~frmSettings() override;

    // Opens the macro page at that macro.
    void showMacro(const QUuid &id) { m_macro = id; }
    QUuid shownMacro() const { return m_macro; }

    QList<SettingsAdapterBase *> childAdapters() override;

    void done(int result) override;

private Q_SLOTS:
    void on_cmdOK_clicked();
    void on_cmdCancel_clicked();
    void on_listCategoriesRowChanged(int row);
    void on_cb_MillType_currentIndexChanged(int index);
    void on_radDrawModeVectors_toggled(bool checked);
    void on_radDrawModeRaster_toggled(bool checked);
    void on_radGrayscaleS_toggled(bool checked);
    void on_radGrayscaleZ_toggled(bool checked);

private:
    void fitStackToShownPage();
    void fillCategories();
    void fillThemes();
    // Shows the blade's controls in advanced mode; returns whether it is on.
    bool updateAdvancedModeWidgets();

    Ui::frmSettings *ui;
    QUuid m_macro;
};
