#include "app/remotecontrolsettings.h"

#include "gui/guihelpers.h"
#include "gui/thememanager.h"
#include "settings/windowgeometrymanager.h"

#include "ui_remotecontrolsettings.h"

RemoteControlSettings::RemoteControlSettings(QWidget *parent)
    : QMainWindow(parent)
    , ui(std::make_unique<Ui::RemoteControlSettings>())
{
    ui->setupUi(this);
    if (ThemeManager *theme = ThemeManager::instance())
        theme->attachToolButtons(this);
    if (WindowGeometryManager *geometry = WindowGeometryManager::instance())
        geometry->manage(this);
}

RemoteControlSettings::~RemoteControlSettings() = default;

void RemoteControlSettings::showEvent(QShowEvent *event)
{
    QMainWindow::showEvent(event);
    // The form's size, or one kept from a larger screen, may not fit this
    // one: OK and Apply would lie off the screen.
    fitIntoScreen(this);
}

void RemoteControlSettings::closeEvent(QCloseEvent *event)
{
    // The gamepad page binds the current pad again.
    ui->tab_gamepad->close();
    QMainWindow::closeEvent(event);
}

void RemoteControlSettings::on_okButton_clicked()
{
    on_applyButton_clicked();
    close();
}

void RemoteControlSettings::on_cancelButton_clicked()
{
    ui->tab_gamepad->cancel();
    close();
}

void RemoteControlSettings::on_applyButton_clicked()
{
    ui->tab_controlPanel->apply();
    ui->tab_gamepad->apply();
}
