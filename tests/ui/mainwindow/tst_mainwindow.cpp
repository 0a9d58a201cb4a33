/*
 * Drives the main window of a started Application with mouse events, settings changes and scripted
 * boards, and compares what the window shows, stores and sends. The free functions look up the
 * window, view and widgets afresh on every call, because a turn between landscape and portrait
 * puts a new main view in place. The cases share one window and one settings object for the whole
 * run, so they turn to the layout they need and several put back what they changed. Cases that
 * talk to a controller connect a board, wait for the session and disconnect before their locals
 * go; only the last data-driven case keeps its board in a member until cleanup. QTest runs the
 * slots in the order they are declared, and the first case relies on it, as it checks the layout
 * before any turn.
 */
#include "app/application.h"
#include "app/managers.h"
#include "app/remotecontrolsettings.h"
#include "controller/cncinfo.h"
#include "controller/config/config.h"
#include "controller/controller.h"
#include "controller/status/cncstatus.h"
#include "gcode/programs/activeprogramholder.h"
#include "gcode/programs/programwithdata.h"
#include "gui/dynamicorientation.h"
#include "gui/thememanager.h"
#include "input/hotkey/action.h"
#include "input/hotkey/actions.h"
#include "machine/aapplication.h"
#include "machine/imainexecutor.h"
#include "machine/jogcontroller.h"
#include "machine/machine.h"
#include "scripting/macromanager.h"
#include "services/nodetestboard.h"
#include "settings/database/macrossettings.h"
#include "settings/mainsettings.h"
#include "settings/records/macroaction.h"
#include "support/eventloop.h"
#include "support/tempapplicationdirectory.h"
#include "support/tempdatalocation.h"
#include "support/waitbound.h"
#include "tasks/programtasklist.h"
#include "tasks/tasklistholder.h"
#include "tasks/ui/tasklistwidget.h"
#include "tools/frmatc.h"
#include "ui/cncproperties/frmcncctrl.h"
#include "ui/mainview/mainviewhorizontal.h"
#include "ui/mainview/mainviewvertical.h"
#include "ui/mainwindow/frmmain.h"
#include "ui/panels/console.h"
#include "ui/panels/controlpanel.h"
#include "ui/panels/frmmoveto.h"
#include "ui/panels/heightmapdatawidget.h"
#include "ui/panels/panelboard.h"
#include "ui/panels/taskpanelwidget.h"
#include "util/executable.h"

#include <QAbstractButton>
#include <QAction>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDoubleSpinBox>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>
#include <QPushButton>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QScreen>
#include <QSettings>
#include <QShortcut>
#include <QSplitter>
#include <QTabWidget>
#include <QTableView>
#include <QTest>
#include <QTextDocument>
#include <QToolButton>

#include <functional>
#include <memory>

namespace {

// May give null until the application has made the window; initTestCase polls for it, and the
// cases after that use the result unchecked.
frmMain *window() { return Application::instance()->mainWindow(); }
MainSettings *settings() { return Managers::mainSettings(); }
DynamicOrientation *orientation() { return DynamicOrientation::find(window()); }
// The cast gives null while the other layout is shown, so landscape() and portrait() also serve as
// tests of the current layout.
MainViewHorizontal *landscape() { return qobject_cast<MainViewHorizontal *>(window()->mainView()); }
MainViewVertical *portrait() { return qobject_cast<MainViewVertical *>(window()->mainView()); }

// Finds a descendant by type and object name together. Without a match it warns with the name and
// returns null; many callers use the result at once, so that warning is what tells which widget
// was absent. The parent itself must not be null: a call with landscape() needs the landscape
// layout first.
template <class T> T *named(const QObject *parent, const char *name)
{
    T *found = parent->findChild<T *>(QLatin1String(name));
    if (!found)
        qWarning() << "no" << name;
    return found;
}

QAction *action(const char *name) { return named<QAction>(window(), name); }
// Searched under the current view, unlike actions, which are searched under the window. A splitter
// has to be looked up again after a turn.
QSplitter *splitter(const char *name) { return named<QSplitter>(window()->mainView(), name); }
Console *console() { return window()->mainView()->widgets()->console; }
// Goes through the current view's widgets, so before and after a turn this is the header of two
// different tables.
QHeaderView *programHeader()
{
    return window()->mainView()->widgets()->tblProgram->horizontalHeader();
}
HeightMapDataWidget *heightMapData()
{
    return window()->mainView()->widgets()->heightMapDataWidget;
}

// Opens the menu of the menu bar with the mouse and clicks one of its entries.
void chooseFromMenu(const char *menuName, const char *actionName)
{
    // A failing check in this helper returns from the helper only. QTest records the failure, but
    // the calling case carries on with its next line.
    QMenuBar *bar = window()->menuBar();
    auto *menu = named<QMenu>(window(), menuName);
    QTest::mouseClick(
        bar, Qt::LeftButton, Qt::NoModifier, bar->actionGeometry(menu->menuAction()).center());
    // The second click needs the popup on screen, with its entries laid out, or the entry's
    // geometry would not point at anything clickable.
    QVERIFY(QTest::qWaitForWindowExposed(menu));
    QTest::mouseClick(
        menu, Qt::LeftButton, Qt::NoModifier, menu->actionGeometry(action(actionName)).center());
    QTRY_VERIFY(!menu->isVisible());
}

// A double click on the free part of the menu bar, right of the last menu.
void doubleClickMenuBar(Qt::MouseButton button)
{
    QMenuBar *bar = window()->menuBar();
    // The point is 20 pixels right of the last entry, at half the bar's height. A last entry
    // ending at x = 300 in a bar 24 high gives (320, 12), which has to be bar without an entry
    // under it.
    const QRect last = bar->actionGeometry(bar->actions().constLast());
    QTest::mouseDClick(bar, button, Qt::NoModifier, QPoint(last.right() + 20, bar->height() / 2));
}

void turnToLandscape()
{
    // toggle() goes to whichever layout is not shown, so an unconditional call would leave
    // landscape when it is already there.
    if (!landscape())
        orientation()->toggle();
}

// What the X server shows of the window holds more than one colour.
bool windowShowsSomething()
{
    // Grabs from the screen by window id instead of rendering the widget, so the result tells
    // whether the painting reached the display.
    const QImage image = window()
                             ->screen()
                             ->grabWindow(window()->winId())
                             .toImage()
                             .convertToFormat(QImage::Format_RGB32);
    // A grab that failed counts as nothing shown, which lets the QTRY callers poll again.
    if (image.isNull())
        return false;
    const QRgb first = image.pixel(0, 0);
    // Samples every seventh pixel both ways and stops at the first that differs. On 1024 x 768 a
    // plain window costs 147 x 110 = 16170 reads instead of 786432.
    for (int y = 0; y < image.height(); y += 7) {
        for (int x = 0; x < image.width(); x += 7) {
            if (image.pixel(x, y) != first)
                return true;
        }
    }
    return false;
}

// What the operator reads off a part of the window.
using Reading = std::function<QString()>;

// The most opaque pixel of the button's icon drawn in that mode.
int iconOpacity(const QToolButton *button, QIcon::Mode mode)
{
    const QImage image = button->icon().pixmap(QSize(64, 64), mode).toImage();
    // Alpha runs from 0 to 255; an icon that gives no image in this mode keeps 0.
    int opacity = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x)
            opacity = qMax(opacity, image.pixelColor(x, y).alpha());
    }
    return opacity;
}

} // namespace

// Makes the function type usable as a QTest data column and with QFETCH. The macro specialises a
// Qt template, so it has to stand outside the anonymous namespace.
Q_DECLARE_METATYPE(Reading)

// The main window of the running application and its main view in both
// layouts, on a portrait X screen.
class tst_MainWindow : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        // The window need not exist yet when the first slot runs; the polling macros run the event
        // loop until it is there, visible and exposed.
        QTRY_VERIFY(window());
        QTRY_VERIFY(window()->isVisible());
        QVERIFY(QTest::qWaitForWindowExposed(window()));
        // A later case closes the window and shows it again. Without this, closing the last window
        // would ask the application to quit in the middle of the run.
        qApp->setQuitOnLastWindowClosed(false);
    }

    // The first build follows the screen, wider than high under Xvfb; later
    // turns keep the size and the window's own settings; only the left
    // button turns.
    void firstLandscapeThenPortraitByTheMenuBar()
    {
        QVERIFY(landscape());
        QCOMPARE(window()->size(), QSize(1024, 768));
        QTRY_VERIFY(windowShowsSomething());

        // One action off and one on: a turn that reset both to the same value would fail one of
        // the checks below.
        action("actionConsole")->setChecked(false);
        action("actionLeftPanel")->setChecked(true);
        // Kept only to compare addresses after the turn, not to be used as a view.
        const MainView *before = window()->mainView();
        doubleClickMenuBar(Qt::LeftButton);
        QVERIFY(portrait());
        QCOMPARE(window()->size(), QSize(1024, 768));
        QVERIFY(!action("actionConsole")->isChecked());
        QVERIFY(action("actionLeftPanel")->isChecked());
        // The turn also has to write the console's state to the settings, not just carry it over
        // in the action.
        QVERIFY(!settings()->panelConsoleVisible.value());
        QVERIFY(window()->mainView() != before);
        QCOMPARE(window()->centralWidget(), window()->mainView());
        QTRY_VERIFY(windowShowsSomething());

        // The same view pointer after the right button's double click shows that no view was
        // rebuilt.
        const MainView *shown = window()->mainView();
        doubleClickMenuBar(Qt::RightButton);
        QCOMPARE(window()->mainView(), shown);
        doubleClickMenuBar(Qt::LeftButton);
        QVERIFY(landscape());
        QVERIFY(!action("actionConsole")->isChecked());
    }

    void splittersComeBackAfterTwoTurns()
    {
        turnToLandscape();
        // Belongs to the view about to be replaced; the last check looks the splitter up again.
        QSplitter *split = splitter("splitConsole");
        // The second pane is given 200 pixels below, so the splitter must first be wide enough to
        // leave the first pane over 100.
        QTRY_VERIFY(split->width() > 300);
        // The view the last turn made may still be laying out its columns:
        // the sizes are chosen on the settled splitter.
        for (int i = 0; i < 3; ++i) {
            // Delivers pending layout requests at once and then lets the event loop turn. Handling
            // one request can post another, hence several rounds.
            QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
            support::runOneTurn();
        }
        split->setSizes({ split->width() - 200, 200 });
        // The two requested sizes add up to the full width, which leaves nothing for the handle,
        // so QSplitter adjusts them. The sizes it settled on are read back and compared later, not
        // the ones asked for.
        const QList<int> moved = split->sizes();
        orientation()->toggle();
        QVERIFY(portrait());
        // Leaving landscape stored this state. Leaving portrait must not overwrite it, which the
        // comparison after the second turn checks.
        const QByteArray stored = settings()->splitConsole.value();
        orientation()->toggle();
        QVERIFY(landscape());
        // The portrait splitter went to its own key.
        QVERIFY(!settings()->splitVertical.value().isEmpty());
        QCOMPARE(settings()->splitConsole.value(), stored);
        // Polled, because the new view's splitter gets its final width only once the layout has
        // run.
        QTRY_COMPARE(splitter("splitConsole")->sizes(), moved);
    }

    // Without stored states the forms' stretch factors share the room.
    void firstStartStretchFactors()
    {
        turnToLandscape();
        settings()->splitProgram.setValue(QByteArray());
        // An empty array stands for no stored state. It is set before the turn, so that the
        // portrait view built next has nothing to restore and falls back on the stretch factors.
        settings()->splitVertical.setValue(QByteArray());
        orientation()->toggle();
        const QSplitter *vertical = splitter("splitter");
        QCOMPARE(vertical->widget(0)->sizePolicy().verticalStretch(), 3);
        QCOMPARE(vertical->widget(1)->sizePolicy().verticalStretch(), 1);
        QCOMPARE(vertical->widget(2)->sizePolicy().verticalStretch(), 1);
        // The 3D view row is the largest; the panels' minimum heights may
        // hold the others above a strict 3 : 1 : 1 on a short screen.
        QTRY_VERIFY(vertical->sizes().value(0) > 100);
        QVERIFY(vertical->sizes()[0] > vertical->sizes()[1]);
        QVERIFY(vertical->sizes()[0] > vertical->sizes()[2]);
        settings()->splitVertical.setValue(QByteArray());
        orientation()->toggle();
        const QSplitter *program = splitter("splitProgram");
        QCOMPARE(program->widget(0)->sizePolicy().verticalStretch(), 2);
        QCOMPARE(program->widget(1)->sizePolicy().verticalStretch(), 1);
        // The 3D view takes two thirds, the table one: the view is at least
        // half of its column, the program buttons' row included.
        QTRY_VERIFY(program->sizes().value(0) > 100);
        // Checks the 2 : 1 split with room for whole-pixel rounding: 601 pixels shared as 401 and
        // 200 give a difference of 1, and up to 3 passes.
        QVERIFY(qAbs(program->sizes()[0] - 2 * program->sizes()[1]) <= 3);
        const QWidget *column = window()->findChild<QWidget *>(QStringLiteral("f_program"));
        QVERIFY(column);
        // Two thirds of the splitter stay at least half of the column while the button row is
        // small: in a 700 pixel column with a 600 pixel splitter the view has 400, and 800 >= 700.
        QVERIFY2(2 * program->widget(0)->height() >= column->height(),
            qPrintable(QStringLiteral("%1 of %2")
                           .arg(program->widget(0)->height())
                           .arg(column->height())));
        const QSplitter *console = splitter("splitConsole");
        QCOMPARE(console->widget(1)->sizePolicy().horizontalStretch(), 0);
        QCOMPARE(console->contentsMargins().top(), 2);
    }

    // A panel asking for more room than the screen has: the window stays
    // within the screen and its panels share what there is. A window grown
    // past the screen moved the right column under the operator's pointer.
    void windowNeverGrowsPastTheScreen()
    {
        turnToLandscape();
        const QRect room = window()->screen()->availableGeometry();
        const bool consoleShown = console()->isVisible();
        // A minimum as wide as the whole available screen leaves no room for the columns beside
        // the console, so the layout's minimum is forced past the screen.
        console()->setMinimumWidth(room.width());
        console()->show();
        // Runs the pending layout now, so that the frame read next already reflects the new
        // minimum.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        // The frame is measured first and the console put back before the check, because a failing
        // QVERIFY2 returns from the case and would leave the wide minimum to the cases that
        // follow.
        const QRect shown = window()->frameGeometry();
        console()->setMinimumWidth(0);
        console()->setVisible(consoleShown);
        QVERIFY2(room.contains(shown),
            qPrintable(QStringLiteral("%1 x %2 on %3 x %4")
                           .arg(shown.width())
                           .arg(shown.height())
                           .arg(room.width())
                           .arg(room.height())));
    }

    // The first five columns are settings, the last two the expected state of the left column
    // before and after the hot key. In these rows the column shows when leftVisible is on and at
    // least one panel is on; the key then flips it, except with no panel on, where it stays
    // hidden.
    void leftPanel_data()
    {
        QTest::addColumn<bool>("userCommands");
        QTest::addColumn<bool>("overriding");
        QTest::addColumn<bool>("heightmap");
        QTest::addColumn<bool>("revolving");
        QTest::addColumn<bool>("leftVisible");
        QTest::addColumn<bool>("shown");
        QTest::addColumn<bool>("shownAfterKey");

        // leftVisible is on, yet there is no panel to show: the column stays hidden, and the key
        // cannot bring it out.
        QTest::newRow("all off") << false << false << false << false << true << false << false;
        QTest::newRow("revolving alone")
            << false << false << false << true << true << true << false;
        QTest::newRow("revolving alone, hidden")
            << false << false << false << true << false << false << true;
        // The same pair as for the revolving axis, so that the rule is seen to depend on more than
        // one panel setting.
        QTest::newRow("user commands") << true << false << false << false << true << true << false;
        QTest::newRow("user commands, hidden")
            << true << false << false << false << false << false << true;
        QTest::newRow("heightmap") << false << false << true << false << true << true << false;
    }

    // The left column is worth showing only with a panel to show; the hot
    // key shows or hides it by the same rule and leaves the setting alone.
    void leftPanel()
    {
        QFETCH(bool, userCommands);
        QFETCH(bool, overriding);
        QFETCH(bool, heightmap);
        QFETCH(bool, revolving);
        QFETCH(bool, leftVisible);
        QFETCH(bool, shown);
        QFETCH(bool, shownAfterKey);
        turnToLandscape();
        settings()->panelUserCommandsVisible.setValue(userCommands);
        settings()->panelOverridingVisible.setValue(overriding);
        settings()->panelHeightmapVisible.setValue(heightmap);
        settings()->panelRevolvingAxisVisible.setValue(revolving);
        settings()->panelLeftVisible.setValue(leftVisible);
        // Has the view take up the five settings written above before the column is looked at.
        landscape()->applySettings();
        const QWidget *left = named<QWidget>(landscape(), "wgtPanelLeft");
        // isHidden() tells whether this widget itself was hidden; isVisible() would also depend on
        // its parents and on the window being shown.
        QCOMPARE(!left->isHidden(), shown);

        hotkey::Action *key = hotkey::Actions::instance()->action(hotkey::HotKeys::LEFT_PANEL);
        QVERIFY(key);
        // Emits the action's signal directly, so the case depends neither on keyboard focus nor on
        // hot keys being enabled.
        Q_EMIT key->started(false);
        QCOMPARE(!left->isHidden(), shownAfterKey);
        // The key changes what is shown for the moment; the stored choice still has the value the
        // row set.
        QCOMPARE(settings()->panelLeftVisible.value(), leftVisible);
    }

    // In probe mode the height map takes the table's place and the program
    // frame is marked for the style sheet.
    void probeModeHidesTheProgramTable()
    {
        turnToLandscape();
        ActiveProgramHolder *programs = window()->activeProgramHolder();
        const auto *table = named<QTableView>(landscape(), "tblProgram");
        const QWidget *frame = named<QWidget>(landscape(), "f_program");
        programs->setProbeMode(true);
        QTRY_VERIFY(table->isHidden());
        QVERIFY(frame->property("overrided").toBool());
        // With no program loaded the title is the bare application name, and probe mode adds
        // nothing to it.
        QCOMPARE(window()->windowTitle(), QCoreApplication::applicationName());
        // Leaves probe mode, which checks the way back and also gives later cases a visible
        // program table.
        programs->setProbeMode(false);
        QTRY_VERIFY(!table->isHidden());
        QVERIFY(!frame->property("overrided").toBool());
    }

    // The keyboard switch turns every hot key off and the marks with it.
    void hotkeysOnOff()
    {
        hotkey::Actions *actions = hotkey::Actions::instance();
        const bool before = settings()->keyboardControl.value();
        const QWidget *jog = named<QWidget>(window()->mainView(), "jogWidget");
        // Goes to the opposite state and back, so the case works from either start and leaves the
        // setting as it was: a start of true gives false, then true.
        for (bool expected : { !before, before }) {
            // On the second pass one of the two states has the hot keys disabled, so the handler
            // of this action has to work in that state too, or the operator could not switch them
            // on again.
            Q_EMIT actions->action(hotkey::HotKeys::HOTKEYS_ON_OFF)->started(false);
            QCOMPARE(settings()->keyboardControl.value(), expected);
            QCOMPARE(actions->isEnabled(), expected);
            QCOMPARE(jog->property("overrided").toBool(), expected);
        }
    }

    void extensionBoardShowsOnlyTheSystemTab()
    {
        NodeTestBoard board("12");
        QVERIFY(board.connect());
        // The board's identity arrives after the connection is made, so the kind of board is
        // polled for before the tabs are checked.
        QTRY_VERIFY(Managers::cncInfo()->isExtensionBoard());
        turnToLandscape();
        const QTabWidget *tabs = named<QTabWidget>(landscape(), "scaPanelLeft");
        QTRY_VERIFY(!tabs->isTabVisible(0));
        QVERIFY(tabs->isTabVisible(1));
        // Ties index 1 to its caption: the index checks alone would also pass if the tabs had
        // changed places.
        QCOMPARE(tabs->tabText(1), QStringLiteral("System"));
        QVERIFY(!tabs->isTabVisible(2));

        orientation()->toggle();
        // The portrait layout does not cut its tabs down for such a board: all five stay visible
        // with the same connection.
        const QTabWidget *bottom = named<QTabWidget>(portrait(), "tabBottomWidget");
        QCOMPARE(bottom->count(), 5);
        for (int i = 0; i < bottom->count(); ++i)
            QVERIFY(bottom->isTabVisible(i));

        // The board is a local object, so the session is ended and seen to be gone before the case
        // returns and destroys it.
        NodeTestBoard::disconnectAll();
        QTRY_VERIFY(!Managers::controller()->session());
        orientation()->toggle();
        // Without the board the hidden tab comes back, in a landscape view built after the
        // disconnection.
        QTRY_VERIFY(named<QTabWidget>(landscape(), "scaPanelLeft")->isTabVisible(0));
    }

    // The first entry is the program's own name, as in argv. The expected value is the path that
    // is picked, or an empty string when none is.
    void commandLineProgram_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QString>("program");
        // The suffix is in capitals, so it has to be compared without regard to case, and the path
        // is returned as it was typed.
        QTest::newRow("program file") << QStringList { "cnc", "/jobs/job.NC" } << "/jobs/job.NC";
        // Both a.ngc and b.tap would do; the later one is taken, and the option before them does
        // not get in the way.
        QTest::newRow("last entry counts")
            << QStringList { "cnc", "-STYLE", "a.ngc", "b.tap" } << "b.tap";
        QTest::newRow("not a program") << QStringList { "cnc", "a.pdf" } << QString();
        QTest::newRow("not a G-code suffix") << QStringList { "cnc", "b.cnc" } << QString();
        // The only entry has a program suffix but is the executable's own name, so it must not be
        // taken for a job.
        QTest::newRow("program alone") << QStringList { "cnc.nc" } << QString();
        // An empty list has no first entry to skip and must still give an empty string.
        QTest::newRow("nothing") << QStringList() << QString();
    }

    void commandLineProgram()
    {
        QFETCH(QStringList, arguments);
        QFETCH(QString, program);
        QCOMPARE(frmMain::commandLineProgram(arguments), program);
    }

    // Started without a program on the command line: the list is empty.
    void startsWithAnEmptyTaskList()
    {
        // Checks that there is a list at all before the next line asks whether it is empty.
        QVERIFY(window()->taskListHolder()->taskList());
        QVERIFY(window()->taskListHolder()->taskList()->isEmpty());
    }

    void setCncToolWritesTheToolTable()
    {
        NodeTestBoard board;
        QVERIFY(board.connect());
        // Lets the traffic of the session start pass first, so that the lines read later are only
        // those this case causes.
        QVERIFY(board.settleSessionStart());
        const int count = window()->cncToolCount();
        QCOMPARE(count, 6);

        // Tool numbers run from 1 to the tool count. With 6 tools both 0 and 7 are refused with
        // false, and the check after them shows that nothing went to the board either.
        QVERIFY(!window()->setCncTool(0, 1, 1, 0));
        QVERIFY(!window()->setCncTool(count + 1, 1, 1, 0));
        QCOMPARE(board.linesUntilMarker(), QList<QByteArray>());
        // Forgets what the board has received so far, so that the second reading starts with the
        // first accepted tool.
        board.peer.clearReceived();

        // The four arguments become P, Z, R and T in this order: 3, 12.5, 3 and 0 give
        // G10L1P3Z12.5R3T0.
        QVERIFY(window()->setCncTool(3, 12.5, 3, 0));
        // The last valid tool with extreme values shows the number format: 0.00005 is written in
        // plain decimals, not as 5e-05, and 1234567 keeps six significant digits and goes out as
        // 1234570, without an exponent.
        QVERIFY(window()->setCncTool(count, 0.00005, 1234567, 2));
        // Lengths are millimetres, whatever units a program left.
        const QList<QByteArray> written { "G21", "G10L1P3Z12.5R3T0", "G21",
            "G10L1P6Z0.00005R1234570T2" };
        QCOMPARE(board.linesUntilMarker(written), written);
        NodeTestBoard::disconnectAll();
        QTRY_VERIFY(!Managers::controller()->session());
    }

    // The jog controller moves to the safe position the settings name, also
    // after they change.
    void jogAroundUsesTheSafePositionSetting()
    {
        NodeTestBoard board;
        QVERIFY(board.connect());
        // The session start sends lines of its own; they have to be over before the jog lines are
        // compared.
        QVERIFY(board.settleSessionStart());
        auto *jog = window()->findChild<JogController *>();
        QVERIFY(jog);
        // Changed while the controller is connected, so a value read once at the start would fail.
        // The text is split at the semicolon and the blank after it dropped, which gives the two
        // lines G21G90 and G53G0Z-2.
        settings()->safePositionCommand.setValue(QStringLiteral("G21G90; G53G0Z-2"));
        // The corners (0, 0) and (10, 20) at feed 500 give five jogs: to the first corner, along Y
        // to 20, along X to 10, back in Y to 0 and back in X to the start.
        jog->jogAround({ 0, 0, 0 }, { 10, 20, 0 }, 500, true);
        // The safe position's lines, then the borders; the safe position
        // may wait for a read of the controller's modes.
        const QList<QByteArray> expected { "G21G90", "G53G0Z-2", "$J=G21G90X0Y0F500",
            "$J=G21G90X0Y20F500", "$J=G21G90X10Y20F500", "$J=G21G90X10Y0F500",
            "$J=G21G90X0Y0F500" };
        QList<QByteArray> lines = board.linesUntilMarker(expected);
        // A read of the controller's modes can fall anywhere between the expected lines, so it is
        // taken out before the order is compared.
        lines.removeAll("$G");
        QCOMPARE(lines, expected);
        settings()->safePositionCommand.setValue(QStringLiteral("G21G90;G53G0Z0"));
        NodeTestBoard::disconnectAll();
        QTRY_VERIFY(!Managers::controller()->session());
    }

    void closingStoresTheConsoleAction()
    {
        // The shown state is saved first and the action switched off afterwards, so the false
        // found in the file can only have been written by closing the window.
        action("actionConsole")->setChecked(true);
        window()->saveSettings();
        action("actionConsole")->setChecked(false);
        QVERIFY(window()->close());
        const QSettings file(MainSettings::fileName(), QSettings::IniFormat);
        // The INI format keeps a boolean as text, hence the comparison with the string.
        QCOMPARE(
            file.value(QStringLiteral("panelConsoleVisible")).toString(), QStringLiteral("false"));
        // The later cases need the window on screen again.
        window()->show();
        QVERIFY(QTest::qWaitForWindowExposed(window()));
    }

    void taskPanelRemembersWhetherItIsOpen()
    {
        // Collapsed by the operator, stored when the view goes.
        named<QGroupBox>(window()->mainView(), "gb_taskList")->setChecked(false);
        // Replacing the view is what stores the collapsed state here; saveSettings() has not been
        // called yet.
        orientation()->toggle();
        QVERIFY(!settings()->taskList.value());
        // Looked up after the turn, so this is the new view's panel, which has to start collapsed
        // from the stored value.
        auto *panel = window()->mainView()->findChild<TaskPanelWidget *>();
        QVERIFY(panel);
        auto *box = named<QGroupBox>(panel, "gb_taskList");
        QVERIFY(!box->isChecked());
        QVERIFY(panel->taskListWidget()->isHidden());

        box->setChecked(true);
        QVERIFY(!panel->taskListWidget()->isHidden());
        // The second way to store the state: an explicit save with the view still in place.
        window()->saveSettings();
        QVERIFY(settings()->taskList.value());

        const auto *table = panel->taskListWidget()->findChild<QTableView *>();
        QVERIFY(table);
        QCOMPARE(table->sizeHint().width(), 220);
        // Maximum makes the size hint the upper limit of the panel's height, so it does not take
        // spare room from its neighbours.
        QCOMPARE(panel->sizePolicy().verticalPolicy(), QSizePolicy::Maximum);
    }

    // A view built after the macros loaded has their hot keys at once.
    void macroShortcutsSurviveATurn()
    {
        const QUuid id = QUuid::createUuid();
        MacroAction stored(id, 0, 1, QStringLiteral("hot"), QString(), QStringLiteral("$.send();"),
            QKeySequence(QStringLiteral("Ctrl+1")));
        // A result above zero is taken as success. The macro goes to the database first, and
        // loadMacros() then reads it from there.
        QVERIFY(MacrosSettings().saveMacro(&stored, 0) > 0);
        Managers::macroManager()->loadMacros();
        // Asks for the current view on every call, so the same lambda reads the old view before
        // the turn and the new one after it.
        const auto keys = [] {
            QList<QKeySequence> sequences;
            for (const QShortcut *shortcut : window()->mainView()->macroShortcuts())
                sequences << shortcut->key();
            return sequences;
        };
        // The view that was already there when the macros were loaded must have taken up the key
        // as well; only the second check concerns a newly built one.
        QVERIFY(keys().contains(QKeySequence(QStringLiteral("Ctrl+1"))));
        orientation()->toggle();
        QVERIFY(keys().contains(QKeySequence(QStringLiteral("Ctrl+1"))));
    }

    // The context menu's line entries are the hot-key actions, with their
    // keys; choosing one performs the action.
    void hotkeyMenuEntries()
    {
        hotkey::Action *insert
            = hotkey::Actions::instance()->action(hotkey::HotKeys::GCODE_INSERT_LINE);
        QVERIFY(insert);
        insert->setKeySequence(QKeySequence(QStringLiteral("Ctrl+I")));
        QWidget parent;
        // The entry is a child of the local widget and is deleted with it, while the hot-key
        // action lives on.
        QAction *entry = insert->createQAction(&parent, true);
        QCOMPARE(entry->parent(), &parent);
        // The entry carries its mnemonic, and the keys as they are saved.
        QCOMPARE(entry->text(), '&' + insert->text() + QStringLiteral("\tCtrl+I"));
        // The spy has to exist before the trigger, as it records only what is emitted after its
        // creation.
        QSignalSpy started(insert, &hotkey::Action::started);
        entry->trigger();
        QCOMPARE(started.count(), 1);
        insert->setKeySequence(QKeySequence());
        // An entry that already exists follows a change of keys: without keys the tab and the part
        // behind it are gone. In a menu, text after a tab is drawn in the shortcut column and does
        // not register a shortcut.
        QCOMPARE(entry->text(), '&' + insert->text());
    }

    // The node tab as the X server shows it with a plasma machine connected:
    // the tool, torch-height and override panels are there and drawn.
    void execNodesTabShowsItsPanels()
    {
        // A plasma machine whose controller has torch-height control.
        const int function = settings()->machineFunction.value();
        settings()->machineFunction.setValue(1);
        NodeTestBoard board;
        // The scripted answers and settings are changed before connect(), so that the session
        // already meets a plasma board when it starts.
        board.script.answers["$I"].insert(0, "[PLASMA, THC]");
        board.setSettings({ "$30=24000", "$31=0", "$32=4", "$130=300.000", "$131=300.000",
            "$132=100.000", "$350=2" });
        QVERIFY(board.connect());
        // The session must be online with a valid status before the configuration is touched, or
        // the values arriving with the start could still replace the merged one.
        QTRY_VERIFY(Managers::controller()->isOnlineWithValidStatus());
        // The controller's plasma mode, whatever the session start chose.
        const controller::config::Config reported(true, nullptr, { { 32, QStringLiteral("4") } });
        Managers::config()->merge(reported, false);
        QCOMPARE(Managers::config()->toolMode(), controller::Tool::Plasma);
        turnToLandscape();
        settings()->panelOverridingVisible.setValue(true);
        settings()->panelLeftVisible.setValue(true);
        landscape()->applySettings();
        auto *tabs = named<QTabWidget>(landscape(), "scaPanelLeft");
        // A widget on a tab that is not current is not visible, so the visibility checks below
        // need this tab in front.
        tabs->setCurrentWidget(named<QWidget>(landscape(), "tab_executiveNode"));
        QCOMPARE(tabs->tabText(tabs->currentIndex()), QStringLiteral("Exec nodes"));
        for (const char *name : { "toolWidget", "thcWidget", "overridingWidget" })
            QTRY_VERIFY2(named<QWidget>(landscape(), name)->isVisible(), name);
        QVERIFY(windowShowsSomething());

        NodeTestBoard::disconnectAll();
        QTRY_VERIFY(!Managers::controller()->session());
        // Puts back the machine function read at the start of the case, for the cases after it.
        settings()->machineFunction.setValue(function);
    }

    // Every adapter of the window's tree answers to its class by name.
    void holdersAnswerToTheirAdapterClass()
    {
        // Held as a plain QObject pointer, so the cast has to find the adapter at run time.
        // static_cast computes the address of the adapter base from the known class, and both have
        // to give the same pointer.
        QObject *shown = window();
        QCOMPARE(qobject_cast<settings_adapter::frmMain *>(shown),
            static_cast<settings_adapter::frmMain *>(window()));
        shown = window()->mainView();
        QCOMPARE(qobject_cast<settings_adapter::MainView *>(shown),
            static_cast<settings_adapter::MainView *>(window()->mainView()));
        QObject *panel = heightMapData();
        QCOMPARE(qobject_cast<settings_adapter::HeightMapDataWidget *>(panel),
            static_cast<settings_adapter::HeightMapDataWidget *>(heightMapData()));
        // The counter-check: a panel must not pass for the view's adapter, although both are
        // adapters.
        QCOMPARE(qobject_cast<settings_adapter::MainView *>(panel), nullptr);
        // The twelve panels' adapters are the view's children.
        const settings_adapter::MainView *view = window()->mainView();
        // The qualified name picks the adapter's own list of children; the view is also a QObject,
        // whose children() is a different list.
        QCOMPARE(view->SettingsAdapterBase::children().size(), 12);
    }

    // After the save walk the file holds the keys of the window's, the
    // view's and the height-map editor's tables.
    void saveWritesTheWindowsTables()
    {
        window()->saveSettings();
        const QSettings file(MainSettings::fileName(), QSettings::IniFormat);
        const char *keys[] = { "panelLeftVisible", "visualization", "panelConsoleVisible", "header",
            "recentCommands", "heightmapBorderX", "heightmapBorderY", "heightmapBorderWidth",
            "heightmapBorderHeight", "heightmapBorderShow", "heightmapGridX", "heightmapGridY",
            "heightmapGridZTop", "heightmapGridZBottom", "heightmapGridShow", "heightmapCoordType",
            "heightmapRefPointX", "heightmapRefPointY", "heightmapInterpolationStepX",
            "heightmapInterpolationStepY", "heightmapInterpolationType",
            "heightmapInterpolationShow" };
        // Passing the key as the message names the absent one when the check fails.
        for (const char *key : keys)
            QVERIFY2(file.contains(QLatin1String(key)), key);
        // The bytes are compared with the header now on screen, so a state left in the file by an
        // earlier view would not pass.
        QCOMPARE(file.value(QStringLiteral("header")).toByteArray(), programHeader()->saveState());
    }

    void heightMapCoordinateType_data()
    {
        QTest::addColumn<int>("stored");
        QTest::addColumn<QString>("shown");
        QTest::newRow("machine") << 1 << "Machine";
        QTest::newRow("work") << 0 << "Work";
    }

    void heightMapCoordinateType()
    {
        QFETCH(int, stored);
        QFETCH(QString, shown);
        settings()->heightmapCoordType.setValue(stored);
        QObject *panel = heightMapData();
        // Has the panel take over the stored value through the adapter, the same interface the
        // saving uses.
        qobject_cast<settings_adapter::HeightMapDataWidget *>(panel)->load();
        QCOMPARE(named<QComboBox>(panel, "cboCoordType")->currentText(), shown);
        // Created after the value was set and loaded, so it counts only what the save does.
        // Writing back an unchanged value must not announce a change, for 1 (Machine) as for 0
        // (Work).
        QSignalSpy changed(settings()->heightmapCoordType.events(), &AttrEvents::changed);
        window()->saveSettings();
        QCOMPARE(changed.count(), 0);
    }

    // A stored value beyond the field's range shows clamped and is saved so.
    void heightMapFieldOutOfRange()
    {
        settings()->heightmapBorderWidth.setValue(150000);
        QObject *panel = heightMapData();
        qobject_cast<settings_adapter::HeightMapDataWidget *>(panel)->load();
        const auto *field = named<QDoubleSpinBox>(panel, "txtHeightMapBorderWidth");
        // QDoubleSpinBox limits a value to its range, so the field holds its maximum instead of
        // 150000.
        QCOMPARE(field->value(), field->maximum());
        window()->saveSettings();
        // The save takes the value from the field, so the setting itself changes from 150000 to
        // the maximum.
        QCOMPARE(settings()->heightmapBorderWidth.value(), field->maximum());
        const QSettings file(MainSettings::fileName(), QSettings::IniFormat);
        QCOMPARE(file.value(QStringLiteral("heightmapBorderWidth")).toDouble(), field->maximum());
    }

    // The operator's commands reach the settings only when the history
    // changed; a turn of the screen shows the history once in the new console.
    void consoleHistoryAcrossSavesAndTurns()
    {
        turnToLandscape();
        NodeTestBoard board;
        QVERIFY(board.connect());
        QVERIFY(board.settleSessionStart());
        // Writes out whatever earlier cases left unsaved. The spy made next then starts from a
        // state in which a further save has nothing new.
        window()->saveSettings();
        QSignalSpy changed(settings()->recentCommands.events(), &AttrEvents::changed);
        window()->saveSettings();
        QCOMPARE(changed.count(), 0);

        auto *box = named<QComboBox>(console(), "cboCommand");
        QTest::keyClicks(box->lineEdit(), QStringLiteral("$G"));
        QTest::mouseClick(named<QAbstractButton>(console(), "cmdCommandSend"), Qt::LeftButton);
        const QStringList history = console()->commandHistory();
        // The newest command comes first in the history.
        QCOMPARE(history.value(0), QStringLiteral("$G"));
        window()->saveSettings();
        QCOMPARE(changed.count(), 1);
        QCOMPARE(settings()->recentCommands.value(), history);

        // Two left double clicks, to portrait and back. The new console must show the same list
        // after both, so a history loaded twice would fail here.
        for (const Qt::MouseButton turn : { Qt::LeftButton, Qt::LeftButton }) {
            doubleClickMenuBar(turn);
            QCOMPARE(console()->commandHistory(), history);
        }
        QVERIFY(landscape());
        // Still the one change from the sent command: the two turns did not write the history
        // again.
        QCOMPARE(changed.count(), 1);
        NodeTestBoard::disconnectAll();
        QTRY_VERIFY(!Managers::controller()->session());
    }

    void turnKeepsHeaderAndConsole_data()
    {
        QTest::addColumn<bool>("shown");
        QTest::newRow("console hidden") << false;
        QTest::newRow("console shown") << true;
    }

    // The program table's columns and the console chosen in the menu come
    // back in the view the turn builds.
    void turnKeepsHeaderAndConsole()
    {
        QFETCH(bool, shown);
        turnToLandscape();
        // The menu entry flips the state, so it is chosen only when the state differs from the one
        // the row wants.
        if (action("actionConsole")->isChecked() != shown)
            chooseFromMenu("mnuService", "actionConsole");
        QCOMPARE(action("actionConsole")->isChecked(), shown);
        QCOMPARE(console()->isHidden(), !shown);
        // The two rows widen the column by different amounts, so a width stored by the first row
        // cannot pass in the second: from 100 it goes to 117, then to 148.
        programHeader()->resizeSection(1, programHeader()->sectionSize(1) + (shown ? 31 : 17));
        const int width = programHeader()->sectionSize(1);

        doubleClickMenuBar(Qt::LeftButton);
        QVERIFY(portrait());
        QCOMPARE(programHeader()->sectionSize(1), width);
        QCOMPARE(console()->isHidden(), !shown);
        QCOMPARE(action("actionConsole")->isChecked(), shown);
        // The value a turn stores has to agree with what the new view shows.
        QCOMPARE(settings()->panelConsoleVisible.value(), shown);
        doubleClickMenuBar(Qt::LeftButton);
        QVERIFY(landscape());
        QCOMPARE(programHeader()->sectionSize(1), width);
        QCOMPARE(console()->isHidden(), !shown);
    }

    void controllerInfoFromTheMachineMenu_data()
    {
        QTest::addColumn<QByteArray>("serial");
        QTest::addColumn<QString>("text");
        QTest::newRow("no board")
            << QByteArray()
            << "Board name: Not set\nBoard serial: Not set\nFirmware version: "
               "Undefined\nFimware revision: Undefined\nBuild date: Undefined "
               "Undefined";
        // The serial has a place marker and markup in it. A %9 put into a text could be filled in
        // by a later QString::arg() call, and <b> would vanish in a rich-text label unless
        // escaped; the operator must read both as they are.
        QTest::newRow("serial with markup and a place")
            << QByteArray("A%9<b>")
            << "Board name: RDX-B2\nBoard serial: A%9<b>\nFirmware version: 4.4.41\nFimware "
               "revision: g1a2b3c4\nBuild date: 2023-05-17 14:03:22UTC";
    }

    // The operator opens the controller's identity from the Machine menu; it
    // holds the window until OK. Last here: the board's connection stops the
    // window's parser-state reads for good.
    void controllerInfoFromTheMachineMenu()
    {
        QFETCH(QByteArray, serial);
        QFETCH(QString, text);
        std::unique_ptr<PanelBoard> board;
        // The row without a serial runs with no board connected and expects the default texts.
        if (!serial.isEmpty()) {
            board = std::make_unique<PanelBoard>(PanelBoard::jogSettings());
            // The lines are changed by reference in the board's script, before connect(), so the
            // session reads the row's serial.
            for (QByteArray &line : board->script.answers["$I"]) {
                if (line.startsWith("[BOARD SERIAL:"))
                    line = "[BOARD SERIAL:" + serial + "]";
            }
            QVERIFY(board->connect());
        }
        // Waits for the identity to arrive or, without a board, for the information to say "Not
        // set".
        QTRY_COMPARE(Managers::cncInfo()->boardSerial().toUtf8(),
            serial.isEmpty() ? QByteArray("Not set") : serial);

        chooseFromMenu("menuMachine", "actionCNC_Controller");
        QTRY_VERIFY(window()->findChild<frmCncCtrl *>());
        // Turns null by itself when the dialog is deleted; the wait after the click on OK
        // therefore shows that the dialog is gone, not merely hidden.
        const QPointer<frmCncCtrl> dialog = window()->findChild<frmCncCtrl *>();
        QVERIFY(QTest::qWaitForWindowExposed(dialog));
        QCOMPARE(dialog->windowModality(), Qt::WindowModal);
        // The label holds rich text. Passing it through a document gives the text as the operator
        // reads it, with line breaks and escaped characters resolved.
        QTextDocument shown;
        shown.setHtml(named<QLabel>(dialog, "lblCncController")->text());
        QCOMPARE(shown.toPlainText(), text);
        QTest::mouseClick(
            named<QDialogButtonBox>(dialog, "buttonBox")->button(QDialogButtonBox::Ok),
            Qt::LeftButton);
        QTRY_VERIFY(dialog.isNull());

        if (board) {
            NodeTestBoard::disconnectAll();
            QTRY_VERIFY(!Managers::controller()->session());
        }
    }

    void silenceShowsWholeInTheStateField_data()
    {
        QTest::addColumn<int>("seconds");
        // Two digits and four digits: the second row gives the field a longer text to hold.
        QTest::newRow("13 s") << 13;
        QTest::newRow("an hour") << 3600;
    }

    // The state field names a silence whole in the window of a 1024x768
    // screen, in the shipped theme: its text starts and ends inside the
    // field.
    void silenceShowsWholeInTheStateField()
    {
        QFETCH(int, seconds);
        const QList<Theme> shipped = scanThemes(QStringLiteral(CNC_THEMES));
        QVERIFY(!shipped.isEmpty());
        ThemeManager *themes = ThemeManager::instance();
        // Copied before the change; the guard below applies it again at the end of the case, also
        // when a check fails and returns early.
        const Theme theme = themes->currentTheme();
        themes->applyTheme(shipped.first());
        const auto themeBack = qScopeGuard([themes, theme] { themes->applyTheme(theme, true); });
        turnToLandscape();
        window()->resize(1024, 768);
        // A resize goes through the window system and may take effect later, so the size is polled
        // for.
        QTRY_COMPARE(window()->size(), QSize(1024, 768));
        NodeTestBoard board;
        QVERIFY(board.connect());
        // From here the board holds its status reports back, which is what makes the status go
        // silent.
        board.reportsHeld = true;
        controller::CncStatus *status = Managers::controller()->status.object();
        QTRY_VERIFY_WITH_TIMEOUT(status->isSilent(), support::waitBoundMs);
        // The rest of the silence by the station's own count, at once.
        while (status->silentMs() < seconds * 1000)
            status->countPoll(100);
        auto *field = named<QLineEdit>(window()->mainView(), "txtStatus");
        QVERIFY(field);
        const QRegularExpression silence(QStringLiteral("^No report for (\\d+) s$"));
        // At least, not exactly, because the silence goes on while the field is polled. A text of
        // another form captures nothing, which converts to 0 and keeps the polling going.
        QTRY_VERIFY2(
            silence.match(field->text()).captured(1).toInt() >= seconds, qPrintable(field->text()));

        const auto cursorX = [field](int position) {
            field->setCursorPosition(position);
            // The line edit scrolls its text as it paints.
            field->repaint();
            return field->inputMethodQuery(Qt::ImCursorRectangle).toRect().center().x();
        };
        // Measured with the cursor at the start, then at the end. A text too long for the field
        // scrolls between the two, so both positions can lie inside it although the whole text
        // does not fit.
        const int start = cursorX(0);
        const int end = cursorX(field->text().size());
        const int wide = field->fontMetrics().horizontalAdvance(field->text());
        // The distance catches that scrolling. A text 150 pixels wide in a field of 120 might give
        // 3 and 117, both inside, but 114 is less than 149. The one pixel allows for rounding.
        QVERIFY2(start >= 0 && end < field->width() && end - start >= wide - 1,
            qPrintable(QStringLiteral("%1 from %2 to %3 of %4 px, %5 px wide")
                           .arg(field->text())
                           .arg(start)
                           .arg(end)
                           .arg(field->width())
                           .arg(wide)));
        // Lets the reports flow again and waits until the silence is over before the board is
        // disconnected.
        board.reportsHeld = false;
        QTRY_VERIFY(!status->isSilent());
        NodeTestBoard::disconnectAll();
        QTRY_VERIFY(!Managers::controller()->session());
    }

    // The rows hold functions, not values: a reading is taken only when its row runs, by which
    // time the board is connected.
    void windowSaysWhatIs_data()
    {
        QTest::addColumn<Reading>("reading");
        QTest::addColumn<QString>("expected");
        QTest::newRow("tool basket: a holder for each of the board's 6 tool slots")
            << Reading([this] { return toolBasket(); }) << "6 of 6, 6 holders";
        QTest::newRow("move-to: millimetres")
            << Reading([this] { return moveToUnits(); }) << " mm| mm| mm";
        QTest::newRow("jog pad during a job: disabled, drawn faint")
            << Reading([this] { return jogPadInAJob(); }) << "disabled, drawn faint";
        QTest::newRow("remotes: the menu names the window") << Reading(
            [this] { return remotesNames(); }) << "Remotes and gamepads / Remotes and gamepads";
    }

    // Small things that told the operator less than, or other than, what is:
    // on a board with a tool changer of 6 slots that reports Idle.
    void windowSaysWhatIs()
    {
        QFETCH(Reading, reading);
        QFETCH(QString, expected);
        // The first row that runs makes the board and the others reuse it, so the order of the
        // rows does not matter.
        if (!m_board) {
            m_board = std::make_unique<PanelBoard>(PanelBoard::jogSettings());
            // Added to the identity before connect(), so the session learns of the tool changer at
            // its start.
            m_board->script.answers["$I"].insert(1, "[ATC]");
            QVERIFY(m_board->connect());
        }
        QCOMPARE(Managers::cncInfo()->toolCount(), 6);
        // The readings return a short message when a step does not work out, so the comparison
        // shows it as the actual value.
        QCOMPARE(reading(), expected);
    }

    void cleanupTestCase()
    {
        // The board exists only if the last data-driven case ran, for instance not when a single
        // other case was chosen on the command line.
        if (m_board) {
            NodeTestBoard::disconnectAll();
            QTRY_VERIFY(!Managers::controller()->session());
        }
    }

private:
    // The basket size the tools dialog shows, of how many, and its holders.
    QString toolBasket()
    {
        chooseFromMenu("menuMachine", "actionATC");
        const QPointer<frmAtc> dialog = window()->findChild<frmAtc *>();
        if (!dialog)
            return QStringLiteral("no dialog");
        auto *basket = named<QComboBox>(dialog, "toolBusketSizeCBox");
        // The sizes may be filled in after the dialog opens, so the reading waits for the first
        // entry.
        if (!QTest::qWaitFor([basket] { return basket->count() > 0; }, support::waitBoundMs))
            return QStringLiteral("no basket sizes");
        // One entry of the box is left out of the count: "6 of 6" means a box with seven entries.
        // The text is composed before the dialog is closed, as its widgets go with it.
        const QString shown
            = QStringLiteral("%1 of %2, %3 holders")
                  .arg(basket->currentText())
                  .arg(basket->count() - 1)
                  .arg(named<QTableView>(dialog, "tableViewTools")->model()->rowCount());
        QTest::mouseClick(
            named<QDialogButtonBox>(dialog, "buttonBoxAtc")->button(QDialogButtonBox::Cancel),
            Qt::LeftButton);
        // Waits until the dialog is deleted, so it cannot cover the window when the next row
        // clicks in a menu.
        if (!QTest::qWaitFor([&dialog] { return dialog.isNull(); }))
            return QStringLiteral("open");
        return shown;
    }

    // The units of the move-to dialog's X, Y and Z boxes.
    QString moveToUnits()
    {
        auto *button = named<QToolButton>(window()->mainView(), "cmdMoveTo");
        // Right after the connection the button can still be disabled, and a click on it would
        // open nothing.
        if (!QTest::qWaitFor([button] { return button->isEnabled(); }, support::waitBoundMs))
            return QStringLiteral("Move to disabled");
        QTest::mouseClick(button, Qt::LeftButton);
        frmMoveTo *dialog = window()->findChild<frmMoveTo *>();
        if (!dialog)
            return QStringLiteral("no dialog");
        QStringList units;
        // The suffixes carry their leading blank, so three boxes in millimetres read " mm| mm|
        // mm".
        for (const char *box :
            { "doubleSpinBoxValueX", "doubleSpinBoxValueY", "doubleSpinBoxValueZ" })
            units << named<QDoubleSpinBox>(dialog, box)->suffix();
        // Closes the dialog as Cancel would, once the suffixes have been read.
        dialog->reject();
        return units.join(QLatin1Char('|'));
    }

    // Whether a jog button takes a click while a job runs, and how it looks.
    QString jogPadInAJob()
    {
        IMainExecutor *executor = window()->mainExecutor();
        const auto *button = named<QToolButton>(window()->mainView(), "cmdXPlus");
        // If the button were disabled beforehand, finding it disabled during the job would prove
        // nothing.
        if (!button->isEnabled())
            return QStringLiteral("disabled before the job");
        // The job's function does nothing, and the job lives on this stack frame. There must be no
        // return between start() and abort(), which is why the outcome is collected in a variable.
        Executable job([](const auto &, Executable *) {});
        executor->start(&job);
        QString shown = QStringLiteral("no job");
        // The order counts: the job runs, then the board reports Run, and only then is the button
        // expected to become disabled. If any step fails, the reading stays "no job".
        if (QTest::qWaitFor([executor] { return executor->isExecuting(); }, support::waitBoundMs)
            && m_board->reportState("Run")
            && QTest::qWaitFor([button] { return !button->isEnabled(); }, support::waitBoundMs)) {
            // Faint means at most half the opacity of the normal icon: with 255 for the normal one
            // the disabled one may reach 127, since 254 <= 255.
            const bool faint
                = 2 * iconOpacity(button, QIcon::Disabled) <= iconOpacity(button, QIcon::Normal);
            shown = faint ? QStringLiteral("disabled, drawn faint")
                          : QStringLiteral("disabled, drawn as usable");
        }
        job.abort(true);
        // The executor must have let go of the job before this function returns and destroys it.
        // The board goes back to Idle for the rows that follow; if either does not happen, that
        // replaces the reading.
        if (!QTest::qWaitFor([executor] { return !executor->isExecuting(); }, support::waitBoundMs)
            || !m_board->reportState("Idle"))
            return QStringLiteral("job did not end");
        return shown;
    }

    // The menu entry's text and the title of the window it opens.
    QString remotesNames()
    {
        chooseFromMenu("mnuService", "actionRemotes_and_joysticks");
        RemoteControlSettings *remotes = window()->findChild<RemoteControlSettings *>();
        if (!remotes)
            return QStringLiteral("no window");
        // The ampersand only marks the mnemonic in the menu; without it the entry's text can be
        // compared with the window title.
        const QString shown = action("actionRemotes_and_joysticks")->text().remove(QLatin1Char('&'))
            + QStringLiteral(" / ") + remotes->windowTitle();
        remotes->close();
        return shown;
    }

    // The board of the last cases, connected once.
    std::unique_ptr<PanelBoard> m_board;
};

// The temporary folders are made before the application and, as locals go in reverse order,
// outlive it, so they are in place from its start to its end. An application that did not start
// ends the run with 1 before any case; otherwise the result of the cases is the exit code.
int main(int argc, char *argv[])
{
    support::TemporaryApplicationDirectory folder;
    support::TemporaryDataLocation data;
    auto application = std::make_unique<Application>(argc, argv);
    if (!application->isStarted())
        return 1;
    tst_MainWindow test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_mainwindow.moc"
