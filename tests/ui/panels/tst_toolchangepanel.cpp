/*
 * Drives one ToolChangePanel, joined to a live session with a test board, and checks what it shows
 * and which lines or single bytes reach the peer. Board, host and panel are made once in
 * initTestCase() and shared, so each case first writes the tool-change tables with storeParams()
 * and has reloadSettings() bring the panel in line with them. Status flows the other way: a case
 * changes the board's fields or state and waits until the panel has followed. The macro cases
 * store a macro under the name a button looks for, then compare the lines sent and the macro
 * manager's count, which tells whether a temporary copy came and went.
 */
#include "controller/cncinfo.h"
#include "controller/status/cncstatus.h"
#include "gui/guihelpers.h"
#include "gui/labelindicator.h"
#include "gui/toggleswitch.h"
#include "machine/aapplication.h"
#include "machine/imainexecutor.h"
#include "machine/machine.h"
#include "machine/machinedescriptor.h"
#include "panelbench.h"
#include "scripting/macromanager.h"
#include "settings/database/mainprovider.h"
#include "settings/database/settingsbase.h"
#include "settings/records/macroaction.h"
#include "support/waitbound.h"
#include "ui/panels/toolchangepanel.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QGridLayout>
#include <QLabel>
#include <QMenu>
#include <QTimer>
#include <QToolButton>

#include <memory>

using controller::Tool;
using Lines = QList<QByteArray>;

namespace {

SettingsBase *database() { return applicationDatabase(); }

// The defaults describe an automatic changer with each optional group switched on, so a case names
// only what it wants different.
struct Params
{
    // 1 gives the automatic layout, 2 the manual one, and 0 hides the whole panel.
    int tcType = 1;
    // Matters in the manual layout: 1 puts btn_measureManual in the place of btn_remWorkZ.
    int manualFromDb = 0;
    // 0 hides the clamped and released indicators but leaves the collet group itself.
    int sensors = 1;
    int basket = 1;
    int brush = 1;
};

// The tool-change tables of the connected controller, written as the
// settings dialog would.
void storeParams(const Params &p, const QList<int> &holderTools = {})
{
    // The rows are keyed by the connected controller, so a session has to be up before this is
    // called; initTestCase() checks that the id is not 0.
    const int id = Managers::cncInfo()->controllerId();
    // The tables are emptied for all controllers, so no holder or tool of an earlier case can slip
    // into the next layout.
    QVERIFY(database()->executeCommand(QStringLiteral("DELETE FROM tc_params;")));
    QVERIFY(database()->executeCommand(QStringLiteral("DELETE FROM tool_holders;")));
    QVERIFY(database()->executeCommand(QStringLiteral("DELETE FROM tool_database;")));
    // The ids written into the statement are the ones the layout case reads back: 8 on
    // lbl_clampled, 3 on switchCollet, 5 on switchBrush. The three inputs given as -1 go with
    // w_closed, w_up and w_down, which that case expects to be hidden.
    QVERIFY(database()->executeCommand(
        QStringLiteral("INSERT INTO tc_params (controller_id, tc_type, manualtc_tlo_from_tool_db, "
                       "need_check_tool_sensors, tool_catch_input_id, tool_release_input_id, "
                       "tool_ctrl_output_id, enable_tool_basket_control, basket_on_input_id, "
                       "basket_off_input_id, basket_ctrl_output_id, enable_brush_control, "
                       "brush_up_input_id, brush_down_input_id, brush_ctrl_output_id) VALUES "
                       "(:c, :t, :m, :s, 8, 11, 3, :b, 9, -1, 4, :r, -1, -1, 5);"),
        { { QStringLiteral(":c"), id }, { QStringLiteral(":t"), p.tcType },
            { QStringLiteral(":m"), p.manualFromDb }, { QStringLiteral(":s"), p.sensors },
            { QStringLiteral(":b"), p.basket }, { QStringLiteral(":r"), p.brush } }));
    // Holder numbers out of order and with gaps: rows count positions.
    int holderNo = 40;
    // Each entry becomes a tool and a holder: { 5, 0, 7 } makes holders 40, 50 and 60, which the
    // panel has to show as rows 1, 2 and 3. Tool number 0 stands for an empty holder, with no text
    // and no menu.
    for (int tool : holderTools) {
        // The holder refers to the id of this new row, not to the tool number, so the tool has to
        // be inserted first.
        const int toolRow = database()->executeInsert(
            QStringLiteral("INSERT INTO tool_database (tool_db_no) VALUES (:n);"),
            { { QStringLiteral(":n"), tool } });
        QVERIFY(database()->executeCommand(
            QStringLiteral("INSERT INTO tool_holders (controller_id, holder_no, tool_db_id) "
                           "VALUES (:c, :h, :t);"),
            { { QStringLiteral(":c"), id }, { QStringLiteral(":h"), holderNo },
                { QStringLiteral(":t"), toolRow } }));
        holderNo += 10;
    }
}

// The tool mode travels as setting 32. Cases look at the panel straight after this call, so the
// change has to take effect within it.
void setToolMode(Tool::ToolType mode) { reportSettings({ { 32, QString::number(int(mode)) } }); }

// The name matters, as the panel's buttons look their macros up by it. The caller keeps the
// pointer to read the macro back and to remove it at the end of the case; left in place, it would
// be found by later cases too.
MacroAction *storedMacro(const QString &name, const QString &script)
{
    auto *macro = new MacroAction(
        QUuid::createUuid(), 0, -1, name, QString(), script, true, true, false, 0, QKeySequence());
    Managers::macroManager()->insertMacro(macro);
    return macro;
}

// The indicator's fill beside its centred text.
QColor fillColour(QWidget *indicator)
{
    const QImage image = indicator->grab().toImage();
    // Measured on the image and not on the widget, so the point moves along on a scaled display.
    // An image of 60 by 20 pixels is read at (10, 10).
    return image.pixelColor(image.width() / 6, image.height() / 2);
}

} // namespace

// Qt Test runs the private slots in the order of their declaration, with init() before each case
// and each data row. The panel lives on between them, so whatever a case leaves in it is still
// there for the next.
class tst_ToolChangePanel : public QObject
{
    Q_OBJECT

    std::unique_ptr<NodeTestBoard> m_board;
    PanelHost m_host;
    // Declared after the board and the host, so it is destroyed before them even if
    // cleanupTestCase() has not run.
    std::unique_ptr<ToolChangePanel> m_panel;

    template <class W> W *w(const char *name) { return part<W>(m_panel.get(), name); }
    QToolButton *button(const char *name) { return w<QToolButton>(name); }
    // Fetched from the grid on each call, because reloadSettings() builds the rows again and a
    // pointer kept across a reload could dangle. Row 0 holds the title, so holder 1 sits in row 1.
    // Null means that the cell is empty or holds something other than an indicator.
    LabelIndicator *holder(int row)
    {
        QLayoutItem *item = w<QGridLayout>("gl_toolGrid")->itemAtPosition(row, 1);
        return item ? qobject_cast<LabelIndicator *>(item->widget()) : nullptr;
    }
    // Without the spindle-speed sync, which is not the panel's; the board
    // has stopped the window's parser-state reads.
    Lines sent()
    {
        // Clearing the record after the marker makes the next call start from nothing, so each
        // comparison covers only what was sent since the last one.
        const Lines lines = m_board->linesUntilMarker();
        m_board->peer.clearReceived();
        return support::withoutSpeedSync(lines);
    }
    void report(const QByteArray &fields)
    {
        // The fields stay in each later status until a case or init() changes them. Waiting for
        // two polls gets past an answer that was already under way with the old ones; the callers
        // then still wait with QTRY_ for the widget to follow.
        m_board->fields = fields;
        QVERIFY(m_board->peer.waitPolls(2));
    }
    // Opens the holder's menu as a right click does and picks the entry.
    void pickFromMenu(LabelIndicator *indicator, const QString &entry)
    {
        bool opened = false;
        // Queued before the event is sent: if the menu runs an event loop of its own, sendEvent()
        // comes back only after the menu has closed, so the click has to be waiting already.
        // Otherwise processEvents() below delivers it.
        QTimer::singleShot(0, this, [&] {
            auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget());
            if (!menu)
                return;
            opened = true;
            for (QAction *action : menu->actions()) {
                if (action->text() == entry) {
                    // A real click goes through the menu's own mouse handling, which also closes
                    // it. Returning at once keeps the loop away from actions that may have gone
                    // with the menu.
                    QTest::mouseClick(
                        menu, Qt::LeftButton, {}, menu->actionGeometry(action).center());
                    return;
                }
            }
            // Without a matching entry the menu still has to be closed, or a sendEvent() blocked
            // by it would not return.
            menu->close();
        });
        QContextMenuEvent event(QContextMenuEvent::Mouse, QPoint(5, 5));
        QCoreApplication::sendEvent(indicator, &event);
        QCoreApplication::processEvents();
        // An empty entry is how a caller says that it expects no menu; it then checks for a
        // leftover popup itself.
        QVERIFY(opened || entry.isEmpty());
    }

    // The lines the station sends on its own time (macros, reads): waits
    // for that many, then for the marker, which then proves nothing more came.
    Lines awaited(int count)
    {
        // The speed sync is filtered out here as well, so such a line cannot count towards the
        // number waited for.
        const auto texts = [this] { return support::withoutSpeedSync(m_board->peer.lineTexts()); };
        // On a timeout the lines so far are handed back, so the caller's comparison fails and
        // shows what did arrive.
        if (!QTest::qWaitFor([&] { return texts().size() >= count; }, support::waitBoundMs))
            return texts();
        return sent();
    }

private Q_SLOTS:
    void initTestCase()
    {
        // The application brings up its main window in its own time, and nothing below may start
        // before it is there.
        QTRY_VERIFY(Application::instance()->mainWindow());
        m_board = std::make_unique<NodeTestBoard>();
        // The panel is there before the session, as in the main window.
        m_panel = std::make_unique<ToolChangePanel>();
        m_host.hand(m_panel.get());
        QVERIFY(m_board->connect());
        QVERIFY(m_board->settleSessionStart());
        QVERIFY(Managers::cncInfo()->controllerId() != 0);
        // The application's own tool-change macros talk to the operator; the
        // cases hold their own under those names.
        MacroManager *macros = Managers::macroManager();
        for (const char *name : { "set_tool_manual", "atc_tool_catch", "atc_tool_drop",
                 "atc_tool_probe", "manual_remember_workz", "manual_tool_probe" }) {
            // A loop, because several macros can share a name and each lookup gives only one of
            // them.
            while (MacroAction *macro = macros->macroByName(QLatin1String(name)))
                macros->removeMacro(macro);
        }
        // The cases move between milling, laser, plasma and lathe modes, so the machine is given
        // all the tools it supports.
        machine::Machine *gantry = AApplication::instance()->machineDescriptor()->machine();
        gantry->setAvailableTools(gantry->supportedTools());
    }
    void cleanupTestCase()
    {
        // The panel goes while the session it follows is still there; only then is the board
        // disconnected and the end of the session awaited.
        m_panel.reset();
        NodeTestBoard::disconnectAll();
        QTRY_VERIFY(!Managers::controller()->session());
    }
    void init()
    {
        // The board keeps its fields and state from the case before, so both go back to a plain
        // idle status first.
        m_board->fields.clear();
        m_board->state = "Idle";
        // A macro still running would keep the buttons disabled and mix its lines into the next
        // case.
        QTRY_VERIFY(!Managers::mainExecutor()->isExecuting());
        setToolMode(Tool::Milling);
        QVERIFY(m_board->peer.waitPolls(2));
        QVERIFY(m_board->settleSessionStart());
    }

    void layoutFollowsTheParameters_data();
    void layoutFollowsTheParameters();
    void withoutParametersNothingChanges();
    void millingModeShowsThePanelAtOnce();
    void holdersShowTheirToolsAndTheActiveOne();
    void switchSendsItsByteAndFollowsTheReport();
    void selectedToolFillsTheMacro();
    void runningMacroIsMarkedAndAbortedByItsButton();
    void anotherPanelsMacroDisablesTheButtons();
    void holderMenuDoesNothingWhileMacrosMayNotRun();
    void unknownMacroIsOnlyLogged();
    void panelDrawsItsParts();
};

// The names are split at single spaces, so a doubled space would yield an empty name that matches
// no widget.
void tst_ToolChangePanel::layoutFollowsTheParameters_data()
{
    QTest::addColumn<int>("tcType");
    QTest::addColumn<int>("fromDb");
    QTest::addColumn<int>("sensors");
    QTest::addColumn<QString>("shown");
    QTest::addColumn<QString>("hidden");
    QTest::newRow("automatic") << 1 << 0 << 1
                               << "btn_catch btn_drop btn_measureAuto w_holders w_collet "
                                  "w_clampled w_released w_toolBasket w_opened w_brush"
                               << "btn_remWorkZ btn_measureManual w_closed w_up w_down";
    QTest::newRow("automatic without sensors") << 1 << 0 << 0 << "w_collet btn_catch"
                                               << "w_clampled w_released";
    QTest::newRow("manual, work Z") << 2 << 0 << 1 << "btn_remWorkZ"
                                    << "w_holders w_collet w_toolBasket w_brush btn_catch "
                                       "btn_drop btn_measureAuto btn_measureManual";
    QTest::newRow("manual, from the tool table") << 2 << 1 << 1 << "btn_measureManual"
                                                 << "btn_remWorkZ w_holders btn_catch";
}

void tst_ToolChangePanel::layoutFollowsTheParameters()
{
    QFETCH(int, tcType);
    QFETCH(int, fromDb);
    QFETCH(int, sensors);
    QFETCH(QString, shown);
    QFETCH(QString, hidden);
    Params params;
    params.tcType = tcType;
    params.manualFromDb = fromDb;
    params.sensors = sensors;
    storeParams(params, { 5 });
    m_panel->reloadSettings();
    QVERIFY(!m_panel->isHidden());
    // isHidden() tells whether the widget itself is switched off, not whether a parent is, so each
    // name is judged by its own state.
    for (const QString &name : shown.split(' '))
        QVERIFY2(!w<QWidget>(qPrintable(name))->isHidden(), qPrintable(name));
    for (const QString &name : hidden.split(' '))
        QVERIFY2(w<QWidget>(qPrintable(name))->isHidden(), qPrintable(name));
    QVERIFY(!button("btn_set")->isHidden());
    // Compared in the manual rows too, where the groups holding these widgets are hidden: the ids
    // have to follow the table whether or not the layout shows them.
    QCOMPARE(w<LabelIndicator>("lbl_clampled")->id(), 8);
    QCOMPARE(w<ToggleSwitch>("switchCollet")->id(), 3);
    QCOMPARE(w<ToggleSwitch>("switchBrush")->id(), 5);
}

// A missing row and a row of type 0 are different things. Without a tc_params row a reload leaves
// the panel as it was, holder texts included; with tc_type 0 it hides the panel.
void tst_ToolChangePanel::withoutParametersNothingChanges()
{
    storeParams({}, { 5 });
    m_panel->reloadSettings();
    QVERIFY(!m_panel->isHidden());
    QVERIFY(database()->executeCommand(QStringLiteral("DELETE FROM tc_params;")));
    m_panel->reloadSettings();
    QVERIFY(!m_panel->isHidden());
    QCOMPARE(holder(1)->text(), QStringLiteral("5"));
    Params none;
    none.tcType = 0;
    storeParams(none);
    m_panel->reloadSettings();
    QVERIFY(m_panel->isHidden());
}

void tst_ToolChangePanel::millingModeShowsThePanelAtOnce()
{
    storeParams({});
    setToolMode(Tool::Laser);
    m_panel->reloadSettings();
    QVERIFY(m_panel->isHidden());
    // There is no reloadSettings() from here on: the mode report alone has to show or hide the
    // panel, and at once, hence no waiting.
    setToolMode(Tool::Milling);
    QVERIFY(!m_panel->isHidden());
    setToolMode(Tool::Plasma);
    QVERIFY(m_panel->isHidden());
    setToolMode(Tool::Lathe);
    QVERIFY(!m_panel->isHidden());
}

void tst_ToolChangePanel::holdersShowTheirToolsAndTheActiveOne()
{
    storeParams({}, { 5, 0, 7 });
    m_panel->reloadSettings();
    QGridLayout *grid = w<QGridLayout>("gl_toolGrid");
    auto *title = qobject_cast<QLabel *>(grid->itemAtPosition(0, 0)->widget());
    QCOMPARE(title->text(), QStringLiteral("Holders"));
    for (int k = 1; k <= 3; ++k) {
        auto *label = qobject_cast<QLabel *>(grid->itemAtPosition(k, 0)->widget());
        QCOMPARE(label->text(), QStringLiteral("%1:").arg(k));
        QCOMPARE(holder(k)->id(), k);
    }
    QCOMPARE(holder(1)->text(), QStringLiteral("5"));
    QCOMPARE(holder(2)->text(), QString());
    QCOMPARE(holder(3)->text(), QStringLiteral("7"));

    // Tool 7 in holder 3. The blue fill marks the holder named by the second number, the bold type
    // the one whose tool number equals the first. Both fall on row 3 here; the next report parts
    // them.
    report("|T:7,3");
    // The tool number is waited for as the sign that the status has arrived; the plain checks
    // after it count on the rows being updated along with it.
    QTRY_COMPARE(w<QLabel>("lbl_toolNumber")->text(), QStringLiteral("7"));
    QCOMPARE(fillColour(holder(3)), QColor(Qt::blue));
    QVERIFY(fillColour(holder(1)) != QColor(Qt::blue));
    QCOMPARE(holder(3)->styleSheet(), QStringLiteral("font-weight: bold"));
    QCOMPARE(holder(1)->styleSheet(), QString());
    // Marking a holder must leave its tool number in place.
    QCOMPARE(holder(3)->text(), QStringLiteral("7"));

    // No holder in the report, tool 0: none is active, the empty one is bold.
    report("|T:0");
    QTRY_COMPARE(w<QLabel>("lbl_toolNumber")->text(), QStringLiteral("0"));
    QVERIFY(fillColour(holder(3)) != QColor(Qt::blue));
    QCOMPARE(holder(2)->styleSheet(), QStringLiteral("font-weight: bold"));
    QCOMPARE(holder(3)->styleSheet(), QString());

    // Reloading builds the rows again, no leftovers.
    storeParams({}, { 9 });
    m_panel->reloadSettings();
    // Widgets released with deleteLater() are still found as children until this event is handled,
    // which would spoil the count below.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCOMPARE(holder(1)->text(), QStringLiteral("9"));
    QVERIFY(!holder(2));
    // The grid alone would not show an old indicator that has left the layout but still sits under
    // w_holders, so the children are counted as well.
    QCOMPARE(
        m_panel->findChild<QWidget *>("w_holders")->findChildren<LabelIndicator *>().size(), 1);
}

void tst_ToolChangePanel::switchSendsItsByteAndFollowsTheReport()
{
    storeParams({});
    m_panel->reloadSettings();
    auto *collet = w<ToggleSwitch>("switchCollet");
    QVERIFY(!collet->isChecked());
    // Drops the bytes received so far, so the comparison sees just what the click sends.
    m_board->peer.clearReceived();
    QTest::mouseClick(collet, Qt::LeftButton);
    QTRY_COMPARE(commandBytes(m_board->peer), QByteArray("\xAD"));
    // The click only asks for the change. The switch mirrors the reported output and stays off
    // until a status says otherwise.
    QVERIFY(!collet->isChecked());
    // M under Op turns the collet switch on, and H under Pn is the letter lbl_clampled takes over.
    // The basket switch, on another output, has to stay off.
    report("|Op:M|Pn:H");
    QTRY_VERIFY(collet->isChecked());
    QCOMPARE(w<LabelIndicator>("lbl_clampled")->text(), QStringLiteral("H"));
    QVERIFY(!w<ToggleSwitch>("switchBasket")->isChecked());

    // Only the state changes, so the fields with the collet on stay in force while the switches
    // are locked and freed again.
    m_board->state = "Home";
    QTRY_VERIFY(!collet->isEnabled());
    QVERIFY(!w<ToggleSwitch>("switchBrush")->isEnabled());
    m_board->state = "Idle";
    QTRY_VERIFY(collet->isEnabled());
}

void tst_ToolChangePanel::selectedToolFillsTheMacro()
{
    storeParams({}, { 12 });
    m_panel->reloadSettings();
    // The placeholder stands there twice to show that each occurrence is filled in, not just the
    // first.
    MacroAction *stored = storedMacro(QStringLiteral("set_tool_manual"),
        QStringLiteral("M64 P%USER_SELECTED_TOOL\nM65 P%USER_SELECTED_TOOL"));
    // A run works on a filled-in copy that is added to the manager and taken out afterwards, so
    // the count has to come back to this number.
    const int count = Managers::macroManager()->count();
    // Picking an entry while macros may not run does nothing, so the panel has to be ready before
    // the menu is opened.
    QTRY_VERIFY(button("btn_set")->isEnabled() && w<QWidget>("w_toolNumber")->isEnabled());
    pickFromMenu(holder(1), QStringLiteral("Set"));
    QCOMPARE(awaited(2), (Lines { "M64 P12", "M65 P12" }));
    QTRY_COMPARE(Managers::macroManager()->count(), count);
    // The picked tool counts for one run only and then falls back to -1, which is why the plain
    // click below sends P-1 and not P12 again.
    QCOMPARE(button("btn_set")->property("number").toInt(), -1);

    QTRY_VERIFY(button("btn_set")->isEnabled() && w<QWidget>("w_toolNumber")->isEnabled());
    button("btn_set")->click();
    QCOMPARE(awaited(2), (Lines { "M64 P-1", "M65 P-1" }));
    QCOMPARE(
        stored->script(), QStringLiteral("M64 P%USER_SELECTED_TOOL\nM65 P%USER_SELECTED_TOOL"));
    QTRY_COMPARE(Managers::macroManager()->count(), count);

    // An empty holder has no menu.
    storeParams({}, { 0 });
    m_panel->reloadSettings();
    pickFromMenu(holder(1), QString());
    QVERIFY(!QApplication::activePopupWidget());
    Managers::macroManager()->removeMacro(stored);
}

void tst_ToolChangePanel::runningMacroIsMarkedAndAbortedByItsButton()
{
    storeParams({});
    m_panel->reloadSettings();
    MacroAction *stored = storedMacro(QStringLiteral("atc_tool_drop"), QStringLiteral("M66 P1"));
    // The board leaves this line unanswered, so the macro stays running until it is aborted and
    // the running state holds still for the checks.
    m_board->script.silence("M66 P1");
    const int count = Managers::macroManager()->count();
    QTRY_VERIFY(w<QWidget>("w_macroBtns")->isEnabled());
    QToolButton *drop = button("btn_drop");
    drop->click();
    QTRY_VERIFY(hasStyleClass(drop, QStringLiteral("danger")));
    // The one extra macro is the copy being run.
    QCOMPARE(Managers::macroManager()->count(), count + 1);
    // The button of the running macro has to stay usable, since its second click is what aborts
    // the run.
    QVERIFY(drop->isEnabled());
    for (const char *other : { "btn_set", "btn_catch", "btn_measureAuto" })
        QVERIFY2(!button(other)->isEnabled(), other);

    m_board->peer.clearReceived();
    drop->click();
    QTRY_VERIFY(commandBytes(m_board->peer).contains('\x19'));
    QTRY_VERIFY(!hasStyleClass(drop, QStringLiteral("danger")));
    QTRY_COMPARE(Managers::macroManager()->count(), count);
    QTRY_VERIFY(button("btn_catch")->isEnabled() && button("btn_set")->isEnabled());
    // Takes the silence back; otherwise the line would go unanswered in later cases as well.
    m_board->script.answers.remove("M66 P1");
    Managers::macroManager()->removeMacro(stored);
    QVERIFY(m_board->settleSessionStart());
}

void tst_ToolChangePanel::anotherPanelsMacroDisablesTheButtons()
{
    storeParams({});
    m_panel->reloadSettings();
    MacroAction *other = storedMacro(QStringLiteral("elsewhere"), QStringLiteral("M66 P2"));
    m_board->script.silence("M66 P2");
    // Started straight at the executor, so the panel learns of a run that none of its own buttons
    // began.
    Managers::mainExecutor()->runMacro(other->id());
    QTRY_VERIFY(!button("btn_drop")->isEnabled());
    for (QToolButton *b : m_panel->findChildren<QToolButton *>()) {
        QVERIFY2(!b->isEnabled(), qPrintable(b->objectName()));
        // The danger style is kept for the button whose own macro is running; here they are merely
        // disabled.
        QVERIFY(!hasStyleClass(b, QStringLiteral("danger")));
    }
    Managers::mainExecutor()->stopMacro();
    QTRY_VERIFY(button("btn_drop")->isEnabled());
    // The panel may remove only the copies it made itself, so a macro started elsewhere has to
    // outlive its run.
    QCOMPARE(Managers::macroManager()->macro(other->id()), other);
    m_board->script.answers.remove("M66 P2");
    Managers::macroManager()->removeMacro(other);
    QVERIFY(m_board->settleSessionStart());
}

void tst_ToolChangePanel::holderMenuDoesNothingWhileMacrosMayNotRun()
{
    storeParams({}, { 12 });
    m_panel->reloadSettings();
    MacroAction *stored = storedMacro(QStringLiteral("atc_tool_catch"), QStringLiteral("M64 P7"));
    m_board->state = "Jog";
    QTRY_VERIFY(!w<QWidget>("w_macroBtns")->isEnabled());
    const int count = Managers::macroManager()->count();
    // In the Jog state the menu still opens, which pickFromMenu() checks, but the pick must
    // neither send a line nor leave a copy behind.
    pickFromMenu(holder(1), QStringLiteral("Catch"));
    QCOMPARE(sent(), Lines {});
    QCOMPARE(Managers::macroManager()->count(), count);
    m_board->state = "Idle";
    QTRY_VERIFY(w<QWidget>("w_macroBtns")->isEnabled());
    // The same pick works in Idle, which shows that the state held the first one back and not a
    // missing entry.
    pickFromMenu(holder(1), QStringLiteral("Catch"));
    QCOMPARE(awaited(1), Lines { "M64 P7" });
    Managers::macroManager()->removeMacro(stored);
}

void tst_ToolChangePanel::unknownMacroIsOnlyLogged()
{
    storeParams({});
    m_panel->reloadSettings();
    QTRY_VERIFY(w<QWidget>("w_macroBtns")->isEnabled());
    const int count = Managers::macroManager()->count();
    // Qt Test fails the case if this message does not come. The inner quotes belong to it, as
    // QDebug puts them round a QString. No macro of that name may exist, which holds because
    // initTestCase() removes it and no case stores one.
    QTest::ignoreMessage(QtCriticalMsg, "\"Macro atc_tool_probe is not defined\"");
    button("btn_measureAuto")->click();
    QCOMPARE(Managers::macroManager()->count(), count);
    // No macroId on the button means that it was not tied to any run.
    QVERIFY(!button("btn_measureAuto")->property("macroId").isValid());
    QCOMPARE(sent(), Lines {});
}

void tst_ToolChangePanel::panelDrawsItsParts()
{
    storeParams({}, { 5, 0, 7 });
    m_panel->reloadSettings();
    report("|T:7,1|Op:M|Pn:H");
    QTRY_COMPARE(w<QLabel>("lbl_toolNumber")->text(), QStringLiteral("7"));
    m_panel->resize(313, 544);
    m_panel->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_panel.get()));
    const QImage image = m_panel->grab().toImage();
    // With PANEL_PNG set, the picture is also saved under that path for a look by eye; the checks
    // do not depend on it.
    if (!qEnvironmentVariableIsEmpty("PANEL_PNG"))
        image.save(qEnvironmentVariable("PANEL_PNG"));
    for (const char *name : { "btn_set", "btn_catch", "btn_drop", "btn_measureAuto" })
        QVERIFY2(!button(name)->icon().isNull(), name);
    // Read after the window is exposed, when the layout has given the parts their real sizes.
    QVERIFY(w<QWidget>("w_holders")->width() > 60);
}

int main(int argc, char *argv[]) { return runInApplication<tst_ToolChangePanel>(argc, argv); }

#include "tst_toolchangepanel.moc"
