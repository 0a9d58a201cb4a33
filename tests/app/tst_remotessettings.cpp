/*
 * Runs the settings window for pendants and gamepads inside the live application and checks its
 * effect on widgets, stored settings, a USB bus in memory and the lines a board receives. main
 * installs a bus factory before the application starts; initTestCase then picks up the bus it made
 * and adds a board and a gamepad platform, and these last for the whole run. A test plugs devices,
 * opens the window through its menu action, works widgets found by object name and closes it with
 * a button. init and cleanup reset the stored profiles, device settings, window and pads between
 * tests, while a pendant must be unplugged by the test that plugged it.
 */
#include "app/remotecontrol.h"
#include "app/remotecontrolsettings.h"
#include "input/hotkey/hotkeys.h"
#include "input/remote_control/usbbackend.h"
#include "services/gamepad/gamepad.h"
#include "services/gamepad/gamepadmanager.h"
#include "services/gamepad/gamepadtable.h"
#include "services/gamepad/gamepadview.h"
#include "services/gamepad/gamepadwidget.h"
#include "settings/database/gamepadsettings.h"
#include "settings/database/mainprovider.h"
#include "settings/database/settingsbase.h"
#include "ui/panels/panelboard.h"

#include "support/fakegamepadplatform.h"
#include "support/fakeusbbackend.h"

#include <QAction>
#include <QComboBox>
#include <QFrame>
#include <QGraphicsEllipseItem>
#include <QPushButton>
#include <QScreen>
#include <QSplitter>
#include <QTabBar>
#include <QTabWidget>

#include <memory>
#include <vector>

using hotkey::HotKeys;
using support::FakeUsbBackend;

namespace {

// Filled by the factory in main. Shared ownership lets the test hold the same bus object that the
// factory returned to its caller, so plugging here is seen there.
std::vector<std::shared_ptr<FakeUsbBackend>> buses;

const QString pendantName = QStringLiteral("XHC WHB04B");
constexpr quint16 pendantVendor = 0x10CE;
constexpr quint16 pendantProduct = 0xEB93;
const QString padName = QStringLiteral("Pad");

MainSettings *settings() { return Managers::mainSettings(); }
GamepadManager *manager() { return GamepadManager::instance(); }
remote_control::RemoteControl *hub() { return Managers::remoteControl(); }

// Keeps the order of the box, so comparing with a list checks the positions as well as the texts.
QStringList itemTexts(const QComboBox *box)
{
    QStringList texts;
    for (int i = 0; i < box->count(); ++i)
        texts << box->itemText(i);
    return texts;
}

// Moves a box's choice with the keyboard, as the operator would.
void choose(QComboBox *box, const QString &text)
{
    // findText gives -1 for a missing text. The failed check then returns from this helper only;
    // the calling test goes on.
    const int target = box->findText(text);
    QVERIFY2(target >= 0, qPrintable(text));
    box->setFocus();
    // Home first goes to index 0, so the number of Down keys equals the target index whatever was
    // chosen before. In the list "No", "XHC WHB04B" the pendant has index 1 and takes one Down.
    QTest::keyClick(box, Qt::Key_Home);
    for (int i = 0; i < target; ++i)
        QTest::keyClick(box, Qt::Key_Down);
    QCOMPARE(box->currentText(), text);
}

void click(QWidget *window, const char *button)
{
    auto *pushButton = window->findChild<QPushButton *>(QLatin1String(button));
    QVERIFY(pushButton);
    QTest::mouseClick(pushButton, Qt::LeftButton);
}

// Emits the device's own signal, so a press takes the path of the connected slots instead of
// calling an action directly. The pad must have a device.
void press(Gamepad *pad, bool down) { Q_EMIT pad->device()->buttonAChanged(down); }

// Finds the profile by its number alone, the first part of the key, and ignores its name. Without
// a profile 1 the result is an empty map.
GamepadSettings::Bindings storedProfile()
{
    const QMap<GamepadSettings::Profile, GamepadSettings::Bindings> profiles
        = GamepadSettings().loadProfiles();
    for (auto it = profiles.cbegin(); it != profiles.cend(); ++it) {
        if (it.key().first == 1)
            return it.value();
    }
    return {};
}

} // namespace

// The window "Remotes and gamepads" of the running application, opened from
// the main window's menu and driven by clicks and keys: the pendant page on
// a bus in memory, the gamepad page with pads a stand-in platform plugs, and
// what the pad then does on the wire.
class tst_RemotesSettings : public QObject
{
    Q_OBJECT

    std::unique_ptr<PanelBoard> m_board;
    std::shared_ptr<FakeUsbBackend> m_bus;
    support::FakeGamepadPlatform *m_platform = nullptr;
    // Becomes null when the window is destroyed, which is how closeWindow and cleanup know that it
    // is really gone and not just hidden.
    QPointer<RemoteControlSettings> m_window;

    RemoteControlSettings *openWindow()
    {
        auto *entry
            = mainWindow()->findChild<QAction *>(QStringLiteral("actionRemotes_and_joysticks"));
        if (!entry)
            return nullptr;
        // Triggering the action returns no window, so the new one is found as the child that was
        // not there before. A window left from earlier cannot be mistaken for it.
        const QList<RemoteControlSettings *> before
            = mainWindow()->findChildren<RemoteControlSettings *>();
        entry->trigger();
        for (RemoteControlSettings *window :
            mainWindow()->findChildren<RemoteControlSettings *>()) {
            if (!before.contains(window))
                m_window = window;
        }
        // Mouse and key events need a window that is on the screen. Callers get null when no
        // window came or it was not exposed in time.
        if (!m_window || !QTest::qWaitForWindowExposed(m_window))
            return nullptr;
        return m_window;
    }
    QComboBox *pendants() const
    {
        // Both pages have a box called "cbDevice", so the search starts from the page and not from
        // the window; pads() does the same for the other one.
        return m_window->findChild<QWidget *>("tab_controlPanel")
            ->findChild<QComboBox *>("cbDevice");
    }
    // The gamepad page, shown by a click on its tab.
    GamepadWidget *gamepadPage()
    {
        auto *tabs = m_window->findChild<QTabWidget *>("tabWidget");
        QTabBar *bar = tabs->tabBar();
        QTest::mouseClick(bar, Qt::LeftButton, {}, bar->tabRect(1).center());
        auto *page = m_window->findChild<GamepadWidget *>("tab_gamepad");
        // Null also when the page exists but the click did not bring it to the front, so a
        // caller's check covers the tab switch too.
        return page && page->isVisible() ? page : nullptr;
    }
    QComboBox *pads(GamepadWidget *page) const { return page->findChild<QComboBox *>("cbDevice"); }
    QComboBox *choiceOf(GamepadWidget *page, const QString &input) const
    {
        // Column 0 holds the input's name and column 1 the box with its action. An input without a
        // row gives null.
        auto *table = page->findChild<GamepadTable *>();
        for (int row = 0; row < table->rowCount(); ++row) {
            if (table->item(row, 0)->text() == input)
                return qobject_cast<QComboBox *>(table->cellWidget(row, 1));
        }
        return nullptr;
    }
    void closeWindow(const char *button)
    {
        QVERIFY(m_window);
        click(m_window, button);
        // The window is destroyed only after events have run, so this waits. Pointers to its
        // widgets are dangling from here on.
        QTRY_VERIFY(!m_window);
    }
    static void storeProfile(const GamepadSettings::Bindings &bindings)
    {
        // Number 1 is the one storedProfile looks for. Tests call this before the pad is plugged
        // in, so that the pad starts with the stored map.
        GamepadSettings().saveProfile({ 1, QStringLiteral("Profile 1") }, bindings);
    }
    // The pad named as saved, plugged in, current and bound.
    Gamepad *plugPad()
    {
        // init has stored this name as the chosen gamepad, which is what makes the pad current.
        // With another name stored there is no current pad, so callers check for null.
        m_platform->plug(1, padName);
        return manager()->current();
    }
    static const QList<QByteArray> &machineZero()
    {
        // What the board receives for "Move to machine origin XYZ": Z goes to machine zero in a
        // line of its own before X and Y move.
        static const QList<QByteArray> lines { "G21", "G90", "G53G0Z0", "G53G0X0Y0" };
        return lines;
    }

private Q_SLOTS:
    void initTestCase()
    {
        QTRY_VERIFY(mainWindow());
        // The application makes its bus while events run, hence the wait. front() below needs the
        // list to be non-empty.
        QTRY_COMPARE(int(buses.size()), 1);
        m_bus = buses.front();
        m_board = std::make_unique<PanelBoard>(PanelBoard::jogSettings());
        m_board->fields = "|H:1,7";
        QVERIFY(m_board->connect());
        m_platform = new support::FakeGamepadPlatform;
        manager()->setPlatform(m_platform);
    }

    void init()
    {
        // With no stored profile a pad takes its default map, on which pressWhileOpen relies for
        // Button A.
        QVERIFY(
            applicationDatabase()->executeCommand(QStringLiteral("DELETE FROM gamepad_profile")));
        settings()->gamepadDevice.setValue(padName);
        settings()->remoteControlDevice.setValue(QString());
        // The result is dropped on purpose: lines left from earlier steps must not count in this
        // test's first comparison.
        m_board->linesUntilMarker();
    }

    void cleanup()
    {
        // Qt Test calls this after a failed test as well, when the window may still be open.
        if (m_window)
            m_window->close();
        QTRY_VERIFY(!m_window);
        // Clearing the platform's list is not enough; the manager drops its pads on the refresh.
        m_platform->pads.clear();
        manager()->refresh();
    }

    void pendantChoice_data()
    {
        QTest::addColumn<bool>("plugged");
        QTest::addColumn<QString>("remembered");
        QTest::addColumn<QStringList>("items");
        QTest::addColumn<QString>("shown");
        QTest::addColumn<QString>("afterOk");
        QTest::newRow("none, nothing remembered") << false << "" << QStringList { "No" } << "No"
                                                  << "";
        // Forgetting it would leave it closed when plugged in again.
        QTest::newRow("remembered, unplugged")
            << false << pendantName << QStringList { "No", pendantName } << pendantName
            << pendantName;
        // A pendant that is both remembered and plugged in is listed once, not twice.
        QTest::newRow("remembered, plugged")
            << true << pendantName << QStringList { "No", pendantName } << pendantName
            << pendantName;
    }

    // The box lists the remembered pendant after "No", plugged in or not,
    // and OK keeps it.
    void pendantChoice()
    {
        QFETCH(bool, plugged);
        QFETCH(QString, remembered);
        QFETCH(QStringList, items);
        QFETCH(QString, shown);
        QFETCH(QString, afterOk);
        int device = 0;
        if (plugged) {
            device = m_bus->plug(pendantVendor, pendantProduct);
            hub()->refresh();
            // The names change some time after the refresh, so they are waited for before the
            // window reads them.
            QTRY_COMPARE(hub()->deviceNames(), QStringList { pendantName });
        }
        settings()->remoteControlDevice.setValue(remembered);
        QVERIFY(openWindow());
        QCOMPARE(itemTexts(pendants()), items);
        QCOMPARE(pendants()->currentText(), shown);
        auto *picture = m_window->findChild<QFrame *>("devImage");
        // The picture depends on the name shown, not on the bus: the unplugged row expects it too.
        QCOMPARE(picture->styleSheet(),
            shown == pendantName ? QStringLiteral("image: url(:/images/whb04b.png)") : QString());
        // Only gamepads edited: the pendant stays.
        QVERIFY(gamepadPage());
        closeWindow("okButton");
        QCOMPARE(settings()->remoteControlDevice.value(), afterOk);
        if (plugged) {
            // The bus is shared by the whole run, so a pendant left on it would change the lists
            // later tests expect.
            m_bus->unplug(device);
            hub()->refresh();
            QTRY_COMPARE(hub()->deviceNames(), QStringList());
        }
    }

    // "No" and Apply forget the pendant and close it; Cancel after a choice
    // keeps what was remembered; the picture follows the choice at once.
    void choosingAPendant()
    {
        const int device = m_bus->plug(pendantVendor, pendantProduct);
        hub()->refresh();
        QTRY_COMPARE(hub()->deviceNames(), QStringList { pendantName });
        // Also remembers the name: init cleared the setting, yet the check after Cancel expects
        // the pendant there.
        hub()->setSelectedDevice(pendantName);
        const QString opened = QStringLiteral("open %1").arg(device);
        QTRY_VERIFY(m_bus->count(opened) >= 1);
        const QString closed = QStringLiteral("close %1").arg(device);
        // The bus log runs on, so Apply is measured against this count: after 2 earlier closes
        // there must be 3, exactly one more.
        const int closes = m_bus->count(closed);

        QVERIFY(openWindow());
        auto *picture = m_window->findChild<QFrame *>("devImage");
        choose(pendants(), "No");
        QCOMPARE(picture->styleSheet(), QString());
        closeWindow("cancelButton");
        QCOMPARE(settings()->remoteControlDevice.value(), pendantName);

        QVERIFY(openWindow());
        choose(pendants(), "No");
        click(m_window, "applyButton");
        QCOMPARE(settings()->remoteControlDevice.value(), QString());
        QTRY_COMPARE(m_bus->count(closed), closes + 1);
        choose(pendants(), pendantName);
        // Looked up again because `picture` belonged to the first window, which Cancel has
        // destroyed.
        QCOMPARE(m_window->findChild<QFrame *>("devImage")->styleSheet(),
            QStringLiteral("image: url(:/images/whb04b.png)"));
        // Cancel goes back to what Apply stored, not to what was set when the window opened.
        closeWindow("cancelButton");
        QCOMPARE(settings()->remoteControlDevice.value(), QString());
        m_bus->unplug(device);
        hub()->refresh();
        QTRY_COMPARE(hub()->deviceNames(), QStringList());
    }

    // With the page open a press lights its marker and finds its row, and
    // fires nothing; once the window closes the pad moves the machine again.
    void pressWhileOpen()
    {
        Gamepad *pad = plugPad();
        QVERIFY(pad);
        QVERIFY(openWindow());
        GamepadWidget *page = gamepadPage();
        QVERIFY(page);
        QCOMPARE(pads(page)->currentText(), padName);
        auto *table = page->findChild<GamepadTable *>();
        QCOMPARE(table->rowCount(), 24);
        QCOMPARE(table->item(0, 0)->text(), "Button Up");
        QCOMPARE(table->item(23, 0)->text(), "Button A");
        QCOMPARE(choiceOf(page, "Button A")->currentText(), "Move to machine origin XYZ");

        auto *view = page->findChild<GamepadView *>();
        // Graphics items are not QObjects, so qobject_cast cannot be used. The cast gives null for
        // a marker of another shape.
        auto *marker = dynamic_cast<QGraphicsEllipseItem *>(view->marker(Gamepad::BUTTON_A));
        QVERIFY(marker);
        QCOMPARE(marker->rect(), QRectF(358, 109, 30, 30));
        QCOMPARE(marker->brush().color(), QColor(Qt::green));
        QVERIFY(!marker->isVisible());
        // The checks follow without a wait, so the page has to react within the signal's emission.
        press(pad, true);
        QVERIFY(marker->isVisible());
        QCOMPARE(table->currentRow(), 23);
        press(pad, false);
        QVERIFY(!marker->isVisible());
        QCOMPARE(m_board->linesUntilMarker(), QList<QByteArray>());

        closeWindow("cancelButton");
        press(pad, true);
        press(pad, false);
        // Press and release together give the four lines once; the release adds nothing.
        QCOMPARE(m_board->linesUntilMarker(), machineZero());
    }

    // Apply stores the map as profile 1 and the pad's name; a stored action
    // the page cannot offer shows "-" and is stored again as it was.
    void applyStoresTheMap()
    {
        storeProfile({ { Gamepad::BUTTON_B, int(HotKeys::JOG_MOD_FAST) } });
        // Names a pad that is not plugged in, so the one plugged next does not become current by
        // itself.
        settings()->gamepadDevice.setValue(QStringLiteral("Elsewhere"));
        m_platform->plug(1, padName);
        QVERIFY(!manager()->current());
        QVERIFY(openWindow());
        GamepadWidget *page = gamepadPage();
        QVERIFY(page);
        QCOMPARE(itemTexts(pads(page)), (QStringList { "No", padName }));
        QCOMPARE(pads(page)->currentText(), "No");
        choose(pads(page), padName);
        // The choice takes effect at once, before Apply; only the stored name waits for the
        // button.
        QVERIFY(manager()->current());
        QCOMPARE(choiceOf(page, "Button B")->currentText(), "-");
        choose(choiceOf(page, "Button A"), "Feed XY next");
        click(m_window, "applyButton");
        const GamepadSettings::Bindings stored = storedProfile();
        QCOMPARE(stored.value(Gamepad::BUTTON_A).toInt(), int(HotKeys::JOG_FEED_XY_NEXT));
        // The box for Button B showed "-", so this value can only survive if Apply keeps the
        // action it could not show.
        QCOMPARE(stored.value(Gamepad::BUTTON_B).toInt(), int(HotKeys::JOG_MOD_FAST));
        QCOMPARE(settings()->gamepadDevice.value(), padName);
    }

    // Cancel puts the stored map back into the pad.
    void cancelRestoresTheMap()
    {
        storeProfile({ { Gamepad::BUTTON_A, int(HotKeys::W_HOME) } });
        Gamepad *pad = plugPad();
        QVERIFY(pad);
        QVERIFY(openWindow());
        GamepadWidget *page = gamepadPage();
        QVERIFY(page);
        choose(choiceOf(page, "Button A"), "-");
        // The page edits the live map at once, with "-" as 0. This is why Cancel has something to
        // undo.
        QCOMPARE(pad->mapping().value(Gamepad::BUTTON_A).toInt(), 0);
        closeWindow("cancelButton");
        QCOMPARE(pad->mapping().value(Gamepad::BUTTON_A).toInt(), int(HotKeys::W_HOME));
    }

    // A pad plugged in while the page shows rebuilds the manager's list: the
    // page lists the new pads and keeps none of the old.
    void padPluggedWhileOpen()
    {
        Gamepad *pad = plugPad();
        QVERIFY(pad);
        QVERIFY(openWindow());
        GamepadWidget *page = gamepadPage();
        QVERIFY(page);
        choose(choiceOf(page, "Button A"), "Feed XY next");
        m_platform->plug(2, QStringLiteral("Other"));
        QTRY_COMPARE(itemTexts(pads(page)), (QStringList { "No", padName, "Other" }));
        // After the rebuild the page stands on "No", so the table has no rows and the unsaved
        // choice for Button A is gone.
        QCOMPARE(page->findChild<GamepadTable *>()->rowCount(), 0);
        // Still nothing fires while the page shows.
        Gamepad *current = manager()->current();
        // Fetched anew, since `pad` came from the list that the second plug replaced.
        QVERIFY(current);
        press(current, true);
        press(current, false);
        QCOMPARE(m_board->linesUntilMarker(), QList<QByteArray>());
        click(m_window, "applyButton");
        closeWindow("okButton");
        // The box's own text is stored, even though the manager still had a current pad.
        QCOMPARE(settings()->gamepadDevice.value(), "No");
    }

    // On a screen smaller than the form OK, Cancel and Apply stay on it; the
    // picture shares the page with the table until the handle is moved.
    void fitsTheScreen()
    {
        QVERIFY(openWindow());
        const QRect room = m_window->screen()->availableGeometry();
        // A precondition: on a wider screen the form would fit anyway and the checks below would
        // prove nothing.
        QVERIFY2(room.width() < 1000, "the offscreen screen is smaller than the form");
        QVERIFY(room.contains(m_window->frameGeometry()));
        auto *apply = m_window->findChild<QPushButton *>("applyButton");
        QVERIFY(room.contains(QRect(apply->mapToGlobal(QPoint()), apply->size())));

        // Cleared before the page is shown, so that a position saved by another test does not
        // replace the even split.
        settings()->splitGamepad.setValue(QByteArray());
        GamepadWidget *page = gamepadPage();
        QVERIFY(page);
        const QList<int> sizes = page->findChild<QSplitter *>("splitter")->sizes();
        // An odd total cannot be halved: 401 pixels give 200 and 201, hence the tolerance of one.
        QVERIFY2(qAbs(sizes.value(0) - sizes.value(1)) <= 1,
            qPrintable(QStringLiteral("%1 and %2").arg(sizes.value(0)).arg(sizes.value(1))));
    }

    // The splitter comes back where it was left.
    void splitterRemembered()
    {
        QVERIFY(plugPad());
        QVERIFY(openWindow());
        GamepadWidget *page = gamepadPage();
        QVERIFY(page);
        auto *splitter = page->findChild<QSplitter *>("splitter");
        const int total = splitter->sizes().value(0) + splitter->sizes().value(1);
        // The second part is the remainder, so the sum stays equal to the total: 402 gives 100 and
        // 302.
        splitter->setSizes({ total / 4, total - total / 4 });
        // Read back because the splitter may adjust the request to its widgets' minimum sizes;
        // these are the values to find again.
        const QList<int> sizes = splitter->sizes();
        closeWindow("okButton");
        QVERIFY(!settings()->splitGamepad.value().isEmpty());
        QVERIFY(openWindow());
        page = gamepadPage();
        QVERIFY(page);
        QCOMPARE(page->findChild<QSplitter *>("splitter")->sizes(), sizes);
    }
};

int main(int argc, char *argv[])
{
    // Has to be in place before the application starts, or the application would not get the bus
    // in memory.
    remote_control::UsbBackend::setFactory([] {
        buses.push_back(std::make_shared<FakeUsbBackend>());
        return buses.back();
    });
    const int result = runInApplication<tst_RemotesSettings>(argc, argv);
    remote_control::UsbBackend::setFactory({});
    return result;
}

#include "tst_remotessettings.moc"
