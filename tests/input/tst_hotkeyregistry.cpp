#include "input/hotkey/action.h"
#include "input/hotkey/actions.h"
#include "input/hotkey/hotkey.h"
#include "input/hotkey/hotkeyfactory.h"
#include "input/hotkey/hotkeysholder.h"
#include "input/hotkey/serializableholder.h"
#include "support/heldkeys.h"
#include "support/hotkeyreports.h"

#include <QAction>
#include <QComboBox>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QSpinBox>
#include <QTableWidget>
#include <QTextEdit>
#include <QVBoxLayout>
#include <QtTest>

#include <functional>
#include <memory>
#include <utility>

using hotkey::HotKeys;
using hotkey::HotKeysHolder;

namespace {

// A holder with plain hot keys.
struct PlainHolder
{
    hotkey::HotkeyFactory factory;
    hotkey::SerializableHolder holder { HotKeys::CONSOLE, QStringLiteral("Console") };

    PlainHolder()
    {
        factory.registerType(nullptr);
        holder.setFactory(&factory);
    }
};

QStringList portableTexts(const HotKeysHolder &holder)
{
    QStringList texts;
    for (const QKeySequence &keys : holder.keySequences())
        texts << keys.toString(QKeySequence::PortableText);
    return texts;
}

QString hotKeyStates(const HotKeysHolder &holder)
{
    QString states;
    for (const hotkey::HotKey *hotKey : holder.hotKeys())
        states += hotKey->isEnabled() ? QLatin1Char('1') : QLatin1Char('0');
    return states;
}

// The names of the registry's actions as they start, in order.
class StartedActions : public QObject
{
public:
    explicit StartedActions(const hotkey::Actions &registry)
    {
        for (hotkey::Action *action : registry.actions())
            connect(action, &hotkey::Action::started, this,
                [this, action] { names << action->name(); });
    }

    QStringList take() { return std::exchange(names, {}); }

    QStringList names;
};

// A widget of the kind named, added to the layout, and what it shows.
std::pair<QWidget *, std::function<QString()>> addWidget(const QString &kind, QLayout *layout)
{
    QWidget *parent = layout->parentWidget();
    if (kind.endsWith(QLatin1String("line edit"))) {
        auto *edit = new QLineEdit(parent);
        edit->setReadOnly(kind.startsWith(QLatin1String("read-only")));
        layout->addWidget(edit);
        return { edit, [edit] { return edit->text(); } };
    }
    if (kind == QLatin1String("spin box")) {
        auto *spin = new QSpinBox(parent);
        spin->setRange(0, 999);
        spin->clear();
        layout->addWidget(spin);
        return { spin, [spin] { return spin->text(); } };
    }
    if (kind.endsWith(QLatin1String("combo box"))) {
        auto *combo = new QComboBox(parent);
        combo->setEditable(kind.startsWith(QLatin1String("editable")));
        layout->addWidget(combo);
        return { combo, [combo] { return combo->currentText(); } };
    }
    if (kind == QLatin1String("table cell editor")) {
        auto *table = new QTableWidget(1, 1, parent);
        table->setItem(0, 0, new QTableWidgetItem);
        layout->addWidget(table);
        // The editor opens once the table is shown; it takes the focus.
        return { table, [] {
                    auto *editor = qobject_cast<QLineEdit *>(QApplication::focusWidget());
                    return editor ? editor->text() : QStringLiteral("no editor");
                } };
    }
    if (kind == QLatin1String("text editor")) {
        auto *text = new QTextEdit(parent);
        layout->addWidget(text);
        return { text, [text] { return text->toPlainText(); } };
    }
    auto *plain = new QPlainTextEdit(parent);
    layout->addWidget(plain);
    return { plain, [plain] { return plain->toPlainText(); } };
}

} // namespace

// The hot-key holders, shortcut hot keys and the registry's wiring of them,
// on a window of their own: what fires, when, and what the followers of the
// keys are told.
class tst_HotKeyRegistry : public QObject
{
    Q_OBJECT

    std::unique_ptr<QWidget> m_window;

    bool showActiveWindow()
    {
        m_window = std::make_unique<QWidget>();
        return showShown();
    }

    // The window made already, shown and active.
    bool showShown()
    {
        m_window->resize(200, 100);
        m_window->show();
        QApplication::setActiveWindow(m_window.get());
        return QTest::qWaitForWindowActive(m_window.get());
    }

private Q_SLOTS:
    void cleanup() { m_window.reset(); }

    void addKeys_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("keys");
        QTest::addColumn<int>("changes");
        QTest::newRow("two") << "ScrollLock, F3" << QStringList { "ScrollLock", "F3" } << 1;
        QTest::newRow("Alt with plus") << "Alt++" << QStringList { "Alt++" } << 1;
        QTest::newRow("one backslash") << "\\" << QStringList { "\\" } << 1;
        QTest::newRow("five keep four")
            << "F5, F6, F7, F8, F9" << QStringList { "F5", "F6", "F7", "F8" } << 1;
        QTest::newRow("empty") << "" << QStringList() << 0;
    }

    // The first text that gives keys is the default; later ones add keys.
    void addKeys()
    {
        QFETCH(QString, text);
        QFETCH(QStringList, keys);
        QFETCH(int, changes);
        PlainHolder plain;
        QSignalSpy changed(&plain.holder, &HotKeysHolder::hotkeysChanged);
        plain.holder.addKeys(text);
        QCOMPARE(portableTexts(plain.holder), keys);
        QCOMPARE(changed.count(), changes);
        QCOMPARE(plain.holder.defaultKeys(), keys.isEmpty() ? QString() : text);

        plain.holder.addKeys(QStringLiteral("F12"));
        QCOMPARE(portableTexts(plain.holder).constLast(), QStringLiteral("F12"));
        QCOMPARE(plain.holder.defaultKeys(), keys.isEmpty() ? QStringLiteral("F12") : text);
    }

    void setKeySequence_data()
    {
        QTest::addColumn<QString>("before");
        QTest::addColumn<QString>("after");
        QTest::addColumn<int>("changes");
        QTest::newRow("replaced") << "F2"
                                  << "F3, F4" << 1;
        // Menus and modifier combinations follow the signal: an emptied
        // holder must say so, or they keep the old keys.
        QTest::newRow("emptied") << "F2, F3"
                                 << "" << 1;
        QTest::newRow("empty stays empty") << ""
                                           << "" << 0;
    }

    void setKeySequence()
    {
        QFETCH(QString, before);
        QFETCH(QString, after);
        QFETCH(int, changes);
        PlainHolder plain;
        plain.holder.addKeys(before);
        QSignalSpy changed(&plain.holder, &HotKeysHolder::hotkeysChanged);
        plain.holder.setKeySequence(QKeySequence(after, QKeySequence::NativeText));
        QCOMPARE(plain.holder.keySequence().toString(QKeySequence::PortableText), after);
        QCOMPARE(plain.holder.hotKeys().size(), portableTexts(plain.holder).size());
        QCOMPARE(changed.count(), changes);
    }

    void blockers_data()
    {
        QTest::addColumn<QStringList>("steps");
        QTest::addColumn<QString>("states");
        // -S/+S switch off/on, -E/+E execution, -A/+A inactive/active,
        // iE ignore execution, P permanent, p permanent but deactivatable.
        QTest::newRow("each blocker holds") << QStringList { "-S", "-E", "+S", "+E" } << "0001";
        QTest::newRow("ignored") << QStringList { "iE", "-E", "-S" } << "110";
        QTest::newRow("ignoring keeps one in force")
            << QStringList { "-E", "iE", "-E", "+E" } << "0001";
        QTest::newRow("inactive") << QStringList { "-A", "-S", "+A", "+S" } << "0001";
        QTest::newRow("permanent") << QStringList { "P", "-S", "-E", "-A" } << "1111";
        QTest::newRow("permanent, deactivatable")
            << QStringList { "p", "-S", "-E", "-A", "+A" } << "11101";
    }

    // The hot keys follow the holder, and so do keys added while blocked.
    void blockers()
    {
        QFETCH(QStringList, steps);
        QFETCH(QString, states);
        PlainHolder plain;
        HotKeysHolder &holder = plain.holder;
        holder.addKeys(QStringLiteral("F2"));
        QString seen;
        for (const QString &step : steps) {
            const bool on = step.startsWith(QLatin1Char('+'));
            if (step == QLatin1String("iE"))
                holder.ignoreBlocker(HotKeysHolder::EXECUTION);
            else if (step == QLatin1String("P") || step == QLatin1String("p"))
                holder.setPermanent(step == QLatin1String("p"));
            else if (step.endsWith(QLatin1Char('A')))
                holder.setActive(on);
            else
                holder.setEnabled(on,
                    step.endsWith(QLatin1Char('S')) ? HotKeysHolder::SWITCH
                                                    : HotKeysHolder::EXECUTION);
            seen += holder.isEnabled() ? QLatin1Char('1') : QLatin1Char('0');
            holder.addKeys(QStringLiteral("F5"));
            QCOMPARE(hotKeyStates(holder), QString(holder.hotKeys().size(), seen.back()));
        }
        QCOMPARE(seen, states);
        QCOMPARE(holder.canDeactivate(), !steps.contains(QStringLiteral("P")));
    }

    void assign_data()
    {
        QTest::addColumn<int>("otherId");
        QTest::addColumn<QString>("otherKeys");
        QTest::addColumn<bool>("otherActive");
        QTest::addColumn<bool>("changed");
        QTest::newRow("another entry") << int(HotKeys::LEFT_PANEL) << "F9" << false << false;
        QTest::newRow("the same") << int(HotKeys::CONSOLE) << "F2" << true << false;
        QTest::newRow("other keys") << int(HotKeys::CONSOLE) << "F9" << true << true;
        QTest::newRow("switched off") << int(HotKeys::CONSOLE) << "F2" << false << true;
    }

    void assign()
    {
        QFETCH(int, otherId);
        QFETCH(QString, otherKeys);
        QFETCH(bool, otherActive);
        QFETCH(bool, changed);
        PlainHolder own;
        own.holder.addKeys(QStringLiteral("F2"));
        hotkey::SerializableHolder other { HotKeys::Action(otherId), QString() };
        other.setFactory(&own.factory);
        other.addKeys(otherKeys);
        other.setActive(otherActive);
        QCOMPARE(own.holder.assign(other), changed);
        QCOMPARE(own.holder.toValue(), changed ? other.toValue() : QStringLiteral("active_1 | F2"));
    }

    void heldShortcut_data()
    {
        QTest::addColumn<QString>("ending");
        QTest::addColumn<QStringList>("reports");
        const QStringList held { "pressed(false)", "released(true)", "pressed(true)",
            "released(true)", "pressed(true)" };
        QTest::newRow("its release") << "release" << (QStringList(held) << "released(false)");
        // Any key's release ends it: the window sees every release while
        // it holds the keyboard.
        QTest::newRow("another key's release")
            << "other release" << (QStringList(held) << "released(false)");
        QTest::newRow("the window deactivated")
            << "deactivate" << (QStringList(held) << "released(false)");
        QTest::newRow("switched off while held")
            << "off, release" << (QStringList(held) << "released(false)");
    }

    void heldShortcut()
    {
        QFETCH(QString, ending);
        QFETCH(QStringList, reports);
        QVERIFY(showActiveWindow());
        hotkey::HotkeyFactory factory;
        factory.registerType(m_window.get());
        std::unique_ptr<hotkey::HotKey> hotKey(factory.create(QKeySequence(Qt::Key_4), nullptr));
        support::HotKeyReports seen(hotKey.get());
        support::pressKey(m_window.get(), Qt::Key_4);
        for (int i = 0; i < 2; ++i) {
            support::releaseKey(m_window.get(), Qt::Key_4, {}, true);
            support::pressKey(m_window.get(), Qt::Key_4, {}, true);
        }
        if (ending == QLatin1String("release")) {
            support::releaseKey(m_window.get(), Qt::Key_4);
        } else if (ending == QLatin1String("other release")) {
            support::releaseKey(m_window.get(), Qt::Key_F5);
        } else if (ending == QLatin1String("deactivate")) {
            QWidget other;
            other.show();
            QApplication::setActiveWindow(&other);
            QTRY_VERIFY(!m_window->isActiveWindow());
        } else {
            hotKey->setEnabled(false);
            support::releaseKey(m_window.get(), Qt::Key_4);
        }
        QCOMPARE(seen.take(), reports);

        if (ending != QLatin1String("release") && ending != QLatin1String("other release"))
            return;
        // The key repeating on after the press ended starts nothing; the next
        // press does.
        support::pressKey(m_window.get(), Qt::Key_4, {}, true);
        support::releaseKey(m_window.get(), Qt::Key_4, {}, true);
        support::pressKey(m_window.get(), Qt::Key_4, {}, true);
        QCOMPARE(seen.take(), QStringList {});
        support::releaseKey(m_window.get(), Qt::Key_4);
        support::pressKey(m_window.get(), Qt::Key_4);
        QCOMPARE(seen.take(), QStringList { "pressed(false)" });
    }

    // A menu click performs the action once; each press of its key triggers
    // the menu entry once, and its auto-repeats do not.
    void menuEntry()
    {
        QVERIFY(showActiveWindow());
        hotkey::Actions registry;
        registry.init(m_window.get());
        hotkey::Action *console = registry.action(HotKeys::CONSOLE);
        QAction entry(QStringLiteral("&Console"));
        console->associate(&entry);
        QCOMPARE(entry.text(), QStringLiteral("&Console\tF2"));
        support::HotKeyReports seen(console);
        QSignalSpy triggered(&entry, &QAction::triggered);
        entry.trigger();
        QCOMPARE(seen.take(),
            (QStringList { "key down", "started(false)", "key up", "finished(false)" }));
        QCOMPARE(triggered.count(), 1);

        support::holdKey(m_window.get(), Qt::Key_F2, {}, 2);
        QCOMPARE(triggered.count(), 2);
        QCOMPARE(seen.take(),
            (QStringList { "key down", "started(false)", "finished(true)", "finished(true)",
                "key up", "finished(false)" }));
    }

    void heldKeyActsOnce_data()
    {
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("modifiers");
        QTest::addColumn<QString>("action");
        QTest::addColumn<int>("starts");
        QTest::newRow("move X left") << int(Qt::Key_4) << 0 << "JOG_X_LEFT" << 4;
        QTest::newRow("move X left, fast")
            << int(Qt::Key_4) << int(Qt::AltModifier) << "JOG_X_LEFT" << 4;
        QTest::newRow("keyboard switch") << int(Qt::Key_F3) << 0 << "HOTKEYS_ON_OFF" << 1;
        QTest::newRow("console") << int(Qt::Key_F2) << 0 << "CONSOLE" << 1;
        QTest::newRow("left panel") << int(Qt::Key_F1) << 0 << "LEFT_PANEL" << 1;
        QTest::newRow("visualization") << int(Qt::Key_F4) << 0 << "VISUALIZATION" << 1;
        QTest::newRow("send G code") << int(Qt::Key_Return) << 0 << "GCODE_SEND" << 1;
        QTest::newRow("send G code, keypad")
            << int(Qt::Key_Enter) << int(Qt::KeypadModifier) << "GCODE_SEND" << 1;
        QTest::newRow("insert line") << int(Qt::Key_Insert) << 0 << "GCODE_INSERT_LINE" << 1;
        QTest::newRow("delete line") << int(Qt::Key_Delete) << 0 << "GCODE_DELETE_LINE" << 1;
        QTest::newRow("spindle") << int(Qt::Key_0) << 0 << "SPINDLE_ON_OFF" << 1;
        QTest::newRow("feed up") << int(Qt::Key_E) << 0 << "FEED_PLUS" << 1;
    }

    // A press with three auto-repeats, as the window system sends a held
    // key: a move starts again at each, every other action acts once.
    void heldKeyActsOnce()
    {
        QFETCH(int, key);
        QFETCH(int, modifiers);
        QFETCH(QString, action);
        QFETCH(int, starts);
        QVERIFY(showActiveWindow());
        hotkey::Actions registry;
        registry.init(m_window.get());
        StartedActions started(registry);
        support::holdKey(Qt::Key(key), Qt::KeyboardModifiers(modifiers), 3);
        QCOMPARE(started.take(), QStringList(QVector<QString>(starts, action).toList()));
    }

    // A held jog key whose repeats came without their flag, each a release
    // and a press of one time stamp: one press to its followers, until the
    // release that no press follows.
    void heldKeyRepeatedWithoutFlag()
    {
        QVERIFY(showActiveWindow());
        hotkey::Actions registry;
        registry.init(m_window.get());
        hotkey::Action *jog = registry.action(HotKeys::JOG_X_RIGHT);
        support::HotKeyReports seen(jog);
        QWidget *window = m_window.get();

        support::sendKeyAt(window, true, Qt::Key_6, 1000);
        for (const ulong stamp : { 1500, 1533, 1566 }) {
            support::sendKeyAt(window, false, Qt::Key_6, stamp);
            support::sendKeyAt(window, true, Qt::Key_6, stamp);
        }
        QCOMPARE(seen.take(), (QStringList { "key down", "started(false)" }));
        support::sendKeyAt(window, false, Qt::Key_6, 1600);
        QTRY_COMPARE(seen.list, (QStringList { "key up", "finished(false)" }));
        seen.take();

        // A tap, too short for the window system to repeat it, ends at once.
        support::sendKeyAt(window, true, Qt::Key_6, 2000);
        support::sendKeyAt(window, false, Qt::Key_6, 2100);
        QCOMPARE(seen.take(),
            (QStringList { "key down", "started(false)", "key up", "finished(false)" }));
    }

    // Typed into a text input, then a click on a button that takes no focus
    // (a jog button): the keys after it are the hot keys' again.
    void clickAwayFromTextInput()
    {
        m_window = std::make_unique<QWidget>();
        auto *layout = new QVBoxLayout(m_window.get());
        auto *console = new QLineEdit(m_window.get());
        auto *pad = new QPushButton(QStringLiteral("X+"), m_window.get());
        pad->setFocusPolicy(Qt::NoFocus);
        layout->addWidget(console);
        layout->addWidget(pad);
        hotkey::Actions registry;
        registry.init(m_window.get());
        QVERIFY(showShown());
        QTest::mouseClick(console, Qt::LeftButton);
        StartedActions seen(registry);
        support::typeText(QStringLiteral("40"));
        QCOMPARE(console->text(), QStringLiteral("40"));

        QTest::mouseClick(pad, Qt::LeftButton);
        support::holdKey(Qt::Key_6);
        QCOMPARE(console->text(), QStringLiteral("40"));
        QCOMPARE(seen.take(), QStringList { "JOG_X_RIGHT" });

        // A click into the input gives it the keys back.
        QTest::mouseClick(console, Qt::LeftButton);
        support::typeText(QStringLiteral("6"));
        QCOMPARE(console->text(), QStringLiteral("406"));
        QCOMPARE(seen.take(), QStringList());
    }

    void typedKeys_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("started");
        for (const char *input : { "line edit", "spin box", "editable combo box",
                 "table cell editor", "text editor", "plain text editor" })
            QTest::newRow(input) << input << "40" << QStringList();
        // No text inputs: the keys are the hot keys'.
        const QStringList all { "JOG_X_LEFT", "SPINDLE_ON_OFF", "JOG_X_RIGHT", "GCODE_PAUSE" };
        QTest::newRow("read-only line edit") << "read-only line edit"
                                             << "" << all;
        QTest::newRow("combo box") << "combo box"
                                   << "" << all;
    }

    // Keys as the window system sends them while the window holds the
    // keyboard: typed into a text input, "4", "0", "6" and Backspace are
    // its own and start nothing; Alt with 4, released as well, and F2 still
    // act; once the focus has left the input, the keys act again.
    void typedKeys()
    {
        QFETCH(QString, kind);
        QFETCH(QString, text);
        QFETCH(QStringList, started);
        m_window = std::make_unique<QWidget>();
        auto *layout = new QVBoxLayout(m_window.get());
        const auto [input, shown] = addWidget(kind, layout);
        hotkey::Actions registry;
        registry.init(m_window.get());
        m_window->show();
        QApplication::setActiveWindow(m_window.get());
        QVERIFY(QTest::qWaitForWindowActive(m_window.get()));
        QCOMPARE(QWidget::keyboardGrabber(), m_window.get());
        // Put there by the program; the focus the window gave the input as
        // it was activated is no entry.
        m_window->setFocus();
        if (auto *table = qobject_cast<QTableWidget *>(input))
            table->editItem(table->item(0, 0));
        else
            input->setFocus();
        QVERIFY(QApplication::focusWidget() != m_window.get());
        StartedActions seen(registry);

        support::typeText(QStringLiteral("406"));
        support::holdKey(Qt::Key_Backspace);
        QCOMPARE(shown(), text);
        QCOMPARE(seen.take(), started);
        // The release still reaches the hot key and ends the jog.
        support::HotKeyReports left(registry.action(HotKeys::JOG_X_LEFT));
        support::holdKey(Qt::Key_4, Qt::AltModifier);
        QCOMPARE(left.take(),
            (QStringList { "key down", "started(false)", "key up", "finished(false)" }));
        support::holdKey(Qt::Key_F2);
        QCOMPARE(seen.take(), (QStringList { "JOG_X_LEFT", "CONSOLE" }));

        m_window->setFocus();
        support::holdKey(Qt::Key_6);
        QCOMPARE(seen.take(), QStringList { "JOG_X_RIGHT" });
    }

    void heldKeyNeverAnswers_data()
    {
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("modifiers");
        QTest::newRow("Return") << int(Qt::Key_Return) << 0;
        QTest::newRow("Enter") << int(Qt::Key_Enter) << int(Qt::KeypadModifier);
        QTest::newRow("Space") << int(Qt::Key_Space) << 0;
        QTest::newRow("Escape") << int(Qt::Key_Escape) << 0;
    }

    // A key held when a question opens goes on repeating into it: no
    // repeat presses a button, the release neither; a new press answers.
    void heldKeyNeverAnswers()
    {
        QFETCH(int, key);
        QFETCH(int, modifiers);
        QVERIFY(showActiveWindow());
        hotkey::Actions registry;
        registry.init(m_window.get());
        QMessageBox box(QMessageBox::Question, QStringLiteral("Question"), QStringLiteral("Go on?"),
            QMessageBox::Yes | QMessageBox::No, m_window.get());
        box.setDefaultButton(QMessageBox::Yes);
        box.open();
        QVERIFY(QTest::qWaitForWindowActive(&box));
        QWindow *window = box.windowHandle();
        for (int i = 0; i < 3; ++i) {
            support::releaseKey(window, Qt::Key(key), Qt::KeyboardModifiers(modifiers), true);
            support::pressKey(window, Qt::Key(key), Qt::KeyboardModifiers(modifiers), true);
        }
        support::releaseKey(window, Qt::Key(key), Qt::KeyboardModifiers(modifiers));
        QCoreApplication::processEvents();
        QVERIFY(box.isVisible());
        QCOMPARE(box.clickedButton(), nullptr);

        QTest::keyClick(window, Qt::Key_Return);
        QTRY_VERIFY(!box.isVisible());
        QCOMPARE(box.clickedButton(), box.button(QMessageBox::Yes));
    }

    // A modifier entry keeps no keys of its own, whatever the file says.
    void modifierEntryTakesItsFlagOnly()
    {
        hotkey::Actions registry;
        registry.init(nullptr);
        hotkey::SerializableHolder *fast = registry.holder(HotKeys::JOG_MOD_FAST);
        QVERIFY(fast);
        QVERIFY(!registry.action(HotKeys::JOG_MOD_FAST));
        fast->fromValue(QStringLiteral("active_0 | F7"));
        QCOMPARE(fast->toValue(), QStringLiteral("active_0 | "));
    }
};

QTEST_MAIN(tst_HotKeyRegistry)
#include "tst_hotkeyregistry.moc"
