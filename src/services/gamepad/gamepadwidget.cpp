/*
 * Runs the page on which the operator picks a pad and edits its map. The device box drives it:
 * fillDevices, showEvent and the operator change its index, and on_cbDevice_currentIndexChanged
 * then loads the profile and hands the pad to the picture and the table. showEvent has the manager
 * release its pads and closeEvent has it reconnect the current one, so the two belong together.
 */
#include "services/gamepad/gamepadwidget.h"

#include "services/gamepad/gamepad.h"
#include "services/gamepad/gamepadimages.h"
#include "services/gamepad/gamepadmanager.h"
#include "services/mainproviderinheritable.h"
#include "settings/mainsettings.h"

#include "ui_gamepadwidget.h"

#include <QCloseEvent>
#include <QHeaderView>
#include <QShowEvent>

namespace {

constexpr int profileId = 1;
const char pictureFile[] = ":/images/gpxbox360.png";

MainSettings *settings() { return MainProviderInheritable::mainSettings(); }

} // namespace

GamepadWidget::GamepadWidget(QWidget *parent)
    : QWidget(parent)
    , ui(std::make_unique<Ui::GamepadWidget>())
{
    registerGamepadImages();
    // Also connects the on_object_signal slots by name, so renaming a slot or its widget breaks
    // the link without a compile error.
    ui->setupUi(this);
    ui->tw_bindings->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
    ui->cbProfile->addItem(tr("Profile 1"), profileId);
    // After the list is rebuilt, and after the manager bound its current
    // pad again: the pads this page knew are gone.
    if (GamepadManager *manager = GamepadManager::instance()) {
        connect(manager, &GamepadManager::gamepadsRebuilt, this, &GamepadWidget::gamepadsRebuilt,
            Qt::QueuedConnection);
    }
}

GamepadWidget::~GamepadWidget() = default;

void GamepadWidget::fillDevices()
{
    ui->cbDevice->clear();
    // Adding the first item to the cleared box moves its index, so the slot runs here with no pad
    // and m_gamepad becomes null. It leaves the manager's current pad alone then, which lets
    // showEvent select that pad afterwards.
    ui->cbDevice->addItem(QStringLiteral("No"));
    if (const GamepadManager *manager = GamepadManager::instance()) {
        for (Gamepad *gamepad : manager->gamepads())
            ui->cbDevice->addItem(gamepad->name(), QVariant::fromValue(gamepad));
    }
}

void GamepadWidget::showPicture()
{
    ui->graphicsView->setPixmap(QPixmap(QString::fromLatin1(pictureFile)));
}

void GamepadWidget::on_cbDevice_currentIndexChanged(int)
{
    GamepadManager *manager = GamepadManager::instance();
    // "No" carries no data and gives null. Another item's pointer may be stale, so it is only
    // compared with the list, not followed.
    auto *chosen = ui->cbDevice->currentData().value<Gamepad *>();
    // Only a pad the manager still lists: an item may outlive its pad until
    // the page refills.
    m_gamepad = manager && manager->gamepads().contains(chosen) ? chosen : nullptr;
    showPicture();
    if (m_gamepad) {
        // The profile is loaded before setGamepad below, which reads the pad's map into the boxes.
        manager->setCurrent(m_gamepad);
        manager->loadProfile();
        ui->graphicsView->createMarkers();
    }
    ui->graphicsView->connectGamepad(m_gamepad);
    ui->tw_bindings->setGamepad(m_gamepad);
    // This slot runs on each change of the box; without the unique flag every run would add
    // another connection and one press would highlight several times.
    connect(ui->graphicsView, &GamepadView::highlightCell, ui->tw_bindings,
        &GamepadTable::highlightCell, Qt::UniqueConnection);
}

void GamepadWidget::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    GamepadManager *manager = GamepadManager::instance();
    if (!manager)
        return;
    // Presses while the page shows light markers and fire nothing.
    manager->releaseAll();
    fillDevices();
    if (const Gamepad *current = manager->current())
        ui->cbDevice->setCurrentText(current->name());
    if (const MainSettings *stored = settings();
        stored && !stored->splitGamepad.value().isEmpty()) {
        ui->splitter->restoreState(stored->splitGamepad.value());
    } else {
        // Left to the size hints the table takes nearly all and the picture
        // is a sliver: half each until the operator moves the handle.
        const int half = ui->splitter->width() / 2;
        ui->splitter->setSizes({ half, half });
    }
}

void GamepadWidget::closeEvent(QCloseEvent *event)
{
    if (GamepadManager *manager = GamepadManager::instance())
        manager->reconnectCurrent();
    const QByteArray state = ui->splitter->saveState();
    if (MainSettings *stored = settings(); stored && stored->splitGamepad.value() != state)
        stored->splitGamepad.setValue(state);
    QWidget::closeEvent(event);
}

void GamepadWidget::on_refreshButton_clicked()
{
    if (GamepadManager *manager = GamepadManager::instance())
        manager->refresh();
    fillDevices();
}

void GamepadWidget::gamepadsRebuilt()
{
    if (isVisible()) {
        if (GamepadManager *manager = GamepadManager::instance())
            manager->releaseAll();
    }
    // The box is left on "No" after this, since the refill selects no pad.
    fillDevices();
}

void GamepadWidget::apply()
{
    GamepadManager *manager = GamepadManager::instance();
    if (!manager)
        return;
    // With "No" chosen the manager's current pad is set to null, and the word "No" is what gets
    // stored as the device below.
    manager->setCurrent(m_gamepad);
    manager->saveProfile(
        ui->cbProfile->currentData().toInt(), ui->cbProfile->currentText(), m_gamepad);
    const QString device = ui->cbDevice->currentText();
    if (MainSettings *stored = settings(); stored && stored->gamepadDevice.value() != device)
        stored->gamepadDevice.setValue(device);
}

void GamepadWidget::cancel()
{
    GamepadManager *manager = GamepadManager::instance();
    // Without a chosen pad the table has no rows, so there are no edits to undo.
    if (manager && m_gamepad)
        manager->loadProfile();
}
