/*
 * Shows the Bluetooth state as a short rich text and rewrites the whole text at each change
 * signal. The constructor connects first and then fills the label once from what the state already
 * holds, so the dialog is never blank while a reply is awaited.
 */
#include "ui/panels/frmbluetoothinfo.h"

#include "controller/bluetoothinfo.h"
#include "controller/bluetoothstate.h"
#include "gui/userinteractionblocker.h"
#include "ui/panels/panelimages.h"
#include "ui/panels/panelstyle.h"
#include "ui_frmbluetoothinfo.h"

frmBluetoothInfo::frmBluetoothInfo(controller::BluetoothState *state, QWidget *parent)
    : QDialog(parent)
    , m_ui(std::make_unique<Ui::frmBluetoothInfo>())
    , m_blocker(new UserInteractionBlocker(this))
{
    registerPanelImages();
    m_ui->setupUi(this);
    // A picture, not a button.
    m_ui->bluetoothButton->installEventFilter(m_blocker);
    setThemeClass(m_ui->bluetoothButton, QStringLiteral("btn"));
    // With the dialog as context the connection ends when the dialog goes, so the state may go on
    // changing afterwards without calling into it.
    connect(
        state, &controller::BluetoothState::changed, this, [this, state] { updateInfo(state); });
    updateInfo(state);
}

frmBluetoothInfo::~frmBluetoothInfo() = default;

void frmBluetoothInfo::updateInfo(const controller::BluetoothState *state)
{
    const controller::BluetoothInfo *info = state->info();
    // One pass, so that a name or PIN holding "%" and a digit stays as sent.
    m_ui->btInfoLabel->setText(
        QStringLiteral("<html><head/><body><p>%1: %2<br/>%3: %4<br/>%5: %6<br/>%7: %8</p>"
                       "</body></html>")
            .arg(tr("Bluetooth configured"), info->isOn() ? tr("On") : tr("Off"), tr("Device name"),
                info->name(), tr("Pin code"), info->pin(), tr("Error code"),
                QString::number(info->errorCode())));
}
