/*
 * Tests the tool database page and the tool change position editors against a scripted board with
 * five tool slots. Edits gather in the page's model and reach the database on Apply, which then
 * sends the controller a line for a holder that differs from its reported slot. To arrange such a
 * case a test stores tools and holders, fills slots with setSlot() and calls readToolTable()
 * before it applies. refuseWrites() makes the database reject chosen statements, to show that a
 * failed Apply leaves page, database and controller as they were. init() and cleanup() reset the
 * tables, slots, refusals and limits.
 */
#include "app/managers.h"
#include "controller/axes.h"
#include "controller/cncgrblparams.h"
#include "controller/cncinfo.h"
#include "controller/command/command.h"
#include "controller/config/config.h"
#include "settings/database/mainprovider.h"
#include "settings/database/settingsbase.h"
#include "settings/database/toolchangesettings.h"
#include "settings/database/tooldbentry.h"
#include "settings/database/toolholderentry.h"
#include "support/messagelog.h"
#include "support/modalanswers.h"
#include "support/unexpectedwindows.h"
#include "tools/atcparamsprovider.h"
#include "tools/dialogtoolchangeposition.h"
#include "tools/refusedwrites.h"
#include "tools/tooldatabasemodel.h"
#include "tools/tooldatabasewidget.h"
#include "tools/widgettoolchangeposition.h"
#include "ui/panels/pagebench.h"
#include "ui/panels/panelboard.h"

#include <QCheckBox>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QSqlQuery>
#include <QTableView>
#include <QtTest>

#include <cmath>
#include <memory>

namespace {

using Lines = QList<QByteArray>;

SettingsBase *database() { return applicationDatabase(); }

int controllerId() { return Managers::cncInfo()->controllerId(); }

// Returns the id of the new row, which is what holders refer to, not the tool number. QVERIFY
// needs a function without a return value, so a failed insert is reported as a warning.
int storeTool(int number, double radius)
{
    const int id = ToolDbEntry::insert(ToolDbEntry(0, number, 50, radius, 0, QString()));
    if (id <= 0)
        qWarning() << "tool" << number << "not stored";
    return id;
}

// toolId is the database id given by storeTool(). The length belongs to the holder and is what
// Apply compares with the slot of the same number.
void storeHolder(int holderNo, int toolId, double measuredLength)
{
    ToolHolderEntry entry;
    entry.setControllerId(controllerId());
    entry.setHolderNo(holderNo);
    entry.setToolDbId(toolId);
    entry.setMeasuredLength(measuredLength);
    QVERIFY(ToolHolderEntry::insert(entry) > 0);
}

QList<int> storedNumbers()
{
    QList<int> numbers;
    for (const ToolDbEntry &tool : ToolDbEntry::selectAll())
        numbers << tool.toolNo();
    // Sorted, so that comparisons do not depend on the order in which the table is read.
    std::sort(numbers.begin(), numbers.end());
    return numbers;
}

void click(const QWidget *parent, const char *name)
{
    QTest::mouseClick(parent->findChild<QPushButton *>(QLatin1String(name)), Qt::LeftButton);
}

void selectRow(ToolDatabaseWidget *page, int row)
{
    auto *table = page->findChild<QTableView *>(QStringLiteral("tableWidget"));
    // visualRect() answers in viewport coordinates, so the click goes to the viewport and not to
    // the table. The page has to be laid out for the rectangle to hit the row.
    const QRect cell = table->visualRect(table->model()->index(row, 0));
    QTest::mouseClick(table->viewport(), Qt::LeftButton, Qt::NoModifier, cell.center());
}

// Escape in the editor that Add opened.
void closeEditor(ToolDatabaseWidget *page)
{
    auto *table = page->findChild<QTableView *>(QStringLiteral("tableWidget"));
    // indexWidget() is null when no editor is open, and then nothing is sent. Escape drops the
    // editor's input and leaves the number that Add gave the row.
    if (QWidget *editor = table->indexWidget(table->currentIndex()))
        QTest::keyClick(editor, Qt::Key_Escape);
}

// Every stored tool as number, radius and measured length, by number.
QList<QVariantList> storedTools()
{
    QList<QVariantList> rows;
    for (const ToolDbEntry &tool : ToolDbEntry::selectAll())
        rows << QVariantList { tool.toolNo(), tool.radius(), tool.measuredLength() };
    std::sort(rows.begin(), rows.end(), [](const QVariantList &a, const QVariantList &b) {
        return a.first().toInt() < b.first().toInt();
    });
    return rows;
}

// The page's rows as tool number and radius.
QList<QPair<int, double>> shownTools(const ToolDatabaseWidget &page)
{
    QList<QPair<int, double>> rows;
    // Read from the model, so edits not applied yet are included, in the order of the rows.
    for (const ToolDbEntry &tool : page.model()->entries())
        rows << qMakePair(tool.toolNo(), tool.radius());
    return rows;
}

const QString notStored
    = QStringLiteral("The changes could not be stored in the database. The table keeps them, "
                     "and nothing was sent to the controller.");

// The answers of the tools dialog to the position editors.
class Params : public AtcParamsProvider
{
public:
    // Fixed, while the axis and the carousel flag below are open for a test to set.
    int atcType() const override { return 1; }
    controller::Axis *rotaryAxis() const override { return axis; }
    bool isCarousel() const override { return carousel; }

    // Borrowed from the controller's axes and not deleted here. Null stands for a changer without
    // a rotary axis.
    controller::Axis *axis = nullptr;
    bool carousel = false;
};

QPair<double, double> rangeOf(const QWidget *editor, const char *name)
{
    const auto *box = editor->findChild<QDoubleSpinBox *>(QLatin1String(name));
    return { box->minimum(), box->maximum() };
}

} // namespace

// The tests of the page come first, then those of the position editors. They share one connection,
// and init() and cleanup() run around each test and each data row, so a test stores the rows it
// needs itself.
class TestToolDatabasePage : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();

    void addNumbersAfterTheHighest_data();
    void addNumbersAfterTheHighest();
    void removedRowsLeaveOnApply();
    void applyWithoutChangesSendsNothing();
    void removeAllThenAddDeletesTheOldRows();
    void applyOfAnEmptyTableFinishes();
    void applyWritesOnlyChangedHolders_data();
    void applyWritesOnlyChangedHolders();
    void refusedWriteKeepsTheTable_data();
    void refusedWriteKeepsTheTable();
    void retryStoresEveryRowOnce();
    void refusedRemovalsAreRetried_data();
    void refusedRemovalsAreRetried();

    void editorRangesFollowTheChanger();
    void dialogOpensAtItsParentsCentre();
    void widgetTakesTheMachinePosition_data();
    void widgetTakesTheMachinePosition();
    void widgetEnablesItsChildrenOnly();
    void editorsOpenWithoutConfiguration();

private:
    // The station's copy of the controller's tool table, read now.
    void readToolTable();
    void setSlot(int slot, const QByteArray &length, const QByteArray &radius, int tool);

    std::unique_ptr<PanelBoard> m_board;
    support::UnexpectedWindows m_unexpectedWindows;
    // One report line per slot. The map is sorted by slot number, which gives the order of the
    // lines in the scripted answer.
    QMap<int, QByteArray> m_slots;
    // Settings as read at the connection, from which cleanup() restores the travel limits.
    controller::config::Config::Values m_values;
};

void TestToolDatabasePage::initTestCase()
{
    QTRY_VERIFY(Application::instance()->mainWindow());
    QList<QByteArray> settings = pageBoardSettings();
    settings << "$130=600.000"
             << "$131=400.000"
             << "$132=120.000"
             << "$134=360.000";
    m_board = std::make_unique<PanelBoard>(settings, 5);
    // The whole answer has to stand before connect(), since the tool count is checked right after
    // it. The tests rely on five slots: holder 6 in one of them lies beyond.
    for (QByteArray &line : m_board->script.answers["$I"]) {
        if (line.startsWith("[OPT:"))
            line = "[OPT:VNMHL,35,254,5]";
    }
    m_board->script.answers["$I"].insert(1, "[ATC]");
    QVERIFY(m_board->connect());
    QCOMPARE(Managers::cncInfo()->toolCount(), 5);
    m_values = Managers::config()->values();
}

void TestToolDatabasePage::init()
{
    for (const char *table : { "tool_holders", "tool_database", "tc_params" })
        QVERIFY(database()->executeCommand(QStringLiteral("DELETE FROM %1;").arg(table)));
    m_slots.clear();
    // Slots start with zero length, zero radius and tool 0, so a holder with a tool differs from
    // its slot unless the test sets the slot to match.
    for (int slot = 1; slot <= 5; ++slot)
        setSlot(slot, "0.000", "0.000", 0);
    // Takes out what was sent so far, so that the next call returns the test's own lines.
    m_board->linesUntilMarker();
}

void TestToolDatabasePage::cleanup()
{
    // Lifts a refusal that a test left behind, also when that test failed halfway. init() deletes
    // from the same tables and could be refused as well.
    QVERIFY(allowWrites());
    controller::config::Config *config = Managers::config();
    for (int key : { 130, 131, 132 })
        config->set(key, m_values.value(key).toDouble());
}

void TestToolDatabasePage::setSlot(
    int slot, const QByteArray &length, const QByteArray &radius, int tool)
{
    // setSlot(1, "10.000", "1.000", 3) gives [T:1|0.000,0.000,10.000|1.000|3]: the slot, three
    // offsets with the length as the third, the radius and the tool.
    m_slots.insert(slot,
        "[T:" + QByteArray::number(slot) + "|0.000,0.000," + length + "|" + radius + "|"
            + QByteArray::number(tool) + "]");
    // Replaces the whole answer to $#. The application learns of it at the next readToolTable(),
    // not at once.
    m_board->script.answers.insert("$#", Lines(m_slots.values()) << "ok");
}

void TestToolDatabasePage::readToolTable()
{
    // The reading itself sends lines to the board. They are taken out once the command is done, so
    // they do not mix with what an Apply sends.
    const controller::command::TCommand read = Managers::controller()->readGrblParams();
    QTRY_VERIFY(read->isOk());
    m_board->linesUntilMarker();
}

void TestToolDatabasePage::addNumbersAfterTheHighest_data()
{
    QTest::addColumn<QList<int>>("stored");
    QTest::addColumn<int>("added");
    QTest::newRow("3 and 7") << QList<int> { 3, 7 } << 8;
    QTest::newRow("empty") << QList<int>() << 1;
    // The highest number plus one would be -1 here; a new tool gets at least 1.
    QTest::newRow("all below 1") << QList<int> { -4, -2 } << 1;
}

void TestToolDatabasePage::addNumbersAfterTheHighest()
{
    QFETCH(QList<int>, stored);
    QFETCH(int, added);
    for (int number : stored)
        storeTool(number, 1);
    ToolDatabaseWidget page(mainWindow());
    page.show();
    QVERIFY(!page.isDirty());
    click(&page, "addButton");
    QCOMPARE(page.model()->rowCount(), stored.size() + 1);
    QCOMPARE(page.model()->entryAt(stored.size()).toolNo(), added);
    QVERIFY(page.isDirty());
    auto *table = page.findChild<QTableView *>(QStringLiteral("tableWidget"));
    // The new row goes to the end, so with n stored tools its index is n. It is current and its
    // number is open for editing straight away.
    QCOMPARE(table->currentIndex(), table->model()->index(stored.size(), 0));
    QVERIFY(table->indexWidget(table->currentIndex()));
}

void TestToolDatabasePage::removedRowsLeaveOnApply()
{
    const int kept = storeTool(3, 1);
    const int removed = storeTool(7, 2);
    // Holder 1 carries the tool that goes and holder 2 the one that stays, so the links at the end
    // show both cases.
    storeHolder(1, removed, 10);
    storeHolder(2, kept, 20);
    ToolDatabaseWidget page(mainWindow());
    page.show();
    QSignalSpy updated(&page, &ToolDatabaseWidget::updateToolChangeSettings);

    // Remove without a row chosen warns; an added row removed again costs
    // nothing.
    support::ModalAnswers answers({ support::press(QMessageBox::Ok),
        support::press(QMessageBox::Yes), support::press(QMessageBox::Yes) });
    click(&page, "deleteButton");
    // Add gives number 8, one past 7, at row 2. The row is removed before Apply and so has nothing
    // in the database to delete.
    click(&page, "addButton");
    closeEditor(&page);
    selectRow(&page, 2);
    click(&page, "deleteButton");
    selectRow(&page, 1);
    click(&page, "deleteButton");
    QCOMPARE(answers.texts,
        (QStringList { "Select the row to delete", "Are you sure you want to delete tool 8?",
            "Are you sure you want to delete tool 7?" }));
    // Removing changes the page alone; the database keeps both tools until Apply.
    QCOMPARE(storedNumbers(), (QList<int> { 3, 7 }));

    click(&page, "applyButton");
    QCOMPARE(storedNumbers(), QList<int> { 3 });
    QCOMPARE(updated.count(), 1);
    QVERIFY(!page.isDirty());
    QMap<int, int> links;
    for (const ToolHolderEntry &holder : ToolHolderEntry::selectByController(controllerId()))
        links.insert(holder.holderNo(), holder.toolDbId());
    // Holder 1 is still there, with 0 in place of the tool it lost.
    QCOMPARE(links, (QMap<int, int> { { 1, 0 }, { 2, kept } }));
}

void TestToolDatabasePage::applyWithoutChangesSendsNothing()
{
    const int tool = storeTool(7, 1.5);
    storeTool(8, 1);
    storeHolder(1, tool, 25.5);
    ToolDatabaseWidget page(mainWindow());
    page.show();
    QSignalSpy updated(&page, &ToolDatabaseWidget::updateToolChangeSettings);
    readToolTable();

    // A number another row has is refused, and is no change.
    auto *table = page.findChild<QTableView *>(QStringLiteral("tableWidget"));
    table->setCurrentIndex(table->model()->index(1, 0));
    // F2 opens the editor on tool 8, Ctrl+A marks the old number and the typed 7 replaces it. The
    // box is raised on commit, so its answer is in place before Return.
    QTest::keyClick(table, Qt::Key_F2);
    QWidget *editor = table->indexWidget(table->currentIndex());
    QVERIFY(editor);
    QTest::keyClick(editor, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(editor, QStringLiteral("7"));
    support::ModalAnswers answers({ support::press(QMessageBox::Ok) });
    QTest::keyClick(editor, Qt::Key_Return);
    // The view commits the editor's value one turn of the event loop later.
    QTRY_COMPARE(answers.texts, QStringList { "Tool 7 already exists, specify unique number!" });
    QCOMPARE(page.model()->entryAt(1).toolNo(), 8);
    QVERIFY(!page.isDirty());

    // The holder differs from the controller's slot 1: an Apply that
    // compared would write it.
    click(&page, "applyButton");
    QCOMPARE(m_board->linesUntilMarker(), Lines());
    QCOMPARE(updated.count(), 0);
}

void TestToolDatabasePage::removeAllThenAddDeletesTheOldRows()
{
    storeTool(3, 1);
    storeTool(7, 2);
    ToolDatabaseWidget page(mainWindow());
    page.show();
    support::ModalAnswers answers({ support::press(QMessageBox::Yes) });
    click(&page, "deleteAllButton");
    QCOMPARE(answers.texts, QStringList { "Are you sure you want to clear the database?" });
    QCOMPARE(page.model()->rowCount(), 0);
    // The page is empty now, so numbering starts over at 1, although tools 3 and 7 are still in
    // the database. Apply has to delete both and insert the new one.
    click(&page, "addButton");
    closeEditor(&page);
    click(&page, "applyButton");
    QCOMPARE(storedNumbers(), QList<int> { 1 });
    QCOMPARE(page.model()->rowCount(), 1);
}

void TestToolDatabasePage::applyOfAnEmptyTableFinishes()
{
    const int tool = storeTool(3, 1);
    storeHolder(1, tool, 10);
    // Slot 1 matches the holder and its tool at this point, so the line sent later comes from the
    // removal.
    setSlot(1, "10.000", "1.000", 3);
    readToolTable();
    ToolDatabaseWidget page(mainWindow());
    QSignalSpy updated(&page, &ToolDatabaseWidget::updateToolChangeSettings);
    support::ModalAnswers answers({ support::press(QMessageBox::Yes) });
    click(&page, "deleteAllButton");
    click(&page, "applyButton");
    QVERIFY(storedNumbers().isEmpty());
    QVERIFY(!page.isDirty());
    QCOMPARE(updated.count(), 1);
    // The holder lost its tool: the controller learns the radius 0, the
    // holder's number standing for the tool.
    QCOMPARE(m_board->linesUntilMarker(), (Lines { "G21", "G10L1P1Z10R0T1" }));
}

void TestToolDatabasePage::applyWritesOnlyChangedHolders_data()
{
    // The changed holder holds tool 7, whose radius becomes 1.5, and has the
    // measured length `length`; the controller reports `reported` for the
    // changed holder's slot and the changed holder's new values in `decoy`
    // (0: none), which only a comparison by position would take for its own.
    QTest::addColumn<QList<int>>("holders");
    QTest::addColumn<int>("changed");
    QTest::addColumn<double>("length");
    QTest::addColumn<QByteArray>("reported");
    QTest::addColumn<int>("decoy");
    QTest::addColumn<Lines>("sent");
    const QList<int> oneToFive { 1, 2, 3, 4, 5 };
    // Slot 3 reports radius 1.000 and the tool now has 1.5, so a line goes out after G21, which
    // selects millimetres. In it P3 is the slot, Z25.5 the length, R1.5 the radius and T7 the
    // tool.
    QTest::newRow("holders 1 to 5, the third changed")
        << oneToFive << 3 << 25.5 << QByteArray("1.000") << 0
        << Lines { "G21", "G10L1P3Z25.5R1.5T7" };
    QTest::newRow("the controller already has the change")
        << oneToFive << 3 << 25.5 << QByteArray("1.500") << 0 << Lines();
    // The next double above 25.5 is still sent as 25.5 but is not equal to the reported 25.500. A
    // line is expected, so lengths are compared exactly and not within a tolerance.
    QTest::newRow("a length one step longer")
        << oneToFive << 3 << std::nextafter(25.5, 26.0) << QByteArray("1.500") << 0
        << Lines { "G21", "G10L1P3Z25.5R1.5T7" };
    // Holder 4 is third in the list, and slot 3 is the decoy that already has its new values. A
    // comparison by position would find no difference and send nothing.
    QTest::newRow("holders 1, 2 and 4, the last changed") << QList<int> { 1, 2,
        4 } << 4 << 25.5 << QByteArray("1.000") << 3 << Lines { "G21", "G10L1P4Z25.5R1.5T7" };
    // The controller has five slots, so nothing is sent for holder 6 although its tool changed.
    QTest::newRow("beyond the tool count")
        << QList<int> { 1, 2, 3, 4, 5, 6 } << 6 << 25.5 << QByteArray("1.000") << 0 << Lines();
}

void TestToolDatabasePage::applyWritesOnlyChangedHolders()
{
    QFETCH(QList<int>, holders);
    QFETCH(int, changed);
    QFETCH(double, length);
    QFETCH(QByteArray, reported);
    QFETCH(int, decoy);
    for (int holder : holders) {
        // The changed tool is 7 and the others are 10 plus their holder, 11 to 15, so no two
        // numbers meet. An unchanged holder uses its own number as length and a tool of radius 1,
        // which is what its slot reports.
        const int number = holder == changed ? 7 : 10 + holder;
        const double stored = holder == changed ? length : holder;
        storeHolder(holder, storeTool(number, 1), stored);
        if (holder <= 5) {
            setSlot(holder, QByteArray::number(stored, 'f', 3),
                holder == changed ? reported : QByteArray("1.000"), number);
        }
    }
    if (decoy != 0)
        setSlot(decoy, "25.500", "1.500", 7);
    // Comes after the last setSlot(), so that the decoy is part of the table Apply compares with.
    readToolTable();
    ToolDatabaseWidget page(mainWindow());
    QAbstractItemModel *model = page.model();
    int row = 0;
    // The tool is looked up by number, so that the test does not depend on the order of the rows.
    // Column 2, set below, is the radius.
    for (; row < model->rowCount(); ++row) {
        if (page.model()->entryAt(row).toolNo() == 7)
            break;
    }
    QVERIFY(row < model->rowCount());
    QVERIFY(model->setData(model->index(row, 2), 1.5));
    QVERIFY(page.isDirty());
    click(&page, "applyButton");
    QTEST(m_board->linesUntilMarker(), "sent");
}

namespace {

// Passed through the data table as int, a type Qt Test can fetch without a metatype declaration.
enum Edit {
    EditRadius,
    AddTool,
    RemoveTool,
    RemoveAll,
};

} // namespace

void TestToolDatabasePage::refusedWriteKeepsTheTable_data()
{
    QTest::addColumn<QString>("refused");
    QTest::addColumn<int>("edit");
    // The text is the clause of an SQL trigger for refuseWrites(): the moment, the statement and
    // the table.
    QTest::newRow("an edited tool") << "BEFORE UPDATE ON tool_database" << int(EditRadius);
    QTest::newRow("an added tool") << "BEFORE INSERT ON tool_database" << int(AddTool);
    QTest::newRow("a removed tool") << "BEFORE DELETE ON tool_database" << int(RemoveTool);
    // Removing a tool also sets its holder's link to 0, so a refusal on tool_holders has to stop
    // the removal as well.
    QTest::newRow("the holder of a removed tool")
        << "BEFORE UPDATE ON tool_holders" << int(RemoveTool);
    QTest::newRow("every tool removed") << "BEFORE DELETE ON tool_database" << int(RemoveAll);
}

// A write the database refuses stops the apply: the operator is told, the
// table and its unsaved mark stay, and the controller hears nothing of it.
void TestToolDatabasePage::refusedWriteKeepsTheTable()
{
    QFETCH(QString, refused);
    QFETCH(int, edit);
    // Slot 1 differs from holder 1: an apply that went on would write it.
    storeHolder(1, storeTool(7, 1.5), 25.5);
    storeTool(8, 1);
    readToolTable();
    const QList<QVariantList> stored = storedTools();
    ToolDatabaseWidget page(mainWindow());
    page.show();
    QSignalSpy updated(&page, &ToolDatabaseWidget::updateToolChangeSettings);
    {
        support::ModalAnswers confirmations({ support::press(QMessageBox::Yes) });
        switch (edit) {
        case EditRadius:
            // Row 0 is tool 7, and its radius goes from 1.5 to 2.5.
            QVERIFY(page.model()->setData(page.model()->index(0, 2), 2.5));
            break;
        case AddTool:
            click(&page, "addButton");
            closeEditor(&page);
            break;
        case RemoveTool:
            // Tool 7, which holder 1 carries.
            selectRow(&page, 0);
            click(&page, "deleteButton");
            break;
        case RemoveAll:
            click(&page, "deleteAllButton");
            break;
        }
    }
    // What the page shows after the edit and before Apply. After the refusal the page must still
    // show this, while the database must still hold the state from before the edit.
    const QList<QPair<int, double>> shown = shownTools(page);
    // Set after the test's own rows are in place, since storing them writes to the same tables.
    QVERIFY(refuseWrites(refused));

    QString title;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    support::ModalAnswers answers({ [&](QWidget *box) {
        // Title and icon are read before OK is pressed, as that closes the box.
        title = box->windowTitle();
        icon = qobject_cast<QMessageBox *>(box)->icon();
        support::press(QMessageBox::Ok)(box);
    } });
    click(&page, "applyButton");
    QCOMPARE(answers.texts, QStringList { notStored });
    QCOMPARE(title, QStringLiteral("Tool database"));
    QCOMPARE(icon, QMessageBox::Critical);
    QVERIFY(page.isDirty());
    QCOMPARE(shownTools(page), shown);
    QCOMPARE(storedTools(), stored);
    QCOMPARE(updated.count(), 0);
    QCOMPARE(m_board->linesUntilMarker(), Lines());
}

// A refused row leaves nothing of the page stored, the rows before it
// neither; applied again, every row is stored once.
void TestToolDatabasePage::retryStoresEveryRowOnce()
{
    storeHolder(1, storeTool(7, 1.5), 25.5);
    setSlot(1, "25.500", "1.500", 7);
    readToolTable();
    const QList<QVariantList> stored = storedTools();
    ToolDatabaseWidget page(mainWindow());
    page.show();
    // Adds tools 8 and 9 to the stored 7, and the edit below changes tool 7, so the Apply has one
    // update and two inserts to write.
    click(&page, "addButton");
    closeEditor(&page);
    click(&page, "addButton");
    closeEditor(&page);
    QVERIFY(page.model()->setData(page.model()->index(0, 2), 2.5));
    // Refuses tool 9 alone, so writes that succeed can come before it. They have to be undone
    // together with it.
    QVERIFY(refuseWrites(QStringLiteral("BEFORE INSERT ON tool_database WHEN NEW.tool_db_no = 9")));
    {
        support::ModalAnswers answers({ support::press(QMessageBox::Ok) });
        click(&page, "applyButton");
        QCOMPARE(answers.texts, QStringList { notStored });
    }
    QCOMPARE(storedTools(), stored);
    QCOMPARE(m_board->linesUntilMarker(), Lines());

    QVERIFY(allowWrites());
    // Stands ready for a box that should not come; the empty list of texts shows that the second
    // Apply raised none.
    support::ModalAnswers none({ support::press(QMessageBox::Ok) });
    click(&page, "applyButton");
    QCOMPARE(none.texts, QStringList());
    QVERIFY(!page.isDirty());
    QCOMPARE(storedNumbers(), (QList<int> { 7, 8, 9 }));
    QCOMPARE(page.model()->rowCount(), 3);
    // Slot 1 reports radius 1.500 and tool 7 now has 2.5. Tools 8 and 9 are in no holder, so they
    // cause no line.
    QCOMPARE(m_board->linesUntilMarker(), (Lines { "G21", "G10L1P1Z25.5R2.5T7" }));
}

void TestToolDatabasePage::refusedRemovalsAreRetried_data()
{
    // Tool 7 is removed first, then tool 8, which holder 1 carries.
    QTest::addColumn<QString>("refused");
    // The WHEN clauses place the refusal at either removal. With the one on tool 8, the deletion
    // of tool 7 has already been accepted when the refusal is met.
    QTest::newRow("the first removal") << "BEFORE DELETE ON tool_database WHEN OLD.tool_db_no = 7";
    QTest::newRow("the second removal") << "BEFORE DELETE ON tool_database WHEN OLD.tool_db_no = 8";
    QTest::newRow("the holder of the second removal") << "BEFORE UPDATE ON tool_holders";
}

// The removals of a refused Apply are still to be done, also those written
// before the refusal was met: the next Apply removes every one of them.
void TestToolDatabasePage::refusedRemovalsAreRetried()
{
    QFETCH(QString, refused);
    storeTool(3, 1);
    storeTool(7, 2);
    storeHolder(1, storeTool(8, 3), 30);
    ToolDatabaseWidget page(mainWindow());
    page.show();
    {
        support::ModalAnswers confirmations(
            { support::press(QMessageBox::Yes), support::press(QMessageBox::Yes) });
        selectRow(&page, 1);
        click(&page, "deleteButton");
        // Row 1 again: with tool 7 gone from the page, tool 8 has moved up.
        selectRow(&page, 1);
        click(&page, "deleteButton");
        QCOMPARE(confirmations.texts,
            (QStringList { "Are you sure you want to delete tool 7?",
                "Are you sure you want to delete tool 8?" }));
    }
    QVERIFY(refuseWrites(refused));
    {
        support::ModalAnswers answers({ support::press(QMessageBox::Ok) });
        click(&page, "applyButton");
        QCOMPARE(answers.texts, QStringList { notStored });
    }
    // Tool 7 must be here in each of the rows, also where its own deletion went through before the
    // refusal.
    QCOMPARE(storedNumbers(), (QList<int> { 3, 7, 8 }));
    QVERIFY(page.isDirty());

    QVERIFY(allowWrites());
    // Placed after the refused Apply, so the one signal counted belongs to the retry.
    QSignalSpy updated(&page, &ToolDatabaseWidget::updateToolChangeSettings);
    click(&page, "applyButton");
    QCOMPARE(updated.count(), 1);
    QVERIFY(!page.isDirty());
    QCOMPARE(storedNumbers(), QList<int> { 3 });
    QCOMPARE(shownTools(page), (QList<QPair<int, double>> { { 3, 1.0 } }));
    QCOMPARE(ToolHolderEntry::selectByController(controllerId()).value(0).toolDbId(), 0);
}

void TestToolDatabasePage::editorRangesFollowTheChanger()
{
    Params params;
    WidgetToolChangePosition linear(Managers::controller(), &params);
    // The ranges come from the travel settings 130 to 132 and reach the same distance to both
    // sides, so 600 gives -600 to 600.
    linear.setRanges();
    linear.updateAxisVisible();
    linear.show();
    using Range = QPair<double, double>;
    QCOMPARE(rangeOf(&linear, "doubleSpinBoxToolChangeX"), Range(-600, 600));
    QCOMPARE(rangeOf(&linear, "doubleSpinBoxToolChangeY"), Range(-400, 400));
    QCOMPARE(rangeOf(&linear, "doubleSpinBoxToolChangeZ"), Range(-120, 120));
    QVERIFY(!linear.findChild<QWidget *>(QStringLiteral("widgetRotate"))->isVisible());
    QVERIFY(linear.findChild<QWidget *>(QStringLiteral("widgetLinear"))->isVisible());

    params.carousel = true;
    // Set before the second editor is built. The travel of B is setting 134, and its 360 becomes
    // the range of the rotary box, while the label takes the axis name.
    params.axis = Managers::controller()->axes.object()->byName(QStringLiteral("B"));
    QVERIFY(params.axis);
    QCOMPARE(params.axis->maxTravel(), 360.0);
    WidgetToolChangePosition carousel(Managers::controller(), &params);
    carousel.setRanges();
    carousel.updateAxisVisible();
    carousel.show();
    QVERIFY(!carousel.findChild<QWidget *>(QStringLiteral("widgetLinear"))->isVisible());
    QVERIFY(carousel.findChild<QWidget *>(QStringLiteral("widgetRotate"))->isVisible());
    QCOMPARE(carousel.findChild<QLabel *>(QStringLiteral("labelToolChangeA"))->text(),
        QStringLiteral("B: "));
    QCOMPARE(rangeOf(&carousel, "doubleSpinBoxToolChangeA"), Range(-360, 360));
    QVERIFY(carousel.findChild<QCheckBox *>(QStringLiteral("checkBoxToolChangeA"))->isHidden());
}

void TestToolDatabasePage::dialogOpensAtItsParentsCentre()
{
    QWidget parent;
    parent.setGeometry(0, 0, 400, 300);
    Params params;
    auto *dialog = new DialogToolChangePosition(Managers::controller(), &params, &parent);
    dialog->setWindowModality(Qt::NonModal);
    dialog->show();
    // QRect counts its last pixel in, so the centre of 400 by 300 at the origin is 399 / 2 and 299
    // / 2, cut to (199, 149). The dialog's position, not its middle, goes there.
    QCOMPARE(dialog->pos(), QPoint(199, 149));
    delete dialog;
}

void TestToolDatabasePage::widgetTakesTheMachinePosition_data()
{
    QTest::addColumn<bool>("carousel");
    QTest::addColumn<QString>("axis");
    QTest::addColumn<double>("rotary");
    // The board reports 40 for the fourth axis and 50 for the fifth. A carousel on B takes 50, one
    // without a named axis falls back to 40, and the linear changer leaves 0.
    QTest::newRow("linear") << false << QString() << 0.0;
    QTest::newRow("carousel on B") << true << QStringLiteral("B") << 50.0;
    QTest::newRow("carousel without an axis") << true << QString() << 40.0;
}

void TestToolDatabasePage::widgetTakesTheMachinePosition()
{
    QFETCH(bool, carousel);
    QFETCH(QString, axis);
    QFETCH(double, rotary);
    m_board->position = "10.000,20.000,30.000,40.000,50.000";
    QVERIFY(m_board->waitReports(1));
    // Waits for the fifth value, so the new position has arrived before the widget reads it.
    QTRY_COMPARE(Managers::cncStatus()->machinePos()[4], 50.0);
    Params params;
    params.carousel = carousel;
    params.axis = axis.isEmpty() ? nullptr : Managers::controller()->axes.object()->byName(axis);
    WidgetToolChangePosition widget(Managers::controller(), &params);
    widget.setRanges();
    auto *y = widget.findChild<QDoubleSpinBox *>(QStringLiteral("doubleSpinBoxToolChangeY"));
    // X is ticked below and takes the machine's 10. Y is not, so the -7 set here must survive, and
    // Z keeps 0 instead of taking 30.
    y->setValue(-7);
    widget.findChild<QCheckBox *>(QStringLiteral("checkBoxToolChangeX"))->setChecked(true);
    widget.findChild<QCheckBox *>(QStringLiteral("checkBoxToolChangeY"))->setChecked(false);
    widget.findChild<QCheckBox *>(QStringLiteral("checkBoxToolChangeZ"))->setChecked(false);
    widget.fillFromMachinePosition();
    Vector4D position;
    Vector4D mask;
    widget.getValues(&position, &mask);
    QCOMPARE(position, Vector4D(10, -7, 0, float(rotary)));
    // The mask is 1 for the four axes even with Y and Z unticked: the boxes choose what is filled
    // in, not what is returned.
    QCOMPARE(mask, Vector4D(1, 1, 1, 1));
    // The board serves the following tests too, so its position goes back to zero.
    m_board->position = "0.000,0.000,0.000";
}

void TestToolDatabasePage::widgetEnablesItsChildrenOnly()
{
    Params params;
    WidgetToolChangePosition widget(Managers::controller(), &params);
    widget.setChildrenEnabled(false);
    // Disabling the widget itself would disable its children as well and pass the loop below, so
    // its own state is checked first.
    QVERIFY(widget.isEnabled());
    for (QWidget *child : widget.findChildren<QWidget *>())
        QVERIFY2(!child->isEnabled(), qPrintable(child->objectName()));
    Vector4D position;
    Vector4D mask;
    widget.getValues(&position, &mask);
    QCOMPARE(mask, Vector4D(1, 1, 1, 1));
}

void TestToolDatabasePage::editorsOpenWithoutConfiguration()
{
    Params params;
    WidgetToolChangePosition widget(Managers::controller(), &params);
    // Sets -600 to 600 while the limits are there, so that the second call has a range it could
    // lose.
    widget.setRanges();
    controller::config::Config *config = Managers::config();
    for (int key : { 130, 131, 132 })
        config->remove(key);
    support::MessageLog log;
    widget.setRanges();
    DialogToolChangePosition dialog(Managers::controller(), &params);
    dialog.setRanges();
    // Two setRanges() calls ran without the limits. The log holds two warnings, although three
    // keys are missing.
    QCOMPARE(log.warnings().size(), 2);
    // The ranges last set stand.
    QCOMPARE(rangeOf(&widget, "doubleSpinBoxToolChangeX"), (QPair<double, double>(-600, 600)));
    // This dialog was built after the keys went, so it still has the range it started with.
    QCOMPARE(rangeOf(&dialog, "doubleSpinBoxToolChangeX"), (QPair<double, double>(-1000, 1000)));
}

int main(int argc, char *argv[]) { return runInApplication<TestToolDatabasePage>(argc, argv); }
#include "tst_tooldatabasepage.moc"
