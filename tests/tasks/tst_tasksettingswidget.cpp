/*
 * Drives the task settings dialog with clicks and typed text, then compares its page, its own copy
 * of the tasks and the live task list. Values move in steps: the page is stored into the copy when
 * another row is picked, and the copy reaches the live list when an apply button or OK is pressed.
 * The dialog copies the list when it is handed over, so tests prepare the live tasks before
 * calling open(). init() builds nodes, profiles and three tasks afresh, and cleanup() destroys the
 * dialog before the objects it works on.
 */
#include "../services/pagetesting.h"
#include "fakenodemanager.h"
#include "services/workprofilemanager.h"
#include "support/tempapplicationdirectory.h"
#include "tasks/programtask.h"
#include "tasks/programtasklist.h"
#include "tasks/tasktoolselector.h"
#include "tasks/ui/tasksettingswidget.h"
#include "tools/toolbar.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QGroupBox>
#include <QLineEdit>
#include <QListView>
#include <QStackedWidget>
#include <QTest>
#include <QToolButton>

#include <cmath>
#include <memory>

using controller::Tool;

namespace {

// Expected in two cases: a task was removed from the live list, or the live list was deleted while
// the dialog was open.
const QString sizeChanged
    = QStringLiteral("Can't apply task list changes: Task list size has changed");

// The number counts from one, as the row titles do, so a refusal of live(1) is expected as
// noExecutor(2).
QString noExecutor(int row)
{
    return QStringLiteral(
        "Can't apply task list changes: At least one executor should be selected for task %1")
        .arg(row);
}

// Values are keyed by their position from 0: rates({ 4000, 3000, 1000 }) stores 3000 under axis 1.
WorkProfile::AxisValues rates(std::initializer_list<double> values)
{
    WorkProfile::AxisValues map;
    int axis = 0;
    for (const double value : values)
        map.insert(axis++, value);
    return map;
}

} // namespace

// The task settings dialog over a live list of tasks that are never loaded,
// executive nodes and work profiles made in memory. Driven with clicks and
// keys; its message boxes are answered as they open.
class TestTaskSettingsWidget : public QObject
{
    Q_OBJECT

    support::TemporaryApplicationDirectory m_appDir;
    std::unique_ptr<FakeNodeManager> m_nodes;
    std::unique_ptr<WorkProfileManager> m_profiles;
    std::unique_ptr<ProgramTaskList> m_list;
    // Becomes null when the dialog deletes itself on closing, so a test can wait for that and
    // cleanup() can delete it in either case.
    QPointer<TaskSettingsWidget> m_dialog;

    void addProfile(int id, const QString &name, const WorkProfile::AxisValues &g0, int feed,
        bool removable = true)
    {
        WorkProfile profile(name, id, g0, rates({ 100, 100, 100 }), false, 0.01, feed, removable);
        m_profiles->saveProfile(profile);
    }

    // The profile id is only stored on the node and need not exist: node 3 is given 99, which
    // init() never saves.
    void addNode(int id, Tool::ToolType type, int profile, bool pneumatic = false)
    {
        m_nodes->add(id, type, pneumatic)->setWorkProfileId(profile);
    }

    ProgramTask *live(int row) const { return m_list->task(row); }

    template <class T> T *ui(const char *name) const { return field<T>(m_dialog, name); }

    QListView *rows() const { return ui<QListView>("taskListView"); }

    // The dialog's copy of the task at the row of the list.
    ProgramTask *copied(int row) const
    {
        // Row 0 of the view holds the common settings, so the task at list index n is at view row
        // n + 1. The pointer belongs to the current copy and goes stale when setTaskList() makes a
        // new one.
        return static_cast<ProgramTask *>(
            rows()->model()->index(row + 1, 0).data(Qt::UserRole).value<void *>());
    }

    // Takes a list index, not a view row: open(1) shows Task 2, which pickRow() would reach as row
    // 2. What a test sets on a live task before this call is what the page shows.
    void open(int task)
    {
        m_dialog = new TaskSettingsWidget;
        // Closing with OK must destroy the dialog, which leavingARowStoresThePageIntoTheCopy()
        // waits for.
        m_dialog->setAttribute(Qt::WA_DeleteOnClose);
        m_dialog->setTaskList(m_list.get());
        m_dialog->selectTask(task);
        m_dialog->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_dialog));
    }

    // Takes a view row, where 0 is the common settings. visualRect() answers in viewport
    // coordinates, so the click has to go to the viewport and not to the view itself.
    void pickRow(int row)
    {
        QListView *view = rows();
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {},
            view->visualRect(view->model()->index(row, 0)).center());
    }

    // Scrolled into view first, as the operator would.
    void press(const char *name)
    {
        auto *button = ui<QAbstractButton>(name);
        // Pending layout changes are carried out first. Otherwise a page that has just shown or
        // hidden widgets would be scrolled and clicked by its old geometry.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        if (ui<QScrollArea>("scrollArea")->widget()->isAncestorOf(button))
            ui<QScrollArea>("scrollArea")->ensureWidgetVisible(button);
        clickButton(button);
    }

    // The message boxes the button opened, each answered with OK.
    QStringList apply(const char *button)
    {
        // Must exist before the press, since a box opened by the click waits for its answer before
        // the click returns. No test expects more than one box; with two answers ready, a second
        // one would show as an extra entry in the result.
        BoxAnswers answers({ QMessageBox::Ok, QMessageBox::Ok });
        press(button);
        return answers.seen;
    }

    // A check box takes clicks on its indicator and its text only.
    static void clickButton(QAbstractButton *button)
    {
        // The indicator is at the left end, so a point half the height in from the left and from
        // the top lands on it: (10, 10) for a box 20 pixels high. The centre of a wide check box
        // can lie beyond its text, where a click does nothing.
        const QPoint at = qobject_cast<QCheckBox *>(button)
            ? QPoint(button->height() / 2, button->height() / 2)
            : button->rect().center();
        QTest::mouseClick(button, Qt::LeftButton, {}, at);
    }

    // Toggles the node's check box, so the same call unchecks a node that the task already uses.
    void clickNode(int id)
    {
        ToolBar *found = nullptr;
        ui<TaskToolSelector>("w_mode")->forEachNode([&found, id](ToolBar *row) {
            // A row may have no node, so that is tested before the id is read.
            if (row->node() && row->node()->id() == id)
                found = row;
            return found != nullptr;
        });
        // Ends the helper here when no row has the id, before the null pointer is used below.
        QVERIFY(found);
        clickButton(found->findChild<QCheckBox *>(QStringLiteral("chb_activate")));
    }

    int visibleBladeRows() const
    {
        auto *group = ui<QGroupBox>("tangentialKnifeWidget");
        int shown = 0;
        // Counts spin boxes, one for each visible row of the group. isVisibleTo() asks whether a
        // box would show if the group did, so the result does not depend on the group or the
        // dialog being on screen.
        for (const QDoubleSpinBox *box : group->findChildren<QDoubleSpinBox *>())
            shown += box->isVisibleTo(group) ? 1 : 0;
        return shown;
    }

    // Changes the live task, so it has to come before open() for the dialog to see it.
    void setBladeTask(int row, int node, const QString &file)
    {
        live(row)->setMode(Tool::TangentialBlade);
        live(row)->setSelectedExecutors(QList<int> { node });
        live(row)->setGcodeFile(file);
    }

private Q_SLOTS:
    // Runs before every test and every data row, so nothing a test changes in the nodes, profiles
    // or tasks carries over.
    void init()
    {
        m_nodes = std::make_unique<FakeNodeManager>();
        m_profiles = std::make_unique<WorkProfileManager>();
        // The three feeds above zero all differ, so a rate shown on the page tells which profile
        // it came from. This profile also sets the upper limit that xyFeedRateMaximum() expects,
        // from its first two axis rates.
        addProfile(1, QStringLiteral("Base"), rates({ 4000, 3000, 1000, 7200 }), 1200, false);
        addProfile(2, QStringLiteral("Knife"), rates({ 5000, 5000, 1000 }), 1500);
        addProfile(3, QStringLiteral("Stepper knife"), rates({ 6000, 6000, 1000 }), 1800);
        addProfile(4, QStringLiteral("No feed"), rates({ 4000, 4000, 1000 }), 0);
        // Three milling nodes for the three ways a default feed is found: a profile with a feed, a
        // profile whose feed is 0, and an id without a profile.
        addNode(1, Tool::Milling, 1);
        addNode(2, Tool::Milling, 4);
        addNode(3, Tool::Milling, 99);
        // The two blade nodes differ in being pneumatic, which decides whether the blade group
        // shows 4 rows or 8.
        addNode(21, Tool::TangentialBlade, 2, true);
        addNode(22, Tool::TangentialBlade, 3);

        m_list = std::make_unique<ProgramTaskList>();
        // Each task starts with a node selected, so an apply is refused only in tests that take
        // the node away.
        for (const char *file : { "/jobs/a.nc", "/jobs/b.nc", "/jobs/c.nc" })
            m_list->createTask(QString::fromLatin1(file))->setSelectedExecutors(QList<int> { 1 });
    }
    void cleanup()
    {
        // Does nothing when OK has already closed and destroyed the dialog. Otherwise the dialog
        // has to go first, while the list, profiles and nodes still exist.
        delete m_dialog.data();
        m_list.reset();
        m_profiles.reset();
        m_nodes.reset();
    }

    void rowsAreCommonSettingsThenTasks()
    {
        open(1);
        QStringList titles;
        for (int row = 0; row < rows()->model()->rowCount(); ++row)
            titles << rows()->model()->index(row, 0).data().toString();
        QCOMPARE(titles,
            (QStringList { QStringLiteral("Common settings"), QStringLiteral("Task 1"),
                QStringLiteral("Task 2"), QStringLiteral("Task 3") }));
        QCOMPARE(m_dialog->windowTitle(), QStringLiteral("Task settings"));
        // The pages are numbered the other way round from the rows: page 0 edits a task, page 1
        // the common settings.
        QCOMPARE(ui<QStackedWidget>("stackedWidget")->currentIndex(), 0);
        QCOMPARE(ui<QLineEdit>("filenameLabel")->text(), QStringLiteral("b.nc"));
        QCOMPARE(ui<QComboBox>("toolChangeTypeComboBox")->itemText(1), QStringLiteral("Auto"));
        QCOMPARE(ui<QComboBox>("toolChangeMacroComboBox")->currentText(), QStringLiteral("None"));
        // One entry for each profile saved in init().
        QCOMPARE(ui<QComboBox>("cb_workProfile")->count(), 4);

        pickRow(0);
        QCOMPARE(ui<QStackedWidget>("stackedWidget")->currentIndex(), 1);
        pickRow(3);
        QCOMPARE(ui<QStackedWidget>("stackedWidget")->currentIndex(), 0);
        QCOMPARE(ui<QLineEdit>("filenameLabel")->text(), QStringLiteral("c.nc"));
    }

    void leavingARowStoresThePageIntoTheCopy()
    {
        open(0);
        press("toolChangeCheckBox");
        type(m_dialog, "toolNumberSpinBox", QStringLiteral("7"));
        pickRow(2);
        // Picking view row 2 stored the page into the copy of Task 1 and then loaded Task 2, whose
        // tool change is still off.
        QVERIFY(copied(0)->toolChange());
        QCOMPARE(copied(0)->toolNumber(), 7);
        QVERIFY(!ui<QCheckBox>("toolChangeCheckBox")->isChecked());
        // The live list waits for Apply.
        QCOMPARE(live(0)->toolNumber(), 1);

        // Through the common row, back to another task: the page went into
        // the task shown before.
        press("pauseBeforeTaskStartCheckbox");
        pickRow(0);
        pickRow(3);
        // The click switched the pause off, as tasks start with it on. Task 2 has to hold the
        // change even though the common row was picked in between.
        QVERIFY(!copied(1)->pauseBeforeTaskStart());

        QCOMPARE(apply("okButton"), QStringList());
        // The dialog is destroyed on a later turn of the event loop, so this has to poll.
        QTRY_VERIFY(!m_dialog);
        QCOMPARE(live(0)->toolNumber(), 7);
        QVERIFY(!live(1)->pauseBeforeTaskStart());
        // Task 3 was on the page when OK was pressed and keeps its pause, so the change made for
        // Task 2 did not spill over.
        QVERIFY(live(2)->pauseBeforeTaskStart());
    }

    void taskWithoutExecutors_data()
    {
        QTest::addColumn<QList<int>>("executors");
        QTest::addColumn<bool>("uncheckNode");
        QTest::addColumn<bool>("changeTool");
        QTest::addColumn<QStringList>("boxes");

        QTest::newRow("every node unchecked")
            << QList<int> { 1 } << true << false << QStringList { noExecutor(2) };
        QTest::newRow("tool number changed")
            << QList<int>() << false << true << QStringList { noExecutor(2) };
        // A task that had no executor to begin with is refused only once something in it was
        // edited; unchanged, it passes without a box.
        QTest::newRow("nothing changed") << QList<int>() << false << false << QStringList();
    }
    void taskWithoutExecutors()
    {
        QFETCH(QList<int>, executors);
        QFETCH(bool, uncheckNode);
        QFETCH(bool, changeTool);
        QFETCH(QStringList, boxes);
        live(1)->setSelectedExecutors(executors);
        open(1);
        if (uncheckNode)
            clickNode(1);
        if (changeTool) {
            press("toolChangeCheckBox");
            type(m_dialog, "toolNumberSpinBox", QStringLiteral("5"));
        }
        QCOMPARE(apply("applyTaskButton"), boxes);
        // A refused apply leaves the live list as it was.
        QCOMPARE(live(1)->selectedExecutors(), executors);
        // 1 is the number a new task has, so the 5 typed in the second case did not get through.
        QCOMPARE(live(1)->toolNumber(), 1);
        QVERIFY(m_dialog->isVisible());
    }

    void taskRemovedFromTheLiveListFailsEveryApply()
    {
        open(0);
        press("toolChangeCheckBox");
        // Index 2 is the last task. The dialog's copy still has three, and that difference in
        // count is what each apply has to notice.
        m_list->removeTasks(2);
        QCOMPARE(m_list->count(), 2);
        QCOMPARE(apply("applyTaskButton"), QStringList { sizeChanged });
        QCOMPARE(apply("okButton"), QStringList { sizeChanged });
        QVERIFY(m_dialog->isVisible());
        // The button for the common settings is on the other page, so that page has to be shown
        // before it can be clicked.
        pickRow(0);
        QCOMPARE(apply("applyCommonButton"), QStringList { sizeChanged });
        QVERIFY(!live(0)->toolChange());
    }

    void deletedLiveListFailsApply()
    {
        open(0);
        press("toolChangeCheckBox");
        // The dialog does not own the list and has to notice that it is gone. The user gets the
        // same message as for a changed size, and OK leaves the dialog open.
        m_list.reset();
        QCOMPARE(apply("applyTaskButton"), QStringList { sizeChanged });
        QCOMPARE(apply("okButton"), QStringList { sizeChanged });
        QVERIFY(m_dialog->isVisible());
    }

    void bladeGroupOfADrawing_data()
    {
        QTest::addColumn<int>("node");
        QTest::addColumn<QString>("file");
        QTest::addColumn<bool>("shown");
        QTest::addColumn<int>("rows");

        // The upper-case suffix checks that a drawing is recognised whatever the case of its
        // extension.
        QTest::newRow("pneumatic") << 21 << QStringLiteral("/jobs/part.DXF") << true << 4;
        QTest::newRow("stepper") << 22 << QStringLiteral("/jobs/part.dxf") << true << 8;
        // The node is a blade node here too, so it is the file alone that hides the group. The row
        // count is not compared in this case.
        QTest::newRow("not a drawing") << 22 << QStringLiteral("/jobs/part.nc") << false << 0;
    }
    void bladeGroupOfADrawing()
    {
        QFETCH(int, node);
        QFETCH(QString, file);
        QFETCH(bool, shown);
        QFETCH(int, rows);
        setBladeTask(0, node, file);
        open(0);
        QCOMPARE(ui<QWidget>("tangentialKnifeWidget")->isVisible(), shown);
        if (shown)
            QCOMPARE(visibleBladeRows(), rows);
        // Holds for all three cases, the program file included: a blade task offers no tool
        // change.
        QVERIFY(!ui<QWidget>("toolChangeWidget")->isVisible());
    }

    void otherTasksStoreDefaultBladeRates_data()
    {
        QTest::addColumn<int>("node");
        QTest::addColumn<int>("feed");

        QTest::newRow("profile's XY feed") << 1 << 1200;
        QTest::newRow("profile without feed") << 2 << 1000;
        QTest::newRow("no profile") << 3 << 1000;
    }
    void otherTasksStoreDefaultBladeRates()
    {
        QFETCH(int, node);
        QFETCH(int, feed);
        live(0)->setSelectedExecutors(QList<int> { node });
        // Neither rate equals a default expected below, so a leftover value could not pass for
        // one.
        live(0)->setTanBladeFeedRate(1700);
        live(0)->setTanBladeTurnRate(900);
        open(0);
        QCOMPARE(apply("applyTaskButton"), QStringList());
        // -1 stands for "use the default". A task that is not a blade task has both rates replaced
        // by it on apply, whatever they held before.
        QCOMPARE(live(0)->tanBladeFeedRate(), -1.0);
        QCOMPARE(live(0)->tanBladeTurnRate(), -1.0);

        // Leaving the task and coming back reloads the page from the copy. The stored -1 then
        // turns into the profile's feed, or 1000 when the profile has no feed or does not exist,
        // and the turn rate becomes the box's maximum.
        pickRow(2);
        pickRow(1);
        QCOMPARE(ui<QDoubleSpinBox>("DoubleSpinBoxFeedRate")->value(), double(feed));
        auto *turn = ui<QDoubleSpinBox>("DoubleSpinBoxToolRotationRate");
        QCOMPARE(turn->value(), turn->maximum());
    }

    void bladeRatesOfAnyNumberShowInTheBoxes_data()
    {
        QTest::addColumn<double>("stored");
        QTest::addColumn<bool>("atMaximum");

        // A task list may hold any number; none is cast out of its range.
        QTest::newRow("3e9") << 3e9 << true;
        QTest::newRow("-3e9") << -3e9 << false;
        QTest::newRow("whole part") << 1500.7 << false;
    }
    void bladeRatesOfAnyNumberShowInTheBoxes()
    {
        QFETCH(double, stored);
        QFETCH(bool, atMaximum);
        setBladeTask(0, 22, QStringLiteral("/jobs/part.dxf"));
        live(0)->setTanBladeFeedRate(stored);
        live(0)->setTanBladeTurnRate(stored);
        open(0);
        for (const char *name : { "DoubleSpinBoxFeedRate", "DoubleSpinBoxToolRotationRate" }) {
            auto *box = ui<QDoubleSpinBox>(name);
            // The fraction is cut off, not rounded, and the result is held within the box's
            // limits: 1500.7 becomes 1500, not 1501.
            const double shown = atMaximum
                ? box->maximum()
                : qBound(box->minimum(), std::trunc(stored), box->maximum());
            QCOMPARE(box->value(), shown);
        }
    }

    void applyOnTheCommonPageKeepsBladeRates()
    {
        setBladeTask(0, 22, QStringLiteral("/jobs/part.dxf"));
        live(0)->setTanBladeFeedRate(1500);
        live(0)->setTanBladeTurnRate(2500);
        open(0);
        QCOMPARE(ui<QDoubleSpinBox>("DoubleSpinBoxFeedRate")->value(), 1500.0);
        pickRow(0);
        // The blade boxes are hidden now, just as they are for a task that is not a blade task.
        // The apply must not take that as a reason to store -1 over the two rates.
        QVERIFY(!ui<QWidget>("DoubleSpinBoxFeedRate")->isVisible());
        QCOMPARE(apply("applyCommonButton"), QStringList());
        QCOMPARE(live(0)->tanBladeFeedRate(), 1500.0);
        QCOMPARE(live(0)->tanBladeTurnRate(), 2500.0);
    }

    void choosingADrawingDropsTheXYOverride()
    {
        live(0)->setOverrideXYFeedRate(true);
        live(0)->setXYFeedRate(800);
        open(0);
        QVERIFY(ui<QCheckBox>("cb_overrideXYFeedRate")->isChecked());
        QVERIFY(ui<QWidget>("w_xyFeedRate")->isVisible());
        // Stands in for the file dialog, which would otherwise wait for the user. Of the three
        // files returned the task takes the first, and the count at the end shows that the others
        // do not become new tasks.
        m_dialog->setFileChooser([](QWidget *) {
            return QStringList { QStringLiteral("/jobs/x.dxf"), QStringLiteral("/jobs/y.nc"),
                QStringLiteral("/jobs/z.nc") };
        });
        press("selectFileButton");
        QCOMPARE(ui<QLineEdit>("filenameLabel")->text(), QStringLiteral("x.dxf"));
        QVERIFY(!ui<QCheckBox>("cb_overrideXYFeedRate")->isChecked());
        QVERIFY(!ui<QWidget>("w_overrideXYFeedRate")->isVisible());

        QCOMPARE(apply("applyTaskButton"), QStringList());
        QCOMPARE(live(0)->gcodeFile(), QStringLiteral("/jobs/x.dxf"));
        QVERIFY(!live(0)->overrideXYFeedRate());
        // Only the switch is turned off; the rate entered earlier stays in the task.
        QCOMPARE(live(0)->XYFeedRate(), 800);
        QCOMPARE(m_list->count(), 3);
    }

    void emptyChoiceKeepsTheFile()
    {
        open(0);
        // An empty list is what a cancelled choice gives.
        m_dialog->setFileChooser([](QWidget *) { return QStringList(); });
        press("selectFileButton");
        QCOMPARE(ui<QLineEdit>("filenameLabel")->text(), QStringLiteral("a.nc"));
        QCOMPARE(copied(0)->gcodeFile(), QStringLiteral("/jobs/a.nc"));
    }

    void checkedNodeBringsItsProfileAndDefaultRates()
    {
        setBladeTask(0, 21, QStringLiteral("/jobs/part.dxf"));
        live(0)->setTanBladeFeedRate(1700);
        live(0)->setTanBladeTurnRate(900);
        open(0);
        QCOMPARE(ui<QDoubleSpinBox>("DoubleSpinBoxFeedRate")->value(), 1700.0);
        // Node 21 is unchecked first, which leaves 22 as the one executor when the profile and
        // rates are looked up.
        clickNode(21);
        clickNode(22);
        QCOMPARE(ui<QComboBox>("cb_workProfile")->currentData().toInt(), 3);
        // The checked node's profile gives the feed.
        QCOMPARE(ui<QDoubleSpinBox>("DoubleSpinBoxFeedRate")->value(), 1800.0);
        auto *turn = ui<QDoubleSpinBox>("DoubleSpinBoxToolRotationRate");
        QCOMPARE(turn->value(), turn->maximum());
        QCOMPARE(visibleBladeRows(), 8);

        QCOMPARE(apply("applyTaskButton"), QStringList());
        QCOMPARE(live(0)->selectedExecutors(), QList<int> { 22 });
        // The default was written out as a number because this is a blade task: 1800 is stored,
        // not -1.
        QCOMPARE(live(0)->tanBladeFeedRate(), 1800.0);
    }

    void xyFeedRateMaximum_data()
    {
        QTest::addColumn<int>("profiles");
        QTest::addColumn<int>("stored");
        QTest::addColumn<int>("applied");

        // A negative number removes the manager, 0 leaves one without profiles, and any other
        // value keeps the profiles of init().
        QTest::newRow("no profile manager") << -1 << 1000 << 1000;
        QTest::newRow("no profiles") << 0 << 1000 << 1000;
        // The base profile's slower axis, Y.
        QTest::newRow("base profile") << 4 << 3500 << 3000;
    }
    void xyFeedRateMaximum()
    {
        QFETCH(int, profiles);
        QFETCH(int, stored);
        QFETCH(int, applied);
        if (profiles < 0)
            m_profiles.reset();
        else if (profiles == 0)
            m_profiles = std::make_unique<WorkProfileManager>();
        live(0)->setOverrideXYFeedRate(true);
        live(0)->setXYFeedRate(stored);
        open(0);
        // The limit applies as soon as the page is loaded: 3500 shows as 3000, the smaller of 4000
        // and 3000. OK then stores the lowered rate although nobody touched the box.
        QCOMPARE(ui<QSpinBox>("sb_overrideXYFeedRate")->value(), applied);
        QCOMPARE(apply("okButton"), QStringList());
        QCOMPARE(live(0)->XYFeedRate(), applied);
    }

    void commonPageEditsTheListSettings()
    {
        open(0);
        pickRow(0);
        press("ignoreM6TCommandCheckBox");
        auto *mode = field<QComboBox>(m_dialog, "cb_repeadMode");
        mode->setCurrentIndex(1);
        type(m_dialog, "sb_repeatCount", QStringLiteral("4"));
        // Leaving the common row and coming back does not reload it.
        pickRow(1);
        pickRow(0);
        QVERIFY(ui<QCheckBox>("ignoreM6TCommandCheckBox")->isChecked());
        QCOMPARE(apply("applyCommonButton"), QStringList());
        QVERIFY(m_list->ignoreM6TCommand());
        QCOMPARE(m_list->repeatTaskListMode(), 1);
        QCOMPARE(m_list->repeatCount(), 4);
    }

    void reopeningStartsOverOnANewCopy()
    {
        open(0);
        press("toolChangeCheckBox");
        // Watches the copied task itself, so its destruction shows that the old copy was dropped
        // and not reused.
        const QPointer<ProgramTask> alive = copied(0);
        // Handing over the same list again discards the tool change that was switched on but never
        // applied.
        m_dialog->setTaskList(m_list.get());
        m_dialog->selectTask(2);
        QCOMPARE(ui<QLineEdit>("filenameLabel")->text(), QStringLiteral("c.nc"));
        QVERIFY(!alive);
        QVERIFY(!copied(0)->toolChange());
        QCOMPARE(apply("applyTaskButton"), QStringList());
        QVERIFY(!live(0)->toolChange());
    }
};

// The class with Q_OBJECT is defined in this source file, so the generated .moc file has to be
// included after it.
QTEST_MAIN(TestTaskSettingsWidget)
#include "tst_tasksettingswidget.moc"
