/*
 * Edits background tasks on their settings page by mouse and keyboard and compares three places:
 * the cells of the table, the rows in the application's database and the list the controller
 * holds. Before each test init puts the same two tasks into the database and the controller, and
 * the page shows them. Edits stay in the table until save() carries them to the other two, which
 * the tests check with storedRows, ids and a spy on backgroundTasksChanged. The board, the macros
 * and the database are shared by the tests.
 */
#include "app/managers.h"
#include "controller/backgroundtaskattributes.h"
#include "controller/controller.h"
#include "gui/checkboxdelegate.h"
#include "gui/comboboxdelegate.h"
#include "scripting/macromanager.h"
#include "settings/database/backgroundtaskssettings.h"
#include "settings/database/mainprovider.h"
#include "settings/database/settingsbase.h"
#include "settings/records/macroaction.h"
#include "ui/panels/panelboard.h"
#include "ui/settings/backgroundtaskssettingswidget.h"
#include "ui/settings/frequencydelegate.h"

#include <QHeaderView>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QSqlQuery>
#include <QTableWidget>
#include <QtTest>

#include <memory>

using controller::BackgroundTaskAttributes;
using controller::BackgroundTaskList;

namespace {

// An id that belongs to no macro, for a task whose macro is gone.
const QString unknownMacro = QStringLiteral("{0e4a4c55-6a1b-4d4e-9a52-000000000001}");

BackgroundTaskAttributes task(
    const QString &macro, int frequency, bool enabled, const QString &description)
{
    BackgroundTaskAttributes t;
    // -1 marks a task that is not stored yet; saving replaces it with the id of its row.
    t.id.setValue(-1);
    t.uuid.setValue(macro);
    t.frequency.setValue(frequency);
    t.enabled.setValue(enabled);
    t.description.setValue(description);
    return t;
}

// id, uuid, frequency, enabled, description of every stored row, by id.
QList<QVariantList> storedRows()
{
    // The caller owns the query that executeSelect returns. Ordering by id makes two snapshots of
    // the same rows compare equal as whole lists.
    const std::unique_ptr<QSqlQuery> query(applicationDatabase()->executeSelect(
        QStringLiteral("SELECT id, uuid, frequency, enabled, description FROM background_tasks "
                       "ORDER BY id")));
    QList<QVariantList> rows;
    while (query->next()) {
        rows.append({ query->value(0).toInt(), query->value(1).toString(), query->value(2).toInt(),
            query->value(3).toInt(), query->value(4).toString() });
    }
    return rows;
}

QList<int> ids(const BackgroundTaskList &tasks)
{
    // The order is kept, so comparing two results also checks the order of the tasks.
    QList<int> result;
    for (const BackgroundTaskAttributes &t : tasks)
        result << t.id.value();
    return result;
}

controller::Controller *cnc() { return Managers::controller(); }

QTableWidget *table(const QWidget *page) { return page->findChild<QTableWidget *>("table"); }

void click(const QWidget *page, const char *button)
{
    QTest::mouseClick(page->findChild<QPushButton *>(QLatin1String(button)), Qt::LeftButton);
}

void clickCell(const QWidget *page, int row, int column)
{
    QTableWidget *view = table(page);
    // The rectangle is in the coordinates of the viewport, so the click has to go there and not to
    // the table itself. A missing row or a hidden column gives an invalid rectangle.
    const QRect cell = view->visualRect(view->model()->index(row, column));
    QVERIFY(cell.isValid());
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, cell.center());
}

QVariant cell(const QWidget *page, int row, int column, int role = Qt::DisplayRole)
{
    const QTableWidgetItem *item = table(page)->item(row, column);
    // A cell without an item gives an invalid variant, which reads as 0 or as empty text.
    return item ? item->data(role) : QVariant();
}

} // namespace

class TestBackgroundTasksPage : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();

    void loadShowsTheControllersTasks();
    void addTakesTheFirstSelectableMacro();
    void frequencyEditorTakesOneToHundred_data();
    void frequencyEditorTakesOneToHundred();
    void showOffersNewMacrosAndKeepsRows();
    void removingANewRowDeletesNothing();
    void removingAStoredRowDeletesIt();
    void removeAllThenAddReplacesEveryTask();
    void withoutSaveNothingChanges();

private:
    std::unique_ptr<BackgroundTasksSettingsWidget> showPage()
    {
        // Each call builds a new page, so no edits carry over from one test to the next. The
        // caller owns it.
        auto page = std::make_unique<BackgroundTasksSettingsWidget>();
        page->resize(800, 400);
        page->show();
        return page;
    }

    std::unique_ptr<PanelBoard> m_board;
    QString m_first;
    QString m_firstName;
    QString m_second;
    // The tasks as init stored them, with the ids their rows received.
    BackgroundTaskList m_stored;
};

void TestBackgroundTasksPage::initTestCase()
{
    QTRY_VERIFY(mainWindow());
    m_board = std::make_unique<PanelBoard>(QList<QByteArray> { "$22=1" });
    QVERIFY(m_board->connect());
    MacroManager *macros = MacroManager::instance();
    // A script that does nothing: a task the controller is handed runs at once.
    auto *second = new MacroAction(QUuid::createUuid(), 0, 1, QStringLiteral("Coolant watch"),
        QString(), QString(), QKeySequence());
    // Added once and left in place, since every init refers to its id.
    macros->addUserMacro(second);
    m_second = second->id().toString();
    const QList<MacroAction *> selectable = macros->selectableMacros();
    // Two are needed so that the macro a new row takes by default differs from the one in the
    // stored task; otherwise addTakesTheFirstSelectableMacro could not tell them apart.
    QVERIFY(selectable.size() >= 2);
    m_first = selectable.first()->id().toString();
    m_firstName = selectable.first()->name();
    QVERIFY(m_first != m_second);
}

void TestBackgroundTasksPage::init()
{
    // Rows that an earlier test saved would otherwise be loaded along with the two below.
    QVERIFY(applicationDatabase()->executeCommand(QStringLiteral("DELETE FROM background_tasks")));
    // Both tasks are off, so the controller does not run them. The second has an unknown macro and
    // a frequency above the 100 that the editor accepts, to show how the page treats such stored
    // values.
    m_stored = { task(m_second, 5, false, QStringLiteral("coolant")),
        task(unknownMacro, 250, false, QStringLiteral("gone")) };
    BackgroundTasksSettings().save(m_stored, {});
    // save writes the new ids back into the list. It has to come before the controller gets the
    // tasks, so that both sides know them by the same ids.
    QVERIFY(!ids(m_stored).contains(-1));
    cnc()->setBackgroundTasks(m_stored);
    QCOMPARE(ids(cnc()->backgroundTasks()), ids(m_stored));
}

void TestBackgroundTasksPage::loadShowsTheControllersTasks()
{
    const auto page = showPage();
    QTableWidget *view = table(page.get());
    QCOMPARE(view->rowCount(), 2);
    // Column 0 holds the id of the row, which the page needs for saving but does not show.
    QVERIFY(view->isColumnHidden(0));
    QCOMPARE(view->horizontalHeader()->defaultSectionSize(), 220);
    QVERIFY(view->property("inlineLineEdit").toBool());
    QVERIFY(qobject_cast<ComboBoxDelegate *>(view->itemDelegateForColumn(1)));
    QVERIFY(qobject_cast<FrequencyDelegate *>(view->itemDelegateForColumn(2)));
    QVERIFY(qobject_cast<CheckBoxDelegate *>(view->itemDelegateForColumn(3)));

    QCOMPARE(cell(page.get(), 0, 0).toInt(), m_stored.at(0).id.value());
    QCOMPARE(cell(page.get(), 0, 1).toString(), QStringLiteral("Coolant watch"));
    // The macro cell carries two values: its name for display and its id under UserRole.
    QCOMPARE(cell(page.get(), 0, 1, Qt::UserRole).toString(), m_second);
    QCOMPARE(cell(page.get(), 0, 2).toString(), QStringLiteral("5"));
    QCOMPARE(cell(page.get(), 0, 3, Qt::CheckStateRole).toBool(), false);
    QCOMPARE(cell(page.get(), 0, 4).toString(), QStringLiteral("coolant"));
    // A macro that is gone shows its id; a frequency out of range as it is.
    QCOMPARE(cell(page.get(), 1, 1).toString(), unknownMacro);
    QCOMPARE(cell(page.get(), 1, 1, Qt::UserRole).toString(), unknownMacro);
    QCOMPARE(cell(page.get(), 1, 2).toString(), QStringLiteral("250"));
}

void TestBackgroundTasksPage::addTakesTheFirstSelectableMacro()
{
    const auto page = showPage();
    click(page.get(), "cmdAdd");
    QCOMPARE(table(page.get())->rowCount(), 3);
    // The new row follows the two loaded ones, so it is row 2, and it keeps -1 until it is saved.
    QCOMPARE(cell(page.get(), 2, 0).toInt(), -1);
    QCOMPARE(cell(page.get(), 2, 1).toString(), m_firstName);
    QCOMPARE(cell(page.get(), 2, 1, Qt::UserRole).toString(), m_first);
    QCOMPARE(cell(page.get(), 2, 2).toString(), QStringLiteral("10"));
    QCOMPARE(cell(page.get(), 2, 3, Qt::CheckStateRole).toBool(), true);
    QCOMPARE(cell(page.get(), 2, 4).toString(), QString());

    // One click on the check box switches the task off.
    clickCell(page.get(), 2, 3);
    QCOMPARE(cell(page.get(), 2, 3, Qt::CheckStateRole).toBool(), false);
}

void TestBackgroundTasksPage::frequencyEditorTakesOneToHundred_data()
{
    // A new row starts at 10, so "10" in the second column means that the typed text was refused.
    // 1 and 100 are the accepted ends of the range, 0 and 101 their nearest neighbours outside it.
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("kept");
    QTest::newRow("zero") << "0"
                          << "10";
    QTest::newRow("above hundred") << "101"
                                   << "10";
    QTest::newRow("no number") << "x"
                               << "10";
    QTest::newRow("hundred") << "100"
                             << "100";
    QTest::newRow("one") << "1"
                         << "1";
}

void TestBackgroundTasksPage::frequencyEditorTakesOneToHundred()
{
    QFETCH(QString, typed);
    QFETCH(QString, kept);
    const auto page = showPage();
    click(page.get(), "cmdAdd");
    QTableWidget *view = table(page.get());
    view->editItem(view->item(2, 2));
    // The editor is opened as a child of the viewport, and it is the only line edit there.
    auto *editor = view->viewport()->findChild<QLineEdit *>();
    QVERIFY(editor);
    QVERIFY(editor->validator());
    // The editor opens with the cell's 10; without clearing, the typed text could be added to it.
    editor->clear();
    QTest::keyClicks(editor, typed);
    QTest::keyClick(editor, Qt::Key_Return);
    // Return does not close the editor on refused input, so these rows need Escape to leave it.
    if (kept == QLatin1String("10")) {
        QVERIFY(!editor->hasAcceptableInput());
        // The editor stays; the cell keeps its text.
        QTest::keyClick(editor, Qt::Key_Escape);
    }
    // The view deletes a closed editor later from the event loop, hence the wait.
    QTRY_VERIFY(view->findChildren<QLineEdit *>().isEmpty());
    QCOMPARE(cell(page.get(), 2, 2).toString(), kept);
}

void TestBackgroundTasksPage::showOffersNewMacrosAndKeepsRows()
{
    // showPage is not used here, because the macro has to be added between building the page and
    // first showing it.
    auto page = std::make_unique<BackgroundTasksSettingsWidget>();
    auto *delegate = qobject_cast<ComboBoxDelegate *>(table(page.get())->itemDelegateForColumn(1));
    // The list is already filled before the page is shown, so the growth by one further down comes
    // from showing it.
    const int offered = delegate->items().size();
    QCOMPARE(delegate->items().first().second.toString(), m_first);

    auto *late = new MacroAction(
        QUuid::createUuid(), 0, 2, QStringLiteral("Late"), QString(), QString(), QKeySequence());
    const QUuid lateId = late->id();
    MacroManager::instance()->addUserMacro(late);
    page->show();
    QTRY_COMPARE(delegate->items().size(), offered + 1);
    QVERIFY(delegate->items().contains({ QStringLiteral("Late"), lateId.toString() }));
    QCOMPARE(cell(page.get(), 0, 1).toString(), QStringLiteral("Coolant watch"));
    QCOMPARE(table(page.get())->rowCount(), 2);
    // The macro manager is shared, so the extra macro is taken out again for the tests that
    // follow.
    MacroManager::instance()->removeMacro(lateId);
}

void TestBackgroundTasksPage::removingANewRowDeletesNothing()
{
    const QList<QVariantList> before = storedRows();
    QSignalSpy changed(cnc(), &controller::Controller::backgroundTasksChanged);
    const auto page = showPage();
    click(page.get(), "cmdAdd");
    // The click makes the new row the current one, which is the row that cmdRemove takes out.
    clickCell(page.get(), 2, 1);
    click(page.get(), "cmdRemove");
    QCOMPARE(table(page.get())->rowCount(), 2);
    page->save();
    // The row never had an id in the database, so adding and removing it cancel out: no row
    // changes and nothing is announced.
    QCOMPARE(storedRows(), before);
    QCOMPARE(ids(cnc()->backgroundTasks()), ids(m_stored));
    QCOMPARE(changed.count(), 0);
}

void TestBackgroundTasksPage::removingAStoredRowDeletesIt()
{
    QSignalSpy changed(cnc(), &controller::Controller::backgroundTasksChanged);
    const auto page = showPage();
    // Column 4 is plain text; a click in column 3 would also switch the check box.
    clickCell(page.get(), 0, 4);
    click(page.get(), "cmdRemove");
    QCOMPARE(table(page.get())->rowCount(), 1);
    page->save();
    const QList<QVariantList> rows = storedRows();
    QCOMPARE(rows.size(), 1);
    QCOMPARE(rows.first().first().toInt(), m_stored.at(1).id.value());
    QCOMPARE(ids(cnc()->backgroundTasks()), QList<int> { m_stored.at(1).id.value() });
    // The task that stays keeps its unknown macro id through the save instead of being dropped or
    // given another macro.
    QCOMPARE(cnc()->backgroundTasks().first().uuid.value(), unknownMacro);
    // The controller announces the whole new list once, not once for each changed row.
    QCOMPARE(changed.count(), 1);
}

void TestBackgroundTasksPage::removeAllThenAddReplacesEveryTask()
{
    QSignalSpy changed(cnc(), &controller::Controller::backgroundTasksChanged);
    const auto page = showPage();
    click(page.get(), "cmdRemoveAll");
    QCOMPARE(table(page.get())->rowCount(), 0);
    click(page.get(), "cmdAdd");
    // Off, so that the controller does not start running it.
    clickCell(page.get(), 0, 3);
    page->save();

    const QList<QVariantList> rows = storedRows();
    QCOMPARE(rows.size(), 1);
    const int newId = rows.first().first().toInt();
    // The old rows were really deleted and a new one inserted, not one of them reused.
    QVERIFY(!ids(m_stored).contains(newId));
    // The defaults of a new row, 10 and an empty description, with enabled at 0 after the click on
    // the check box.
    QCOMPARE(rows.first(), (QVariantList { newId, m_first, 10, 0, QString() }));
    const BackgroundTaskList held = cnc()->backgroundTasks();
    QCOMPARE(ids(held), QList<int> { newId });
    QCOMPARE(held.first().uuid.value(), m_first);
    QCOMPARE(held.first().frequency.value(), 10);
    QCOMPARE(changed.count(), 1);
    // The page replaces -1 with the stored id, so the next save can recognise the row as one that
    // already exists.
    QCOMPARE(cell(page.get(), 0, 0).toInt(), newId);

    // A second OK without edits neither inserts nor announces anything.
    page->save();
    QCOMPARE(storedRows(), rows);
    QCOMPARE(changed.count(), 1);
}

void TestBackgroundTasksPage::withoutSaveNothingChanges()
{
    const QList<QVariantList> before = storedRows();
    QSignalSpy changed(cnc(), &controller::Controller::backgroundTasksChanged);
    {
        // The inner block destroys the page before the checks, so they also cover that closing it
        // without save() writes nothing.
        const auto page = showPage();
        click(page.get(), "cmdRemoveAll");
        click(page.get(), "cmdAdd");
    }
    QCOMPARE(storedRows(), before);
    QCOMPARE(ids(cnc()->backgroundTasks()), ids(m_stored));
    QCOMPARE(changed.count(), 0);
}

int main(int argc, char *argv[]) { return runInApplication<TestBackgroundTasksPage>(argc, argv); }
#include "tst_backgroundtaskspage.moc"
