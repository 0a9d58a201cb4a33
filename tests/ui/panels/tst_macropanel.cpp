/*
 * Tests the macro panel inside the running application, with one board connection shared by all
 * tests and a new panel for each. A test adds macros, calls reload() to get their buttons, and
 * sets the board's hold so that a chosen line stays unanswered and the macro stays running while
 * the panel is examined. releaseHeld() lets it go on, and linesUntilMarker() then tells which
 * lines were sent. Since board, executor and macro manager outlive a test, init() and cleanup()
 * must bring them back to an idle machine without macros.
 */
#include "controller/sendqueuecategory.h"
#include "machine/ijogcontroller.h"
#include "machine/imainexecutor.h"
#include "panelboard.h"
#include "scripting/macromanager.h"
#include "settings/records/macroaction.h"
#include "support/waitbound.h"
#include "ui/panels/macropanel.h"

#include <QAbstractButton>
#include <QContextMenuEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QMenu>
#include <QPushButton>
#include <QToolTip>

#include <memory>

namespace {

IMainExecutor *executor() { return mainWindow()->mainExecutor(); }

const QString danger = QStringLiteral("danger");

// The "class" property is a list of words parted by spaces, so it is split and compared by whole
// words: "big danger" is marked, "dangerous" is not. A button without the property gives an empty
// string and is not marked.
bool isMarked(const QAbstractButton *button)
{
    return button->property("class").toString().split(QLatin1Char(' ')).contains(danger);
}

} // namespace

// The macro panel against the fake controller, with the main window's
// executor: its buttons, the run-or-interrupt rule of clicks and hot keys
// and the marks of a running macro.
class tst_MacroPanel : public QObject
{
    Q_OBJECT

    std::unique_ptr<PanelBoard> m_board;
    // Made new by init() for each test, while m_board stays connected from initTestCase() on.
    std::unique_ptr<MacroPanel> m_panel;

    // A user macro of no controller that sends its script's lines.
    MacroAction *addMacro(const QString &name, int index, const QString &script = QString(),
        bool shown = true, bool hidden = false, const QString &description = QString(),
        const QKeySequence &keys = QKeySequence())
    {
        // An empty script stands for two moves. Tests hold the first, G0 X1, to keep the macro
        // running, and look for the second, G0 Y2, to learn whether it went on.
        auto *macro = new MacroAction(QUuid::createUuid(), 0, index, name, description,
            script.isEmpty() ? QStringLiteral("G0 X1\nG0 Y2") : script, hidden, true, shown, 0,
            keys);
        macroManager()->addUserMacro(macro);
        return macro;
    }
    // Sends the manager's own signal, on which the panel replaces its buttons. Call it after the
    // macros are added, and look buttons up again afterwards, since the earlier ones are gone.
    void reload() { Q_EMIT macroManager()->macrosLoaded(); }

    // Matches on the "id" property, as names need not be unique. Null means the panel shows no
    // button for the macro.
    QAbstractButton *buttonOf(const MacroAction *macro) const
    {
        for (QAbstractButton *button : m_panel->macroButtons()) {
            if (button->property("id").toUuid() == macro->id())
                return button;
        }
        return nullptr;
    }
    QWidget *macroArea() const { return m_panel->findChild<QWidget *>("widgetUserMacros"); }

private Q_SLOTS:
    void initTestCase()
    {
        // The main window may not exist yet when the tests begin, and connecting needs it.
        QTRY_VERIFY(mainWindow());
        m_board = std::make_unique<PanelBoard>(QList<QByteArray> { "$22=1" });
        QVERIFY(m_board->connect());
    }

    void init()
    {
        // The manager keeps macros from one test to the next, so the old ones are removed before
        // the new panel is built.
        for (MacroAction *macro : macroManager()->selectableMacros())
            macroManager()->removeMacro(macro);
        m_panel = std::make_unique<MacroPanel>();
        m_panel->show();
        serve(m_panel.get());
    }

    // Undoes whatever a test left behind, even one that failed halfway with a line held or the
    // reports stopped. The order matters: the abort comes before the held line is released, or a
    // macro still running could send its next line.
    void cleanup()
    {
        m_panel.reset();
        m_board->reportsHeld = false;
        if (executor()->isExecuting())
            executor()->abort();
        m_board->releaseHeld();
        QTRY_VERIFY_WITH_TIMEOUT(!executor()->isExecuting(), support::waitBoundMs);
        // The station keeps a field the reports leave out.
        m_board->fields = "|MPG:0";
        // A test may have ended in Run, Hold or Alarm. The next one starts from Idle, with no
        // mobile app in control, no jog and no stop still under way.
        QVERIFY(m_board->reportState("Idle"));
        QTRY_VERIFY(Managers::controller()->isOnlineWithoutMpg());
        QTRY_VERIFY(!mainWindow()->controlFunctions()->jogController()->isJogging());
        QVERIFY(PanelBoard::stopEnded());
        // Reads away this test's lines, so that the next test's call returns only its own.
        m_board->linesUntilMarker();
    }

    void shownMacrosInRowsOfTwo()
    {
        QList<MacroAction *> shown;
        // The indexes are 0, 2, 4, 6 and 8, which leaves room for the two macros below at 3 and 5.
        // If either took a cell, the buttons after it would move and the positions would not
        // match.
        for (int i = 0; i < 5; ++i)
            shown << addMacro(QStringLiteral("m%1").arg(i), 2 * i);
        addMacro(QStringLiteral("hidden"), 3, QString(), true, true);
        addMacro(QStringLiteral("not shown"), 5, QString(), false, false);
        reload();

        const QList<QAbstractButton *> buttons = m_panel->macroButtons();
        QCOMPARE(buttons.size(), 5);
        auto *grid = m_panel->findChild<QGridLayout *>("gl_buttons");
        for (int n = 0; n < shown.size(); ++n) {
            QAbstractButton *button = buttonOf(shown.at(n));
            QVERIFY(button);
            QCOMPARE(button->text(), shown.at(n)->name());
            QCOMPARE(button->minimumHeight(), 44);
            int row = -1, column = -1, rows = 0, columns = 0;
            grid->getItemPosition(grid->indexOf(button), &row, &column, &rows, &columns);
            // Cells fill from left to right, then down: for n = 3 the column is 3 % 2 = 1 and the
            // row 3 / 2 = 1.
            QCOMPARE(QPoint(column, row), QPoint(n % 2, n / 2));
        }

        // A second load replaces the buttons.
        macroManager()->removeMacro(shown.takeLast());
        reload();
        QCOMPARE(m_panel->macroButtons().size(), 4);
        // The layout is counted too, so an item left over from a removed button would show.
        QCOMPARE(grid->count(), 4);
    }

    void toolTipOfDescriptionAndHotKey_data()
    {
        QTest::addColumn<QString>("description");
        QTest::addColumn<QKeySequence>("keys");
        QTest::addColumn<QString>("toolTip");
        // The keys stand in brackets only behind a description. Alone they are the whole tip, and
        // with neither there is none.
        QTest::newRow("both") << "Park" << QKeySequence(QStringLiteral("Ctrl+1"))
                              << "Park (Ctrl+1)";
        QTest::newRow("description") << "Park" << QKeySequence() << "Park";
        QTest::newRow("hot key") << "" << QKeySequence(QStringLiteral("Ctrl+1")) << "Ctrl+1";
        QTest::newRow("neither") << "" << QKeySequence() << "";
    }
    void toolTipOfDescriptionAndHotKey()
    {
        QFETCH(QString, description);
        QFETCH(QKeySequence, keys);
        QFETCH(QString, toolTip);
        MacroAction *macro
            = addMacro(QStringLiteral("park"), 0, QString(), true, false, description, keys);
        reload();
        QCOMPARE(buttonOf(macro)->toolTip(), toolTip);
    }

    void clickRunsAndMarksTheMacro()
    {
        MacroAction *a = addMacro(QStringLiteral("A"), 0);
        MacroAction *b = addMacro(QStringLiteral("B"), 1, QStringLiteral("G0 Z5"));
        reload();
        QVERIFY(macroArea()->isEnabled());
        // Set before the click, or the line could be answered before the test looks and the macro
        // would run on.
        m_board->hold = [](const QByteArray &text) { return text == "G0 X1"; };
        // The spy exists before the click, so the end of the macro cannot be missed.
        QSignalSpy done(executor()->events(), &MainExecutorEvents::macroDone);

        QTest::mouseClick(buttonOf(a), Qt::LeftButton);
        QVERIFY(m_board->waitForLine("G0 X1"));
        // The running macro's button is marked and stays enabled, because a click on it is the way
        // to interrupt. The other buttons are disabled until the macro is done.
        QTRY_VERIFY(isMarked(buttonOf(a)));
        QVERIFY(buttonOf(a)->isEnabled());
        QVERIFY(!isMarked(buttonOf(b)));
        QVERIFY(!buttonOf(b)->isEnabled());
        // A running macro may still be interrupted.
        QVERIFY(macroArea()->isEnabled());

        m_board->releaseHeld();
        QVERIFY(done.wait(support::waitBoundMs));
        QVERIFY(!isMarked(buttonOf(a)));
        QVERIFY(buttonOf(a)->isEnabled());
        QVERIFY(buttonOf(b)->isEnabled());
        // Both lines of A in order, and no G0 Z5: B was never run.
        QCOMPARE(m_board->linesUntilMarker(), (QList<QByteArray> { "G0 X1", "G0 Y2" }));
    }

    void clickOnARunningMacroAsks_data()
    {
        QTest::addColumn<int>("answer");
        QTest::addColumn<bool>("anotherRunsMeanwhile");
        QTest::addColumn<bool>("interrupted");
        QTest::newRow("ok") << int(QMessageBox::Ok) << false << true;
        QTest::newRow("cancel") << int(QMessageBox::Cancel) << false << false;
        // An OK that comes too late: the macro asked about has ended, so the one now running must
        // be left alone.
        QTest::newRow("ok after another macro began") << int(QMessageBox::Ok) << true << false;
    }
    void clickOnARunningMacroAsks()
    {
        QFETCH(int, answer);
        QFETCH(bool, anotherRunsMeanwhile);
        QFETCH(bool, interrupted);
        MacroAction *a = addMacro(QStringLiteral("Spindle warm-up"), 0);
        // Begins with a line of its own, G0 X3, so the test can hold this macro apart from the
        // first one.
        MacroAction *b = addMacro(QStringLiteral("Park"), 1, QStringLiteral("G0 X3\nG0 Y2"));
        reload();
        m_board->hold = [](const QByteArray &text) { return text == "G0 X1"; };
        QTest::mouseClick(buttonOf(a), Qt::LeftButton);
        QVERIFY(m_board->waitForLine("G0 X1"));
        QTRY_VERIFY(isMarked(buttonOf(a)));

        QTest::mouseClick(buttonOf(a), Qt::LeftButton);
        QMessageBox *box = nullptr;
        // The click returns while the question is still open, so the box is looked for among the
        // panel's children and answered further down.
        QTRY_VERIFY((box = m_panel->findChild<QMessageBox *>()) && box->isVisible());
        QCOMPARE(box->text(),
            QStringLiteral("Are you sure you want to interrupt macro 'Spindle warm-up'?"));
        // QCOMPARE needs the same type on both sides, and defaultButton() returns a QPushButton
        // where button() returns a QAbstractButton.
        QCOMPARE(
            static_cast<QAbstractButton *>(box->defaultButton()), box->button(QMessageBox::Ok));
        QCOMPARE(box->escapeButton(), box->button(QMessageBox::Cancel));
        if (anotherRunsMeanwhile) {
            // The question was about the first run only.
            m_board->releaseHeld();
            QTRY_VERIFY_WITH_TIMEOUT(!executor()->isExecuting(), support::waitBoundMs);
            // The first macro has ended by now. The hold is set for the second before it starts,
            // so it is still running when the box is answered.
            m_board->hold = [](const QByteArray &text) { return text == "G0 X3"; };
            executor()->runMacro(b->id());
            QVERIFY(m_board->waitForLine("G0 X3"));
        }
        QTest::mouseClick(box->button(QMessageBox::StandardButton(answer)), Qt::LeftButton);
        // The box must be deleted, not just hidden, or it would stay a child of the panel.
        QTRY_VERIFY(!m_panel->findChild<QMessageBox *>());

        // The machine's stop: the feed hold at once, the stop byte after its delay.
        QVERIFY(m_board->waitReports(2));
        // The two reports waited for above give a feed hold time to arrive, so its absence means
        // something in the rows that expect none.
        QCOMPARE(m_board->peer.realtimeBytes().contains('!'), interrupted);
        if (interrupted)
            QTRY_VERIFY(m_board->peer.realtimeBytes().contains('\x19'));
        // Released only after the stop was seen. A macro that had survived it would now send G0
        // Y2.
        m_board->releaseHeld();
        QTRY_VERIFY_WITH_TIMEOUT(!executor()->isExecuting(), support::waitBoundMs);
        // An interrupted macro sends nothing more.
        QCOMPARE(m_board->linesUntilMarker().contains("G0 Y2"), !interrupted);
    }

    // The hot-key path: no question, and a start only on a ready machine.
    void hotKeyStartsOnlyOnAReadyMachine_data()
    {
        QTest::addColumn<QByteArray>("state");
        QTest::addColumn<QByteArray>("fields");
        QTest::addColumn<bool>("jogging");
        QTest::addColumn<bool>("starts");
        QTest::newRow("idle") << QByteArray("Idle") << QByteArray() << false << true;
        // The board still reports Idle here. The jog is known from the jog controller, so the
        // state alone does not make a machine ready.
        QTest::newRow("jogging") << QByteArray("Idle") << QByteArray() << true << false;
        QTest::newRow("hold") << QByteArray("Hold:0") << QByteArray() << false << false;
        QTest::newRow("alarm") << QByteArray("Alarm") << QByteArray() << false << false;
        QTest::newRow("mobile app") << QByteArray("Idle") << QByteArray("|MPG:1") << false << false;
    }
    void hotKeyStartsOnlyOnAReadyMachine()
    {
        QFETCH(QByteArray, state);
        QFETCH(QByteArray, fields);
        QFETCH(bool, jogging);
        QFETCH(bool, starts);
        MacroAction *macro = addMacro(QStringLiteral("A"), 0);
        reload();
        m_board->fields = fields;
        QVERIFY(m_board->reportState(state));
        QTRY_COMPARE(Managers::cncStatus()->isMobileAppMode(), fields.contains("MPG:1"));
        QVERIFY(m_board->waitReports(1));
        if (jogging) {
            // With its line unanswered the jog does not end, and isJogging() stays true while the
            // hot key is tried.
            m_board->hold = [](const QByteArray &text) { return text.startsWith("$J="); };
            mainWindow()->controlFunctions()->jogController()->goToWorkZero(controller::X);
            QVERIFY(m_board->waitForLine("$J=G21G90X0F12000"));
            QVERIFY(mainWindow()->controlFunctions()->jogController()->isJogging());
        }
        QSignalSpy started(executor()->events(), &MainExecutorEvents::macroStarted);

        QSignalSpy done(executor()->events(), &MainExecutorEvents::macroDone);

        m_panel->executeMacro(macro->id().toString());
        // A start is posted: the reports after it show whether one came.
        QVERIFY(m_board->waitReports(2));
        // No start is expected in four of the five rows, and the reports waited for above make the
        // zero count meaningful.
        QCOMPARE(started.count(), starts ? 1 : 0);
        // The macro may have finished during the wait for reports. done.wait() counts only a new
        // signal, so the spy is looked at first.
        if (starts)
            QVERIFY(!done.isEmpty() || done.wait(support::waitBoundMs));
        m_board->releaseHeld();
        // While the mobile app has the machine the station sends no line,
        // the marker neither; once it lets go, a start held back would show.
        m_board->fields = "|MPG:0";
        QTRY_VERIFY(Managers::controller()->isOnlineWithoutMpg());
        QCOMPARE(m_board->linesUntilMarker().contains("G0 X1"), starts);
        QVERIFY(!m_panel->findChild<QMessageBox *>());
    }

    void hotKeyInterruptsWithoutAsking()
    {
        MacroAction *running = addMacro(QStringLiteral("A"), 0);
        MacroAction *other = addMacro(QStringLiteral("B"), 1);
        reload();
        m_board->hold = [](const QByteArray &text) { return text == "G0 X1"; };
        m_panel->executeMacro(running->id().toString());
        QVERIFY(m_board->waitForLine("G0 X1"));
        // The line's arrival is not enough: the executor must count the macro as running, or the
        // second hot key would be taken as a start.
        QTRY_VERIFY(executor()->isMacroRunning());

        // Any macro's hot key interrupts the running one.
        m_panel->executeMacro(other->id().toString());
        QVERIFY(!m_panel->findChild<QMessageBox *>());
        // Looks first and waits only when the stop byte has not come yet, as it follows the feed
        // hold after a delay.
        QVERIFY(m_board->peer.realtimeBytes().contains('\x19')
            || QTest::qWaitFor([this] { return m_board->peer.realtimeBytes().contains('\x19'); }));
        m_board->releaseHeld();
        QTRY_VERIFY_WITH_TIMEOUT(!executor()->isExecuting(), support::waitBoundMs);
        // Both macros end in G0 Y2, so its absence shows that A stopped and also that B did not
        // start in its place.
        QVERIFY(!m_board->linesUntilMarker().contains("G0 Y2"));
    }

    void buttonsFollowTheMachineState()
    {
        addMacro(QStringLiteral("A"), 0);
        reload();
        QVERIFY(macroArea()->isEnabled());
        QVERIFY(m_board->reportState("Run"));
        // A move that is not a macro's disables the whole area, whereas a running macro leaves it
        // enabled so that it can be interrupted.
        QTRY_VERIFY(!macroArea()->isEnabled());
        QVERIFY(m_board->reportState("Idle"));
        QTRY_VERIFY(macroArea()->isEnabled());
    }

    void aButtonThatRunsNothingSaysWhy_data()
    {
        QTest::addColumn<QByteArray>("state");
        QTest::addColumn<bool>("jogging");
        QTest::addColumn<bool>("silent");
        QTest::addColumn<QString>("reason");
        QTest::newRow("the machine moves")
            << QByteArray("Run") << false << false << "The machine is Run, not Idle.";
        // The reason names the state without its substate: "Hold:0" is shown as Hold.
        QTest::newRow("held") << QByteArray("Hold:0") << false << false
                              << "The machine is Hold, not Idle.";
        QTest::newRow("in alarm") << QByteArray("Alarm") << false << false
                                  << "The machine is Alarm, not Idle.";
        QTest::newRow("jogging") << QByteArray("Idle") << true << false
                                 << "The machine is jogging.";
        // Its last report said Idle: no state any more.
        QTest::newRow("reports silent")
            << QByteArray("Idle") << false << true
            << error::SendQueueCategory::make(error::SendQueueCategory::ReportsSilent).message();
    }

    // A macro the panel will not run now (a stop macro during a move, say)
    // sends nothing, and its button says why, on itself and at once when
    // pressed; on a ready machine it shows its own tool tip again.
    void aButtonThatRunsNothingSaysWhy()
    {
        QFETCH(QByteArray, state);
        QFETCH(bool, jogging);
        QFETCH(bool, silent);
        QFETCH(QString, reason);
        MacroAction *macro = addMacro(
            QStringLiteral("Stop"), 0, QStringLiteral("{ $.rt.stop(); }"), true, false, "Stops");
        reload();
        QAbstractButton *button = buttonOf(macro);
        QVERIFY(m_board->reportState(state));
        // Stopped only after the state has been reported, so in the silent row the last known
        // state is Idle and silence alone is the reason.
        m_board->reportsHeld = silent;
        QTRY_VERIFY_WITH_TIMEOUT(Managers::cncStatus()->isSilent() == silent, support::waitBoundMs);
        if (jogging) {
            m_board->hold = [](const QByteArray &text) { return text.startsWith("$J="); };
            mainWindow()->controlFunctions()->jogController()->goToWorkZero(controller::X);
            QVERIFY(m_board->waitForLine("$J=G21G90X0F12000"));
        }
        QTRY_VERIFY(!button->isEnabled());
        // The macro's own description stays on the first line, with the reason under it.
        const QString shown = QStringLiteral("Stops\n") + reason;
        QTRY_COMPARE(button->toolTip(), shown);

        // Emptied just before the click. The script acts through a realtime stop rather than a
        // line, so a macro that ran after all would leave a byte here.
        m_board->realtime.clear();
        // A disabled button emits no click, yet the press must still bring up the tip at once.
        QTest::mouseClick(button, Qt::LeftButton);
        QTRY_VERIFY(QToolTip::isVisible());
        QCOMPARE(QToolTip::text(), shown);
        QVERIFY(m_board->waitReports(2));
        QVERIFY(!executor()->isMacroRunning());
        QCOMPARE(m_board->realtime, QByteArray());
        // The tool tip is shared by the whole application. Left open, it would satisfy the
        // visibility check of the next row.
        QToolTip::hideText();

        m_board->releaseHeld();
        m_board->reportsHeld = false;
        QVERIFY(m_board->reportState("Idle"));
        QTRY_VERIFY(button->isEnabled());
        // The reason is gone and the description stands alone again.
        QCOMPARE(button->toolTip(), QStringLiteral("Stops"));
    }

    void contextMenuEditsTheRightClickedMacro()
    {
        addMacro(QStringLiteral("A"), 0);
        MacroAction *b = addMacro(QStringLiteral("B"), 1);
        reload();
        QSignalSpy edits(m_panel.get(), &MacroPanel::editMacros);
        QContextMenuEvent event(QContextMenuEvent::Mouse, QPoint(4, 4));
        // Sent straight to B's button, the second one, so a menu that always edited the first
        // macro would fail below.
        QApplication::sendEvent(buttonOf(b), &event);
        auto *menu = m_panel->findChild<QMenu *>();
        QVERIFY(menu);
        QTRY_VERIFY(menu->isVisible());
        QCOMPARE(menu->actions().size(), 1);
        QCOMPARE(menu->actions().constFirst()->text(), QStringLiteral("Edit macro"));
        menu->actions().constFirst()->trigger();
        // trigger() runs the action without closing the menu, as a real click would have done.
        menu->hide();
        QCOMPARE(edits.count(), 1);
        QCOMPARE(edits.at(0).at(0).toUuid(), b->id());
    }

    void settingsShowAndGroupCollapses()
    {
        MainSettings *settings = Managers::mainSettings();
        // These settings belong to the application and outlast the panel, so the test ends with
        // the value true for the tests after it.
        settings->panelMacrosVisible.setValue(false);
        m_panel->applySettings();
        QVERIFY(m_panel->isHidden());
        settings->panelMacrosVisible.setValue(true);
        m_panel->applySettings();
        QVERIFY(!m_panel->isHidden());

        auto *group = m_panel->findChild<QGroupBox *>("grpUserMacros");
        group->setChecked(false);
        // isHidden() tells whether the widget itself was hidden, whatever its parents' state, so
        // the check concerns just the group's own doing.
        QVERIFY(macroArea()->isHidden());
        group->setChecked(true);
        QVERIFY(!macroArea()->isHidden());
    }
};

// Used in place of QTEST_MAIN because the tests need the application's main window and its
// executor, not a bare QApplication.
int main(int argc, char *argv[]) { return runInApplication<tst_MacroPanel>(argc, argv); }

#include "tst_macropanel.moc"
