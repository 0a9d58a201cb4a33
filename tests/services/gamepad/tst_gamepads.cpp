#include "input/hotkey/action.h"
#include "input/hotkey/actions.h"
#include "machine/ijogcontroller.h"
#include "machine/imainexecutor.h"
#include "scripting/macromanager.h"
#include "services/gamepad/gamepad.h"
#include "services/gamepad/gamepadaction.h"
#include "services/gamepad/gamepadmanager.h"
#include "services/gamepad/gamepadplatform.h"
#include "settings/database/gamepadsettings.h"
#include "settings/database/mainprovider.h"
#include "settings/database/settingsbase.h"
#include "settings/records/macroaction.h"
#include "support/fakegamepadplatform.h"
#include "support/messagelog.h"
#include "ui/panels/panelboard.h"

#include <memory>

using hotkey::HotKeys;

namespace {

using FakePlatform = support::FakeGamepadPlatform;

GamepadManager *manager() { return GamepadManager::instance(); }
MainSettings *settings() { return Managers::mainSettings(); }
IMainExecutor *executor() { return mainWindow()->mainExecutor(); }

const QString padName = QStringLiteral("Pad");

// Every report of a gamepad's inputs as "<display name> pressed|released".
class InputReports : public QObject
{
public:
    explicit InputReports(Gamepad *gamepad)
    {
        for (const Gamepad::SignalEntry &entry : gamepad->signalTable()) {
            connect(gamepad, entry.signal, this, [this, name = entry.name](bool pressed) {
                list << name + (pressed ? QLatin1String(" pressed") : QLatin1String(" released"));
            });
        }
    }
    QStringList list;
};

// The platform's notice for one input of the pad.
void move(Gamepad *gamepad, const QString &input, double value)
{
    QGamepad *device = gamepad->device();
    if (input == QLatin1String("R2"))
        Q_EMIT device->buttonR2Changed(value);
    else if (input == QLatin1String("leftX"))
        Q_EMIT device->axisLeftXChanged(value);
    else if (input == QLatin1String("L3"))
        Q_EMIT device->buttonL3Changed(value != 0);
    else if (input == QLatin1String("guide"))
        Q_EMIT device->buttonGuideChanged(value != 0);
    else if (input == QLatin1String("A"))
        Q_EMIT device->buttonAChanged(value != 0);
    else if (input == QLatin1String("B"))
        Q_EMIT device->buttonBChanged(value != 0);
    else if (input == QLatin1String("X"))
        Q_EMIT device->buttonXChanged(value != 0);
    else
        QFAIL(qPrintable(QStringLiteral("no input %1").arg(input)));
}

void click(Gamepad *gamepad, const QString &button)
{
    move(gamepad, button, 1);
    move(gamepad, button, 0);
}

} // namespace

// The gamepads in the running application against the fake controller: the
// inputs of one pad, its button map on the wire, the stored profile with
// macros, pads coming and going, and the minimised window.
class tst_Gamepads : public QObject
{
    Q_OBJECT

    std::unique_ptr<PanelBoard> m_board;
    FakePlatform *m_platform = nullptr;

    int jogLines(const QByteArray &toward) const
    {
        int count = 0;
        for (const QByteArray &line : m_board->peer.lineTexts())
            count += line.startsWith("$J=") && line.contains(toward);
        return count;
    }
    // Stated in millimetres, whatever units a program left in force.
    static const QList<QByteArray> &machineZero()
    {
        static const QList<QByteArray> lines { "G21", "G90", "G53G0Z0", "G53G0X0Y0" };
        return lines;
    }
    static void storeProfile(int id, const GamepadSettings::Bindings &bindings)
    {
        GamepadSettings().saveProfile({ id, QStringLiteral("Profile %1").arg(id) }, bindings);
    }
    // A stored user macro, loaded as the station loads them; its id, since
    // every load replaces the objects.
    QUuid addMacro(const QString &script)
    {
        auto *macro = new MacroAction(QUuid::createUuid(), 0, 0, QStringLiteral("dwell"), QString(),
            script, false, true, true, 0, QKeySequence());
        const QUuid id = macro->id();
        macroManager()->addUserMacro(macro);
        macroManager()->saveUserMacros();
        macroManager()->loadMacros();
        return id;
    }
    // The pad plugged in as the only one, current and bound.
    Gamepad *plugCurrent()
    {
        m_platform->plug(1, padName);
        return manager()->current();
    }
    // The lines the station sent since the last look, once it had the
    // chance to send them and the expected ones came.
    QList<QByteArray> sent(const QList<QByteArray> &expected = {})
    {
        return m_board->linesUntilMarker(expected);
    }

private Q_SLOTS:
    void initTestCase()
    {
        QTRY_VERIFY(mainWindow());
        m_board = std::make_unique<PanelBoard>(PanelBoard::jogSettings());
        m_board->fields = "|H:1,7";
        QVERIFY(m_board->connect());
        m_platform = new FakePlatform;
        manager()->setPlatform(m_platform);
        settings()->keyboardControl.setValue(true);
    }

    void init()
    {
        QVERIFY(
            applicationDatabase()->executeCommand(QStringLiteral("DELETE FROM gamepad_profile")));
        settings()->gamepadDevice.setValue(padName);
        settings()->gamepadControlWhenCollapsed.setValue(false);
        Managers::jogController()->setSteps(Vector6D());
        Managers::jogController()->setFeeds({ 600, 600, 600, 600, 600, 600 });
        m_board->hold = [](const QByteArray &line) { return line.startsWith("$J="); };
        m_board->linesUntilMarker();
        m_board->takeRealtime();
    }

    void cleanup()
    {
        m_platform->pads.clear();
        manager()->refresh();
        m_board->releaseHeld();
        m_board->linesUntilMarker();
    }

    void inputs_data()
    {
        QTest::addColumn<QString>("input");
        QTest::addColumn<QList<double>>("values");
        QTest::addColumn<QStringList>("reports");
        const QString right = QStringLiteral("Left Axis Rigth ");
        const QString left = QStringLiteral("Left Axis Left ");
        QTest::newRow("trigger pulled all the way only")
            << "R2" << QList<double> { 0.5, 0.9999, 1.0 }
            << QStringList { "Button Top Rigth 2 released", "Button Top Rigth 2 released",
                   "Button Top Rigth 2 pressed" };
        QTest::newRow("stick once per excursion, both let go near the centre")
            << "leftX" << QList<double> { 0.5, 0.8, 0.9, 0.7 }
            << QStringList { left + "released", right + "released", right + "pressed",
                   left + "released", right + "released" };
        QTest::newRow("stick flung to the other side")
            << "leftX" << QList<double> { 0.9, -0.9 }
            << QStringList { right + "pressed", right + "released", left + "pressed" };
        QTest::newRow("left stick pressed in")
            << "L3" << QList<double> { 1 } << QStringList { "Left Axis pressed" };
        QTest::newRow("guide button") << "guide" << QList<double> { 1, 0 } << QStringList();
    }

    void inputs()
    {
        QFETCH(QString, input);
        QFETCH(QList<double>, values);
        QFETCH(QStringList, reports);
        Gamepad gamepad(padName, 7);
        InputReports seen(&gamepad);
        for (double value : values)
            move(&gamepad, input, value);
        QCOMPARE(seen.list, reports);
    }

    // The table in the settings' order, and the inputs as values that travel.
    void signalTable()
    {
        Gamepad gamepad(padName, 7);
        QList<int> keys;
        for (const Gamepad::SignalEntry &entry : gamepad.signalTable())
            keys << entry.key;
        QCOMPARE(keys,
            (QList<int> { 0, 1, 2, 3, 7, 6, 5, 4, 8, 9, 13, 14, 11, 12, 10, 18, 19, 16, 17, 15, 23,
                22, 21, 20 }));
        QCOMPARE(gamepad.findSignal(5)->name, "Button Top Rigth 1");
        QVERIFY(!gamepad.findSignal(24));
        QVERIFY(QMetaType::type("Gamepad::Signals") != QMetaType::UnknownType);
        QCOMPARE(QVariant::fromValue(Gamepad::AXIS_RIGHT).toInt(), 15);
        const Gamepad::ButtonMap defaults = gamepad.mapping();
        QCOMPARE(defaults.size(), 22);
        QVERIFY(!defaults.contains(Gamepad::AXIS_LEFT) && !defaults.contains(Gamepad::AXIS_RIGHT));
    }

    // Nothing stored: the pad named as saved is bound with the default map.
    void defaultMapOnTheWire()
    {
        Gamepad *pad = plugCurrent();
        QVERIFY(pad);
        QCOMPARE(pad->mapping(), GamepadAction::defaultMap());
        click(pad, "A");
        QCOMPARE(sent(machineZero()), machineZero());

        move(pad, "leftX", 0.8);
        QTRY_COMPARE(jogLines("X"), 1);
        QCOMPARE(jogLines("X-"), 0);
        move(pad, "leftX", 0);
        // The cancel follows the answer to the jog line the board holds: a
        // line still in the controller would run after it.
        m_board->releaseHeld();
        QCOMPARE(m_board->awaitRealtime(1), QByteArray("\x85"));
        m_board->hold = [](const QByteArray &line) { return line.startsWith("$J="); };
        sent();

        // Unplugged while held: the jog ends all the same.
        move(pad, "leftX", 0.8);
        QTRY_COMPARE(jogLines("X"), 1);
        m_platform->unplug(1);
        m_board->releaseHeld();
        QCOMPARE(m_board->awaitRealtime(1), QByteArray("\x85"));
    }

    // Profile 1 maps A to a macro, B to a macro no one has, X to the
    // machine zero; everything else to nothing.
    void storedProfile()
    {
        const QUuid id = addMacro(QStringLiteral("G4 P0.1"));
        QVERIFY(macroManager()->contains(id));
        const QString unknown = QUuid::createUuid().toString();
        storeProfile(1,
            { { Gamepad::BUTTON_A, id.toString() }, { Gamepad::BUTTON_B, unknown },
                { Gamepad::BUTTON_X, int(HotKeys::M_HOME) } });
        support::MessageLog log;
        Gamepad *pad = plugCurrent();
        QVERIFY(pad);
        const QString missing = QStringLiteral("macro with Id '%1' not found").arg(unknown);
        QCOMPARE(log.messages().filter(QStringLiteral("not found")),
            QStringList { QStringLiteral("critical: ") + missing });
        QSignalSpy done(executor()->events(), &MainExecutorEvents::macroDone);
        for (int press = 0; press < 2; ++press) {
            // Reloaded in between: the binding finds the new object.
            if (press)
                macroManager()->loadMacros();
            move(pad, "A", 1);
            QVERIFY(done.wait());
            move(pad, "A", 0);
            const QList<QByteArray> lines = sent();
            QCOMPARE(lines.count("G4 P0.1"), 1);
        }
        click(pad, "B");
        QCOMPARE(sent(), QList<QByteArray>());
        click(pad, "X");
        QCOMPARE(sent(machineZero()), machineZero());
        macroManager()->removeMacro(id);
    }

    void profileNotUsed_data()
    {
        QTest::addColumn<int>("row");
        QTest::addColumn<QString>("saved");
        QTest::addColumn<QList<QByteArray>>("lines");
        QTest::newRow("only a row 2: the defaults") << 2 << padName << machineZero();
        QTest::newRow("no pad of the saved name") << 1 << "Other" << QList<QByteArray>();
    }

    void profileNotUsed()
    {
        QFETCH(int, row);
        QFETCH(QString, saved);
        QFETCH(QList<QByteArray>, lines);
        storeProfile(row, { { Gamepad::BUTTON_A, int(HotKeys::W_HOME) } });
        settings()->gamepadDevice.setValue(saved);
        m_platform->plug(1, padName);
        Gamepad *pad = manager()->gamepads().value(0);
        QVERIFY(pad);
        QCOMPARE(manager()->current() == pad, saved == padName);
        click(pad, "A");
        QCOMPARE(sent(lines), lines);
    }

    // Of two pads of one name the first is current; another one coming
    // rebuilds the list: what the old current held ends, and the new
    // current of the saved name is bound with profile 1.
    void padsComing()
    {
        storeProfile(1,
            { { Gamepad::BUTTON_A, int(HotKeys::M_HOME) },
                { Gamepad::AXIS_LEFT_X_POS, int(HotKeys::JOG_X_RIGHT) } });
        m_platform->pads.insert(4, padName);
        m_platform->plug(5, padName);
        QCOMPARE(manager()->gamepads().size(), 2);
        Gamepad *first = manager()->current();
        QVERIFY(first);
        QCOMPARE(first->deviceId(), 4);

        QSignalSpy finished(
            hotkey::Actions::instance()->action(HotKeys::M_HOME), &hotkey::Action::finished);
        move(first, "leftX", 0.9);
        QTRY_COMPARE(jogLines("X"), 1);
        m_platform->plug(6, QStringLiteral("Another"));
        QVERIFY(!finished.isEmpty());
        m_board->releaseHeld();
        QCOMPARE(m_board->awaitRealtime(1), QByteArray("\x85"));
        sent();

        QCOMPARE(manager()->gamepads().size(), 3);
        Gamepad *current = manager()->current();
        QVERIFY(current);
        QCOMPARE(current->deviceId(), 4);
        QCOMPARE(current->mapping().size(), 24);
        // The stored NULL cells too.
        QVERIFY(current->mapping().value(Gamepad::BUTTON_B).isNull());
        click(current, "A");
        QCOMPARE(sent(machineZero()), machineZero());
        click(current, "B");
        QCOMPARE(sent(), QList<QByteArray>());
    }

    // Minimised with the setting on, the pad lets go; restored, it acts.
    void minimisedWindow()
    {
        settings()->gamepadControlWhenCollapsed.setValue(true);
        Gamepad *pad = plugCurrent();
        QVERIFY(pad);
        mainWindow()->setWindowState(Qt::WindowMinimized);
        click(pad, "A");
        QCOMPARE(sent(), QList<QByteArray>());
        mainWindow()->setWindowState(Qt::WindowNoState);
        click(pad, "A");
        QCOMPARE(sent(machineZero()), machineZero());
    }
};

int main(int argc, char *argv[]) { return runInApplication<tst_Gamepads>(argc, argv); }

#include "tst_gamepads.moc"
