/*
 * Lists the hub's pendants in a combo box whose first entry stands for none, and shows a picture
 * for the one picked. Each devicesUpdated rebuilds the list and selects the pendant from the
 * settings again, so a pick not yet applied is lost then. Without a hub only the first entry
 * remains.
 */
#include "app/remotecontrolwidget.h"

#include "app/managers.h"
#include "app/remotecontrol.h"
#include "services/gamepad/gamepadimages.h"

#include "ui_remotecontrolwidget.h"

// Q_INIT_RESOURCE declares its function where it stands, which must be the
// global namespace.
static void initRemoteImages() { Q_INIT_RESOURCE(remote_images); }

namespace {

// Must equal the driver's name to the letter, as it is compared with the chosen text.
const char pictureName[] = "XHC WHB04B";
const char pictureStyle[] = "image: url(:/images/whb04b.png)";

} // namespace

RemoteControlWidget::RemoteControlWidget(QWidget *parent)
    : QWidget(parent)
    , ui(std::make_unique<Ui::RemoteControlWidget>())
    , m_remoteControl(Managers::remoteControl())
{
    // The pictures live in static libraries, which the linker would
    // otherwise leave out.
    static const bool registered = (initRemoteImages(), registerGamepadImages(), true);
    Q_UNUSED(registered)
    ui->setupUi(this);
    if (m_remoteControl) {
        connect(m_remoteControl, &remote_control::RemoteControl::devicesUpdated, this,
            &RemoteControlWidget::fillDevices);
    }
    // The hub may have reported its devices before this page existed, so the first fill does not
    // wait for the signal.
    fillDevices();
}

RemoteControlWidget::~RemoteControlWidget() = default;

void RemoteControlWidget::fillDevices()
{
    ui->cbDevice->clear();
    ui->cbDevice->addItem(tr("No"));
    if (!m_remoteControl)
        return;
    // The remembered pendant stays a choice while unplugged: without it, OK
    // would forget it.
    const QString remembered = m_remoteControl->selectedDevice();
    const QStringList &attached = m_remoteControl->deviceNames();
    if (!remembered.isEmpty() && !attached.contains(remembered))
        ui->cbDevice->addItem(remembered);
    ui->cbDevice->addItems(attached);
    // A name that is not found gives -1, which becomes 0, the entry for none.
    ui->cbDevice->setCurrentIndex(qMax(0, currentDeviceIndex()));
}

int RemoteControlWidget::currentDeviceIndex() const
{
    if (!m_remoteControl)
        return -1;
    return ui->cbDevice->findText(
        m_remoteControl->selectedDevice(), Qt::MatchExactly | Qt::MatchCaseSensitive);
}

// Index 0 is the entry for none and -1 an empty box; both give an empty name, so the translated
// "No" never reaches the hub.
QString RemoteControlWidget::chosenDevice() const
{
    return ui->cbDevice->currentIndex() <= 0 ? QString() : ui->cbDevice->currentText();
}

void RemoteControlWidget::apply()
{
    if (m_remoteControl)
        m_remoteControl->setSelectedDevice(chosenDevice());
}

void RemoteControlWidget::on_refreshButton_clicked()
{
    if (m_remoteControl)
        m_remoteControl->refresh();
}

void RemoteControlWidget::on_cbDevice_currentIndexChanged(int)
{
    ui->devImage->setStyleSheet(chosenDevice() == QLatin1String(pictureName)
            ? QString::fromLatin1(pictureStyle)
            : QString());
}
