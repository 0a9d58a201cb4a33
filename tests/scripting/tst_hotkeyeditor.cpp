#include "input/hotkey/action.h"
#include "input/hotkey/actions.h"
#include "input/hotkey/serializableholder.h"
#include "machine/ijogcontroller.h"
#include "scripting/frmhotkeys.h"
#include "scripting/keysequenceedit.h"
#include "scripting/macromanager.h"
#include "settings/records/macroaction.h"
#include "support/heldkeys.h"
#include "support/waitbound.h"
#include "ui/panels/panelboard.h"
#include "util/applicationdirectory.h"

#include <QAction>
#include <QContextMenuEvent>
#include <QDialogButtonBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QSettings>
#include <QTableWidget>
#include <QTimer>

#include <memory>

using hotkey::HotKeys;

namespace {

hotkey::Actions *registry() { return hotkey::Actions::instance(); }
QString hotkeysFile() { return applicationDirectory() + QStringLiteral("/hotkeys.ini"); }

QString storedValue(const QString &key)
{
    return QSettings(hotkeysFile(), QSettings::IniFormat).value(key).toString();
}

hotkey::SerializableHolder *holderIn(const QVariant &pointer)
{
    return static_cast<hotkey::SerializableHolder *>(pointer.value<void *>());
}

// Every refusal's box, its title and text, answered with OK. The editor
// itself is modal too: only message boxes are answered.
class Refusals : public QObject
{
public:
    Refusals()
    {
        connect(&m_timer, &QTimer::timeout, this, &Refusals::answer);
        m_timer.start(0);
    }

    QStringList seen;

private:
    void answer()
    {
        auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        if (!box || !box->isVisible())
            return;
        seen << box->windowTitle() + QLatin1String(": ") + box->text()
                + (box->icon() == QMessageBox::Critical ? QString()
                                                        : QStringLiteral(" (not critical)"));
        box->button(QMessageBox::Ok)->click();
    }

    QTimer m_timer;
};

} // namespace

// The hot-key editor of the running application, opened from the main
// window's menu and driven by keys and clicks: refused and accepted
// combinations, removal, the active flags, defaults, and what OK stores in
// "hotkeys.ini" and the keys then do on the wire.
class tst_HotKeyEditor : public QObject
{
    Q_OBJECT

    std::unique_ptr<PanelBoard> m_board;
    QPointer<hotkey::frmHotKeys> m_editor;

    static bool activate(QWidget *window)
    {
        QApplication::setActiveWindow(window);
        return QTest::qWaitForWindowActive(window);
    }

    hotkey::frmHotKeys *openEditor()
    {
        auto *entry = mainWindow()->findChild<QAction *>(QStringLiteral("action_Hot_keys"));
        if (!entry)
            return nullptr;
        entry->trigger();
        m_editor = mainWindow()->findChild<hotkey::frmHotKeys *>();
        if (!m_editor || !QTest::qWaitForWindowExposed(m_editor))
            return nullptr;
        return m_editor;
    }

    KeySequenceEdit *editorOf(HotKeys::Action id) const
    {
        for (KeySequenceEdit *edit : m_editor->findChildren<KeySequenceEdit *>()) {
            if (holderIn(edit->property("action"))->id() == id)
                return edit;
        }
        return nullptr;
    }

    // The table and row of an entry, action or modifier.
    QPair<QTableWidget *, int> rowOf(HotKeys::Action id) const
    {
        for (QTableWidget *table : m_editor->findChildren<QTableWidget *>()) {
            for (int row = 0; row < table->rowCount(); ++row) {
                if (holderIn(table->item(row, 0)->data(Qt::UserRole))->id() == id)
                    return { table, row };
            }
        }
        return { nullptr, -1 };
    }

    // Types one combination into the entry's editor and waits for the end
    // of the edit; its shown text then.
    static QString type(KeySequenceEdit *edit, Qt::Key key, Qt::KeyboardModifiers modifiers = {})
    {
        QSignalSpy done(edit, &KeySequenceEdit::complite);
        edit->setFocus();
        QTest::keyClick(edit, key, modifiers);
        if (!done.wait(support::waitBoundMs))
            return QStringLiteral("no end of the edit");
        return edit->keySequence().toString(QKeySequence::PortableText);
    }

    void clickOk()
    {
        QVERIFY(m_editor);
        auto *box = m_editor->findChild<QDialogButtonBox *>();
        QTest::mouseClick(box->button(QDialogButtonBox::Ok), Qt::LeftButton);
        QTRY_VERIFY(!m_editor);
        QVERIFY(activate(mainWindow()));
    }

    int jogLinesTowardXMinus()
    {
        int count = 0;
        for (const QByteArray &line : m_board->linesUntilMarker())
            count += line.startsWith("$J=") && line.contains("X-");
        return count;
    }

private Q_SLOTS:
    void initTestCase()
    {
        QTRY_VERIFY(mainWindow());
        m_board = std::make_unique<PanelBoard>(PanelBoard::jogSettings());
        m_board->fields = "|H:1,7";
        QVERIFY(m_board->connect());
        Managers::mainSettings()->keyboardControl.setValue(true);
        Managers::jogController()->setSteps(Vector6D());
        Managers::jogController()->setFeeds({ 600, 600, 600, 600, 600, 600 });
    }

    void init()
    {
        registry()->setEnabled(true);
        QVERIFY(activate(mainWindow()));
        // Every case starts from the default table, saved.
        QFile::remove(hotkeysFile());
        hotkey::Actions defaults;
        defaults.init(nullptr);
        registry()->apply(defaults);
        registry()->save();
        QVERIFY(openEditor());
        m_board->linesUntilMarker();
        m_board->takeRealtime();
    }

    void cleanup()
    {
        if (m_editor)
            m_editor->close();
        QTRY_VERIFY(!m_editor);
        m_board->releaseHeld();
        m_board->hold = nullptr;
    }

    // A label in bold and a table per group, in group order; a table's
    // action rows in action order, then its modifier rows; every table as
    // tall as its rows, the texts' column as wide in all.
    void layout()
    {
        QStringList labels;
        for (const QLabel *label : m_editor->findChildren<QLabel *>()) {
            if (label->font().bold())
                labels << label->text();
        }
        QCOMPARE(labels, (QStringList { "Common", "Jogging", "Spindle", "G code" }));
        const QList<QTableWidget *> tables = m_editor->findChildren<QTableWidget *>();
        QCOMPARE(tables.size(), 4);
        QTableWidget *jogging = rowOf(HotKeys::JOG_FEED_XY_NEXT).first;
        QVERIFY(jogging);
        QStringList texts;
        for (int row = 0; row < jogging->rowCount(); ++row)
            texts << jogging->item(row, 1)->text();
        QCOMPARE(texts.mid(0, 2), (QStringList { "Feed XY next", "Feed XY previous" }));
        QCOMPARE(texts.mid(texts.size() - 4),
            (QStringList { "Move to work zero XYZ", "Move to machine origin XYZ",
                "Fast jogging with max rate", "Jogging by 1mm" }));
        const int last = jogging->rowCount() - 1;
        QCOMPARE(jogging->cellWidget(last - 1, 2)->findChild<QLabel *>()->text(), "Alt + Key ");
        QCOMPARE(jogging->cellWidget(last, 2)->findChild<QLabel *>()->text(), "Ctrl + Key ");
        for (const QTableWidget *table : tables) {
            QCOMPARE(table->columnWidth(1), jogging->columnWidth(1));
            QCOMPARE(table->minimumHeight(), table->maximumHeight());
            QVERIFY(table->maximumHeight() > table->rowCount() * table->rowHeight(0));
        }
    }

    // "6" is X right's: refused, and the row keeps what the copy holds, "4"
    // at first and F9 once that was taken; OK stores F9, and F9 jogs.
    void takenCombinationRefused()
    {
        Refusals refusals;
        KeySequenceEdit *left = editorOf(HotKeys::JOG_X_LEFT);
        QVERIFY(left);
        QCOMPARE(type(left, Qt::Key_6), "4");
        QVERIFY(!left->isAccepted());
        QCOMPARE(type(left, Qt::Key_F9), "F9");
        QVERIFY(left->isAccepted());
        QCOMPARE(type(left, Qt::Key_6), "F9");
        const QString refusal = QStringLiteral("Already exists: Key combination \"6\" already "
                                               "exists and assigned to \"Move X right\".");
        QCOMPARE(refusals.seen, (QStringList { refusal, refusal }));
        // Nothing reaches the registry before OK.
        QCOMPARE(registry()->action(HotKeys::JOG_X_LEFT)->keySequence(), QKeySequence("4"));
        clickOk();
        QCOMPARE(storedValue("JOGGING/JOG_X_LEFT"), "active_1 | F9");

        m_board->hold = [](const QByteArray &line) { return line.startsWith("$J="); };
        support::holdKey(mainWindow(), Qt::Key_4);
        QCOMPARE(jogLinesTowardXMinus(), 0);
        support::pressKey(mainWindow(), Qt::Key_F9);
        QTRY_COMPARE(m_board->held.size(), 1);
        QVERIFY(m_board->held.constFirst().text.contains("X-"));
        support::releaseKey(mainWindow(), Qt::Key_F9);
        // The cancel follows the held jog line's answer.
        m_board->releaseHeld();
        QCOMPARE(m_board->awaitRealtime(1), QByteArray("\x85"));
    }

    // Its own keys are never refused, typed twice they are kept once; a
    // macro's hot key is refused under the macro's name.
    void ownKeysAndMacroKeys()
    {
        Refusals refusals;
        // 4 is X left's own: the registry's match is the action itself.
        KeySequenceEdit *left = editorOf(HotKeys::JOG_X_LEFT);
        QSignalSpy done(left, &KeySequenceEdit::complite);
        left->setFocus();
        QTest::keyClick(left, Qt::Key_4);
        QTest::keyClick(left, Qt::Key_4);
        QVERIFY(done.wait(support::waitBoundMs));
        QVERIFY(left->isAccepted());
        QCOMPARE(left->keySequence().toString(QKeySequence::PortableText), "4");

        auto *macro = new MacroAction(QUuid::createUuid(), 0, 0, QStringLiteral("Park"), QString(),
            QStringLiteral("G0 X0"), false, true, true, 0, QKeySequence(QStringLiteral("Ctrl+M")));
        const QUuid id = macro->id();
        macroManager()->addUserMacro(macro);
        KeySequenceEdit *stop = editorOf(HotKeys::JOG_STOP);
        QCOMPARE(type(stop, Qt::Key_M, Qt::ControlModifier), "5");
        macroManager()->removeMacro(id);
        QCOMPARE(refusals.seen,
            QStringList { "Already exists: Key combination \"Ctrl+M\" already exists and assigned "
                          "to \"Park\"." });
    }

    // "Remove hot key" leaves the action without keys: OK stores that, and
    // neither 4 nor Alt+4 jogs.
    void removeHotKey()
    {
        KeySequenceEdit *left = editorOf(HotKeys::JOG_X_LEFT);
        auto *line = left->findChild<QLineEdit *>();
        QVERIFY(line);
        for (int request = 0; request < 2; ++request) {
            QContextMenuEvent event(QContextMenuEvent::Mouse, QPoint(5, 5));
            QApplication::sendEvent(line, &event);
            QMenu *menu = left->findChild<QMenu *>();
            QVERIFY(menu);
            QTRY_VERIFY(menu->isVisible());
            // Built once, shown at every request.
            QCOMPARE(left->findChildren<QMenu *>().size(), 1);
            QAction *remove = menu->actions().constLast();
            QCOMPARE(remove->text(), "Remove hot key");
            if (request == 0) {
                menu->close();
                continue;
            }
            QSignalSpy done(left, &KeySequenceEdit::complite);
            QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(remove).center());
            QCOMPARE(done.count(), 1);
        }
        QVERIFY(left->keySequence().isEmpty());
        clickOk();
        QCOMPARE(storedValue("JOGGING/JOG_X_LEFT"), "active_1 | ");
        m_board->hold = [](const QByteArray &line) { return line.startsWith("$J="); };
        support::holdKey(mainWindow(), Qt::Key_4, Qt::AltModifier);
        support::holdKey(mainWindow(), Qt::Key_4);
        QCOMPARE(jogLinesTowardXMinus(), 0);
    }

    void activeFlag_data()
    {
        QTest::addColumn<int>("id");
        QTest::addColumn<bool>("toggles");
        QTest::addColumn<bool>("editorEnabled");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("stored");
        QTest::newRow("fast modifier: off")
            << int(HotKeys::JOG_MOD_FAST) << true << true << "JOGGING/JOG_MOD_FAST"
            << "active_0 | ";
        QTest::newRow("move: off")
            << int(HotKeys::JOG_Y_BACK) << true << true << "JOGGING/JOG_Y_BACK"
            << "active_0 | 2";
        QTest::newRow("send or pause: fixed")
            << int(HotKeys::GCODE_SEND_PAUSE) << false << false << "GCODE/GCODE_SEND_PAUSE"
            << "active_1 | Space";
    }

    // A click on the check box of an entry that may be switched off does;
    // OK stores the flag.
    void activeFlag()
    {
        QFETCH(int, id);
        QFETCH(bool, toggles);
        QFETCH(bool, editorEnabled);
        QFETCH(QString, key);
        QFETCH(QString, stored);
        const auto [table, row] = rowOf(HotKeys::Action(id));
        QVERIFY(table);
        QCOMPARE(table->cellWidget(row, 2)->isEnabled(), editorEnabled);
        QTableWidgetItem *flag = table->item(row, 0);
        QCOMPARE(flag->data(Qt::CheckStateRole).toBool(), true);
        table->scrollToItem(flag);
        const QRect box = table->visualItemRect(flag);
        QTest::mouseClick(table->viewport(), Qt::LeftButton, {}, box.center());
        QCOMPARE(flag->data(Qt::CheckStateRole).toBool(), !toggles);
        clickOk();
        QCOMPARE(storedValue(key), stored);
        QCOMPARE(registry()->holder(HotKeys::Action(id))->isActive(), !toggles);
    }

    // Defaults come back in the copy, with every entry active; Cancel keeps
    // them from the registry, OK hands them over.
    void restoreDefaults()
    {
        KeySequenceEdit *left = editorOf(HotKeys::JOG_X_LEFT);
        QCOMPARE(type(left, Qt::Key_F9), "F9");
        const auto [table, row] = rowOf(HotKeys::JOG_STOP);
        table->item(row, 0)->setData(Qt::CheckStateRole, false);
        clickOk();
        QCOMPARE(storedValue("JOGGING/JOG_STOP"), "active_0 | 5");

        QVERIFY(openEditor());
        auto *buttons = m_editor->findChild<QDialogButtonBox *>();
        QTest::mouseClick(buttons->button(QDialogButtonBox::RestoreDefaults), Qt::LeftButton);
        QCOMPARE(editorOf(HotKeys::JOG_X_LEFT)->keySequence(), QKeySequence("4"));
        const auto [restored, stopRow] = rowOf(HotKeys::JOG_STOP);
        QCOMPARE(restored->item(stopRow, 0)->data(Qt::CheckStateRole).toBool(), true);
        QTest::mouseClick(buttons->button(QDialogButtonBox::Cancel), Qt::LeftButton);
        QTRY_VERIFY(!m_editor);
        QCOMPARE(registry()->action(HotKeys::JOG_X_LEFT)->keySequence(), QKeySequence("F9"));

        QVERIFY(openEditor());
        QTest::mouseClick(
            m_editor->findChild<QDialogButtonBox *>()->button(QDialogButtonBox::RestoreDefaults),
            Qt::LeftButton);
        clickOk();
        QCOMPARE(storedValue("JOGGING/JOG_X_LEFT"), "active_1 | 4");
        QCOMPARE(storedValue("JOGGING/JOG_STOP"), "active_1 | 5");
    }

    // OK without a change writes nothing.
    void unchangedWritesNothing()
    {
        QVERIFY(QFile::remove(hotkeysFile()));
        clickOk();
        QVERIFY(!QFile::exists(hotkeysFile()));
    }
};

int main(int argc, char *argv[]) { return runInApplication<tst_HotKeyEditor>(argc, argv); }

#include "tst_hotkeyeditor.moc"
