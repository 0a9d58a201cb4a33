/*
 * Works the macro tabs and the command bindings page by mouse and keyboard, then checks the
 * managers in memory and the rows in the database. A test stores rows by SQL, has the manager
 * reload them, builds MacroPages, edits through the tables and ends with ok or cancel. The
 * database and the two managers are shared by the tests. Before each test init empties the tables
 * macros and macrocalls and reloads both managers; changes to probe_macros and tc_macros outlast a
 * test unless the test undoes them.
 */
#include "scripting/macromanager.h"
#include "scripting/scripteditorform.h"
#include "services/commandbindingmanager.h"
#include "services/livedatabase.h"
#include "services/mainproviderinheritable.h"
#include "services/nodetestboard.h"
#include "services/pagetesting.h"
#include "settings/database/settingsbase.h"
#include "settings/mainsettings.h"
#include "settings/records/macroaction.h"
#include "ui/settings/builtinmacrospages.h"
#include "ui/settings/macrocallssettingspage.h"
#include "ui/settings/macrofiltermodel.h"
#include "ui/settings/macrossettingspage.h"
#include "ui/settings/macrostabspage.h"

#include <QAbstractItemModelTester>
#include <QCheckBox>
#include <QComboBox>
#include <QHeaderView>
#include <QKeySequenceEdit>
#include <QLineEdit>
#include <QTabBar>
#include <QTabWidget>
#include <QTableView>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTextEdit>
#include <QtTest>

#include <memory>

namespace {

// This macro is kept in tc_macros, which init does not empty, so tests can count on it being
// there.
const QString atcToolChange = QStringLiteral("atc_tool_change");

MacroManager *manager() { return macroManager(); }

// Gives an empty string when no macro has that name; a QUuid made from it is null, which callers
// can test.
QString uuidOf(const QString &name)
{
    const MacroAction *macro = manager()->macroByName(name);
    return macro ? macro->id().toString() : QString();
}

// A stored user macro of no controller.
void storeMacro(Sql &sql, const QString &name, int index, bool hidden = false,
    const QString &hotKey = QString())
{
    // The first arg call fills %1 and %2 together, and the later ones take the lowest marker left.
    // %3 occurs twice, so index 3 also gives the script "G0 X3". Names go into the SQL as they are
    // and must hold no quotes or percent markers. The row is marked as shown, and the manager
    // learns of it at its next loadMacros.
    sql.exec(QStringLiteral("INSERT INTO macros (uuid, name, `index`, description, script, "
                            "hot_key, hidden, show) VALUES ('%1', '%2', %3, 'about %2', "
                            "'G0 X%3', '%4', %5, 1)")
                 .arg(QUuid::createUuid().toString(), name)
                 .arg(index)
                 .arg(hotKey)
                 .arg(hidden ? 1 : 0));
}

// Takes the page over and hands it back shown at a fixed size, so that its tables are laid out and
// the mouse helpers find cells at real positions.
template <class Page> std::unique_ptr<Page> shown(std::unique_ptr<Page> page)
{
    page->resize(900, 700);
    page->show();
    return page;
}

// The pages in the tabs each have a table of this name, so pass one page and not the tab
// container.
QTableView *macroTable(QWidget *page) { return page->findChild<QTableView *>("tableMacros"); }

// The texts of one column of the rows the table shows.
QStringList shownColumn(QWidget *page, int column)
{
    // Reads the model of the view, so the rows are those on screen and macros the table hides are
    // left out.
    const QAbstractItemModel *model = macroTable(page)->model();
    QStringList texts;
    for (int row = 0; row < model->rowCount(); ++row)
        texts << model->index(row, column).data().toString();
    return texts;
}

QPoint cellCentre(QTableView *view, int row, int column)
{
    const QModelIndex index = view->model()->index(row, column);
    // A cell outside the visible part has to be scrolled in first. The rectangle is in viewport
    // coordinates, which is why the clicks go to the viewport.
    view->scrollTo(index);
    return view->visualRect(index).center();
}

void clickCell(QTableView *view, int row, int column)
{
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, cellCentre(view, row, column));
}

// The cell's editor, opened as the operator does: one click where the
// current cell opens it, a double click elsewhere.
template <class Editor> Editor *openEditor(QTableView *view, int row, int column)
{
    const QModelIndex index = view->model()->index(row, column);
    const QPoint at = cellCentre(view, row, column);
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, at);
    // The second step is needed only if the first click did no more than make the cell current.
    if (!view->indexWidget(index))
        QTest::mouseDClick(view->viewport(), Qt::LeftButton, {}, at);
    QWidget *editor = view->indexWidget(index);
    // The editor may be the wanted widget itself or a container holding it. The result is null if
    // no editor opened or it holds no such widget, so callers check it.
    if (auto *own = qobject_cast<Editor *>(editor))
        return own;
    return editor ? editor->findChild<Editor *>() : nullptr;
}

// Replaces the cell's text by typing and commits with Enter.
void typeIntoCell(QTableView *view, int row, int column, const QString &text)
{
    auto *editor = openEditor<QLineEdit>(view, row, column);
    // A failure here leaves this helper but not the calling test, which carries on with the
    // failure recorded.
    QVERIFY(editor);
    editor->selectAll();
    QTest::keyClicks(editor, text);
    QTest::keyClick(editor, Qt::Key_Return);
    // The commit may come from the event loop after the key press, so wait until the editor is
    // gone before reading the model.
    QTRY_VERIFY(!view->indexWidget(view->model()->index(row, column)));
}

// Types a line at the end of the cell's script and presses the editor's OK.
void typeIntoScript(QTableView *view, int row, int column, const QString &text)
{
    auto *form = openEditor<ScriptEditorForm>(view, row, column);
    QVERIFY(form);
    auto *edit = form->findChild<QTextEdit *>();
    QVERIFY(edit);
    edit->moveCursor(QTextCursor::End);
    QTest::keyClicks(edit, text);
    QTest::mouseClick(form->findChild<QPushButton *>("cmdOk"), Qt::LeftButton);
    // The form has to be gone before the caller goes on, as closing it may also take a turn of the
    // event loop.
    QTRY_VERIFY(!view->findChild<ScriptEditorForm *>());
}

QPushButton *button(QWidget *page, const char *name)
{
    return page->findChild<QPushButton *>(QLatin1String(name));
}

void press(QWidget *page, const char *name)
{
    QTest::mouseClick(button(page, name), Qt::LeftButton);
}

QString cellText(const QTableWidget *table, int row, int column)
{
    const QTableWidgetItem *item = table->item(row, column);
    return item ? item->text() : QString();
}

// The enable state is not in the item text: column 2 holds a widget with a check box inside. A row
// without that widget counts as not enabled.
bool enableChecked(const QTableWidget *table, int row)
{
    const QWidget *cell = table->cellWidget(row, 2);
    const QCheckBox *box = cell ? cell->findChild<QCheckBox *>() : nullptr;
    return box && box->isChecked();
}

// The dialog's OK and Cancel over its macro pages.
struct MacroPages
{
    // Declared before the bindings page, which is given the model of the macros page. Members are
    // destroyed in reverse order, so the bindings page goes while that model still exists.
    std::unique_ptr<MacrosTabsPage> tabs = shown(std::make_unique<MacrosTabsPage>());
    std::unique_ptr<MacroCallsSettingsPage> bindings
        = shown(std::make_unique<MacroCallsSettingsPage>());

    MacroPages()
    {
        // The macros are loaded before the bindings page receives their model in the next line.
        tabs->macrosPage()->loadMacros();
        bindings->init(tabs->macrosPage()->macrosModel());
        tabs->probeMacrosPage()->init();
        tabs->toolChangeMacrosPage()->init();
    }
    void ok()
    {
        // Macros go first, so that a binding is stored after the macro it names;
        // bindingNamingANewMacroIsStoredAfterIt checks this order.
        tabs->save();
        bindings->save();
    }
    // Edits of macros reach the manager before OK, so the tabs have something to take back.
    // Closing the pages without this call would skip that step.
    void cancel() { tabs->discardChanges(); }
    // Clicks the tab's title.
    void showTab(int tab)
    {
        // Tab 0 holds the common macros, 1 the probe macros and 2 the tool change macros. Tab 1
        // can be clicked only while the probe panel setting is on, which init sees to.
        QTabBar *bar = tabs->findChild<QTabWidget *>("tabWidget")->tabBar();
        QTest::mouseClick(bar, Qt::LeftButton, {}, bar->tabRect(tab).center());
        QCOMPARE(bar->currentIndex(), tab);
    }
    MacrosSettingsPage *macros() const { return tabs->macrosPage(); }
};

} // namespace

class TestMacroPages : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();

    void addNamesMacrosByRowUpToHundred();
    void showIsLimitedToTwenty();
    void reorderAndOkWritesTheTableOrder();
    void cancelPutsBackNamesAndHotKeys();
    void removedMacrosLeaveNothingButHiddenOnes();
    void managerReloadKeepsThePageEdits();

    void bindingNamingANewMacroIsStoredAfterIt();
    void bindingAddedThenRemovedStoresNothing();
    void movingABindingKeepsItsEnableState();

    void builtInMacroEditsAreStored();
    void restorePutsTheShippedScriptBack();
    void restoreWithoutShippedScriptChangesNothing();
    void defaultScripts_data();
    void defaultScripts();
    void probeTabFollowsThePanelSetting();

private:
    // Lets the tests write and read the tables directly, past the managers and the pages.
    Sql m_sql;
    QTemporaryDir m_workingDirectory;
};

void TestMacroPages::initTestCase()
{
    // The managers come with the main window.
    QTRY_VERIFY(macroManager() && CommandBindingManager::instance());
    // The next macro index goes to "local/settings.ini" under the working
    // directory.
    QVERIFY(m_workingDirectory.isValid());
    QDir::setCurrent(m_workingDirectory.path());
}

void TestMacroPages::init()
{
    // Made by bindingNamingANewMacroIsStoredAfterIt, which leaves the table behind.
    m_sql.exec(QStringLiteral("DROP TABLE IF EXISTS stored_order"));
    m_sql.exec(QStringLiteral("DELETE FROM macros"));
    m_sql.exec(QStringLiteral("DELETE FROM macrocalls"));
    // The managers hold their own copies, so they have to load again after the rows are deleted or
    // they would keep macros and bindings of the previous test.
    manager()->loadMacros();
    CommandBindingManager::instance()->loadBindings();
    // probeTabFollowsThePanelSetting switches this off; the other tests need the probe tab to be
    // clickable.
    MainProviderInheritable::mainSettings()->panelProbeVisible.setValue(true);
}

void TestMacroPages::addNamesMacrosByRowUpToHundred()
{
    MacroPages pages;
    QWidget *page = pages.macros();
    // Checks the rules of the item model on its signals while rows are added, in addition to the
    // comparisons below.
    QAbstractItemModelTester tester(
        macroTable(page)->model(), QAbstractItemModelTester::FailureReportingMode::QtTest);
    press(page, "cmdAddMacro");
    press(page, "cmdAddMacro");
    QCOMPARE(shownColumn(page, MacroFilterModel::NameColumn), QStringList({ "Macro1", "Macro2" }));
    // Handed to the manager at once, as the operator's.
    QVERIFY(MacroManager::isUserMacro(manager()->macroByName("Macro2")));
    // Row headers count from one, so section 1 shows 2.
    QCOMPARE(macroTable(page)->model()->headerData(1, Qt::Vertical).toInt(), 2);

    // Two macros exist already and i runs from 2 to 98, which adds 97 and makes 99, one short of
    // the limit.
    for (int i = 2; i < 99; ++i)
        press(page, "cmdAddMacro");
    QCOMPARE(macroTable(page)->model()->rowCount(), 99);
    press(page, "cmdAddMacro");
    QCOMPARE(macroTable(page)->model()->rowCount(), 100);
    QCOMPARE(shownColumn(page, MacroFilterModel::NameColumn).last(), QStringLiteral("Macro100"));
    // At the limit a further press changes nothing.
    press(page, "cmdAddMacro");
    QCOMPARE(macroTable(page)->model()->rowCount(), 100);
    pages.cancel();
    // The new macros were in the manager before OK, so cancel has to take them out again.
    QVERIFY(!manager()->macroByName("Macro1"));
}

void TestMacroPages::showIsLimitedToTwenty()
{
    // These are stored as shown, so they use up the twenty places before a macro is added on the
    // page.
    for (int i = 0; i < 20; ++i)
        storeMacro(m_sql, QStringLiteral("M%1").arg(i), i);
    manager()->loadMacros();
    MacroPages pages;
    QWidget *page = pages.macros();
    QTableView *view = macroTable(page);
    press(page, "cmdAddMacro");
    // The new macro is row 20 and is named by its row counted from one, Macro21. The index is kept
    // over the clicks below, which works because no row is added, removed or moved until the end.
    const QModelIndex added = view->model()->index(20, MacroFilterModel::ShowColumn);
    QCOMPARE(added.data(Qt::CheckStateRole).toBool(), false);
    QVERIFY(!manager()->macroByName("Macro21")->isShown());
    // With twenty macros shown, the box of one that is not shown is disabled, while row 3, which
    // is shown, can still be unticked.
    QVERIFY(!added.flags().testFlag(Qt::ItemIsEnabled));
    QVERIFY(
        view->model()->index(3, MacroFilterModel::ShowColumn).flags().testFlag(Qt::ItemIsEnabled));

    // A click on the disabled box marks nothing.
    clickCell(view, 20, MacroFilterModel::ShowColumn);
    QCOMPARE(added.data(Qt::CheckStateRole).toBool(), false);

    // Unticking M3 leaves nineteen shown. That frees a place and enables the box of the new macro,
    // which then brings the number back to twenty.
    clickCell(view, 3, MacroFilterModel::ShowColumn);
    QVERIFY(!manager()->macroByName("M3")->isShown());
    QVERIFY(added.flags().testFlag(Qt::ItemIsEnabled));
    clickCell(view, 20, MacroFilterModel::ShowColumn);
    QVERIFY(manager()->macroByName("Macro21")->isShown());
    pages.cancel();
}

void TestMacroPages::reorderAndOkWritesTheTableOrder()
{
    storeMacro(m_sql, "Alpha", 0);
    // Index 1 puts this macro between Alpha and Beta in the store, though the table does not show
    // it.
    storeMacro(m_sql, "Hidden", 1, true);
    storeMacro(m_sql, "Beta", 2);
    storeMacro(m_sql, "Gamma", 3);
    manager()->loadMacros();
    // Remembered to show below that storing the user's order does not renumber a built-in macro.
    const int atcIndex = manager()->macroByName(atcToolChange)->index();
    {
        MacroPages pages;
        QWidget *page = pages.macros();
        QTableView *view = macroTable(page);
        QAbstractItemModelTester tester(
            view->model(), QAbstractItemModelTester::FailureReportingMode::QtTest);
        QCOMPARE(shownColumn(page, MacroFilterModel::NameColumn),
            QStringList({ "Alpha", "Beta", "Gamma" }));
        // The header counts visible rows: Gamma has the stored index 3 but is the third row shown,
        // so it reads 3.
        QCOMPARE(view->model()->headerData(2, Qt::Vertical).toInt(), 3);

        clickCell(view, 0, MacroFilterModel::NameColumn);
        // The first row cannot go up; it stays in place and stays current.
        press(page, "cmdUpMacro");
        QCOMPARE(view->currentIndex().row(), 0);
        clickCell(view, 1, MacroFilterModel::DescriptionColumn);
        // Past the hidden macro: the two visible neighbours change places.
        press(page, "cmdUpMacro");
        // Beta moved from row 1 to row 0 and the selection went with it.
        QCOMPARE(view->currentIndex().row(), 0);
        clickCell(view, 2, MacroFilterModel::DescriptionColumn);
        // Gamma is the last visible row, so moving it down has no effect.
        press(page, "cmdDownMacro");
        QCOMPARE(view->currentIndex().row(), 2);
        QCOMPARE(shownColumn(page, MacroFilterModel::NameColumn),
            QStringList({ "Beta", "Alpha", "Gamma" }));
        pages.ok();
    }
    // Visible macros are numbered anew from 0 in table order. Alpha, Beta and Gamma had 0, 2 and
    // 3; Beta now has 0, Alpha 1 and Gamma 2.
    QCOMPARE(m_sql.column("SELECT name || ':' || `index` FROM macros WHERE hidden = 0 "
                          "ORDER BY `index`"),
        QStringList({ "Beta:0", "Alpha:1", "Gamma:2" }));
    // The hidden macro keeps its index 1, although Alpha now has the same number.
    QCOMPARE(m_sql.value("SELECT `index` FROM macros WHERE name = 'Hidden'").toInt(), 1);
    QCOMPARE(manager()->macroByName(atcToolChange)->index(), atcIndex);
    QCOMPARE(manager()->macroByName("Beta")->index(), 0);

    // Fresh pages show that the order was stored and was not just a state of the closed ones.
    MacroPages next;
    QCOMPARE(shownColumn(next.macros(), MacroFilterModel::NameColumn),
        QStringList({ "Beta", "Alpha", "Gamma" }));
}

void TestMacroPages::cancelPutsBackNamesAndHotKeys()
{
    storeMacro(m_sql, "Alpha", 0, false, "Ctrl+1");
    manager()->loadMacros();
    // Kept by id, because the name is about to change and a lookup by name would then fail.
    const QUuid alpha(uuidOf("Alpha"));
    QCOMPARE(manager()->macro(alpha)->keySequence(), QKeySequence("Ctrl+1"));
    MacroPages pages;
    QWidget *page = pages.macros();
    QTableView *view = macroTable(page);
    press(page, "cmdAddMacro");
    // The name comes from the row: the added macro is the second row, hence Macro2 although there
    // is no Macro1.
    const QUuid added(uuidOf("Macro2"));
    QVERIFY(!added.isNull());
    typeIntoCell(view, 0, MacroFilterModel::NameColumn, "Renamed");
    // The manager has the new name before OK, so cancel must restore it from elsewhere than the
    // manager's current state.
    QCOMPARE(manager()->macro(alpha)->name(), QStringLiteral("Renamed"));

    auto *keys = openEditor<QKeySequenceEdit>(view, 0, MacroFilterModel::HotKeyColumn);
    QVERIFY(keys);
    QTest::keyClick(keys, Qt::Key_7, Qt::ControlModifier);
    // Leaving the cell commits; Enter would be taken as the next key.
    clickCell(view, 0, MacroFilterModel::DescriptionColumn);
    QCOMPARE(manager()->macro(alpha)->keySequence(), QKeySequence("Ctrl+7"));

    pages.cancel();
    QVERIFY(!manager()->contains(added));
    // The added macro never reached the table; the one row is Alpha.
    QCOMPARE(m_sql.value("SELECT count(*) FROM macros").toInt(), 1);
    QCOMPARE(manager()->macro(alpha)->name(), QStringLiteral("Alpha"));
    QCOMPARE(manager()->macro(alpha)->keySequence(), QKeySequence("Ctrl+1"));
    QCOMPARE(m_sql.value("SELECT hot_key FROM macros").toString(), QStringLiteral("Ctrl+1"));
}

void TestMacroPages::removedMacrosLeaveNothingButHiddenOnes()
{
    storeMacro(m_sql, "Alpha", 0);
    storeMacro(m_sql, "Hidden", 1, true);
    manager()->loadMacros();
    {
        MacroPages pages;
        QWidget *page = pages.macros();
        press(page, "cmdAddMacro");
        const QUuid added(uuidOf("Macro2"));
        // Row 1 is the macro just added, since the hidden one takes up no row.
        clickCell(macroTable(page), 1, MacroFilterModel::DescriptionColumn);
        press(page, "cmdRemoveMacro");
        QCOMPARE(shownColumn(page, MacroFilterModel::NameColumn), QStringList({ "Alpha" }));
        pages.ok();
        QVERIFY(!manager()->contains(added));
        QCOMPARE(m_sql.column("SELECT name FROM macros ORDER BY name"),
            QStringList({ "Alpha", "Hidden" }));
    }
    MacroPages pages;
    QWidget *page = pages.macros();
    press(page, "cmdRemoveAllMacros");
    QCOMPARE(macroTable(page)->model()->rowCount(), 0);
    // Still choosable for a binding.
    QVERIFY(!pages.macros()
                 ->macrosModel()
                 ->match(pages.macros()->macrosModel()->index(0, 1), Qt::DisplayRole, atcToolChange)
                 .isEmpty());
    pages.ok();
    // Removing them all covers the macros the table shows. The hidden user macro stays in the
    // store, and the tool change macros checked below live in a table of their own.
    QCOMPARE(m_sql.column("SELECT name FROM macros"), QStringList({ "Hidden" }));
    QVERIFY(manager()->macroByName(atcToolChange));
    QVERIFY(manager()->macroByName("manual_tool_change"));
    QVERIFY(!manager()->macroByName("Alpha"));
}

void TestMacroPages::managerReloadKeepsThePageEdits()
{
    storeMacro(m_sql, "Alpha", 0);
    manager()->loadMacros();
    MacroPages pages;
    QWidget *page = pages.macros();
    QTableView *view = macroTable(page);
    press(page, "cmdAddMacro");
    typeIntoCell(view, 0, MacroFilterModel::NameColumn, "Renamed");
    // A controller connecting reloads every macro object.
    manager()->loadMacros();
    // The store still says Alpha at this point, so the reloaded object can have the new name only
    // because the page's edits were applied to it again. The id ties it to the same row.
    QCOMPARE(manager()->macroByName("Renamed")->id().toString(),
        view->model()->index(0, MacroFilterModel::IdColumn).data().toString());
    QVERIFY(manager()->macroByName("Macro2"));
    // Editing has to work after the reload too, when the macro objects are new ones.
    typeIntoCell(view, 1, MacroFilterModel::DescriptionColumn, "new one");
    pages.ok();
    QCOMPARE(m_sql.column("SELECT name || ':' || description FROM macros ORDER BY `index`"),
        QStringList({ "Renamed:about Alpha", "Macro2:new one" }));
}

void TestMacroPages::bindingNamingANewMacroIsStoredAfterIt()
{
    // The triggers add one line for each insert, so the rowid order of this table gives the order
    // in which the two pages wrote.
    m_sql.exec("CREATE TABLE stored_order (name TEXT)");
    m_sql.exec("CREATE TRIGGER macros_order AFTER INSERT ON macros BEGIN "
               "INSERT INTO stored_order VALUES ('macros'); END");
    m_sql.exec("CREATE TRIGGER calls_order AFTER INSERT ON macrocalls BEGIN "
               "INSERT INTO stored_order VALUES ('macrocalls'); END");
    MacroPages pages;
    press(pages.macros(), "cmdAddMacro");
    // The id exists before the macro is stored, which is what lets a binding refer to it.
    const QString macro = uuidOf("Macro1");

    auto *commands = pages.bindings->findChild<QTableWidget *>("tableBindingsCommands");
    auto *macros = pages.bindings->findChild<QTableWidget *>("tableBindingsMacros");
    QWidget *macrosHalf = pages.bindings->findChild<QWidget *>("wgtBindingsMacros");
    // With no command there is nothing to attach macros to, so this half is disabled until a
    // binding is added.
    QVERIFY(!macrosHalf->isEnabled());
    press(pages.bindings.get(), "cmdBindingsCommandsAdd");
    typeIntoCell(commands, 0, 1, "M6");
    QVERIFY(macrosHalf->isEnabled());
    press(pages.bindings.get(), "cmdBindingsMacrosAdd");
    auto *chooser = openEditor<QComboBox>(macros, 0, 1);
    QVERIFY(chooser);
    // Hidden macros and the one just added are offered.
    QVERIFY(chooser->findText(atcToolChange) >= 0);
    // The list may open along with the editor; closing it makes sure that the Enter below goes to
    // the combo box and commits.
    chooser->hidePopup();
    chooser->setCurrentIndex(chooser->findText("Macro1"));
    QTest::keyClick(chooser, Qt::Key_Return);
    QTRY_COMPARE(cellText(macros, 0, 1), QStringLiteral("Macro1"));
    // Column 3 of the command row holds the id of the chosen macro, while the lower table shows
    // its name.
    QCOMPARE(cellText(commands, 0, 3), macro);

    pages.ok();
    // The next init drops stored_order. A trigger left in place would then make later inserts into
    // macros fail.
    m_sql.exec("DROP TRIGGER macros_order");
    m_sql.exec("DROP TRIGGER calls_order");
    QCOMPARE(m_sql.column("SELECT name FROM stored_order ORDER BY rowid"),
        QStringList({ "macros", "macrocalls" }));
    // Joining with NULL gives NULL in SQL, so ifnull turns a missing controller into text. The
    // expected row means command M6, the macro's id, enabled, index 0 and no controller.
    QCOMPARE(m_sql.column("SELECT command || '|' || macros || '|' || enabled || '|' || `index` "
                          "|| '|' || ifnull(controller_id, 'NULL') FROM macrocalls"),
        QStringList({ "M6|" + macro + "|1|0|NULL" }));
    // The page's row uuid only named the row: the stored binding has its own.
    QCOMPARE(CommandBindingManager::instance()->currentBindings().size(), 1);
}

void TestMacroPages::bindingAddedThenRemovedStoresNothing()
{
    MacroPages pages;
    auto *commands = pages.bindings->findChild<QTableWidget *>("tableBindingsCommands");
    press(pages.bindings.get(), "cmdBindingsCommandsAdd");
    typeIntoCell(commands, 0, 1, "M7");
    press(pages.bindings.get(), "cmdBindingsCommandsRemove");
    QCOMPARE(commands->rowCount(), 0);
    pages.ok();
    // The binding existed on the page alone, so removing it before OK leaves nothing to insert.
    QCOMPARE(m_sql.value("SELECT count(*) FROM macrocalls").toInt(), 0);
    QVERIFY(CommandBindingManager::instance()->currentBindings().isEmpty());
}

void TestMacroPages::movingABindingKeepsItsEnableState()
{
    // The two rows differ in their enable state, so a state that stayed behind in its row would be
    // noticed after the move.
    m_sql.exec("INSERT INTO macrocalls (uuid, `index`, command, macros, enabled) VALUES "
               "('{6c0e3f8e-0000-4000-8000-000000000001}', 0, 'M6', '', 0), "
               "('{6c0e3f8e-0000-4000-8000-000000000002}', 1, 'M7', '', 1)");
    CommandBindingManager::instance()->loadBindings();
    MacroPages pages;
    auto *commands = pages.bindings->findChild<QTableWidget *>("tableBindingsCommands");
    QCOMPARE(cellText(commands, 0, 1), QStringLiteral("M6"));
    QVERIFY(!enableChecked(commands, 0));
    clickCell(commands, 0, 1);
    press(pages.bindings.get(), "cmdBindingsCommandsDown");
    // The moved row remains current, so a second press acts on the same binding.
    QCOMPARE(commands->currentRow(), 1);
    QCOMPARE(cellText(commands, 1, 1), QStringLiteral("M6"));
    // The check box is a cell widget and not part of the item text, so moving the texts alone
    // would leave M6 with the state of M7.
    QVERIFY(!enableChecked(commands, 1));
    QVERIFY(enableChecked(commands, 0));
    // At the bottom nothing moves, and the state stays.
    press(pages.bindings.get(), "cmdBindingsCommandsDown");
    QVERIFY(!enableChecked(commands, 1));
    pages.ok();
    // Read as command, index and enabled: M7 is now first and enabled, M6 second and still
    // disabled.
    QCOMPARE(m_sql.column("SELECT command || ':' || `index` || ':' || enabled FROM macrocalls "
                          "ORDER BY `index`"),
        QStringList({ "M7:0:1", "M6:1:0" }));
}

void TestMacroPages::builtInMacroEditsAreStored()
{
    // The lowest id is taken as the first row of the probe table, which is edited below as row 0.
    const QString probeId = m_sql.value("SELECT uuid FROM probe_macros ORDER BY id").toString();
    const QString toolChangeId
        = m_sql.value("SELECT uuid FROM tc_macros WHERE name = 'atc_tool_change'").toString();
    // Kept both to build the expected text and to put the script back at the end.
    const QString script
        = m_sql.value("SELECT script FROM tc_macros WHERE uuid = '" + toolChangeId + "'")
              .toString();
    MacroPages pages;
    // The macros page's store reloads the manager before the other two store.
    press(pages.macros(), "cmdAddMacro");
    pages.showTab(1);
    QTableView *probe = macroTable(pages.tabs->probeMacrosPage());
    typeIntoCell(probe, 0, 2, "Probe edited");
    pages.showTab(2);
    QTableView *toolChange = macroTable(pages.tabs->toolChangeMacrosPage());
    int row = 0;
    // The row is found by its id in column 0, so the test does not depend on the order of this
    // table.
    while (toolChange->model()->index(row, 0).data().toString() != toolChangeId)
        ++row;
    typeIntoScript(toolChange, row, 4, " // edited");
    pages.ok();
    QCOMPARE(m_sql.value("SELECT description FROM probe_macros WHERE uuid = '" + probeId + "'"),
        QVariant("Probe edited"));
    QCOMPARE(m_sql.value("SELECT script FROM tc_macros WHERE uuid = '" + toolChangeId + "'"),
        QVariant(script + " // edited"));
    // The manager has to hold the edited script as well, not just the table.
    QCOMPARE(manager()->macro(QUuid(toolChangeId))->script(), script + " // edited");
    // init does not reset tc_macros, so the original script is written back. Quotes are doubled
    // because the text stands inside an SQL literal.
    m_sql.exec("UPDATE tc_macros SET script = '" + QString(script).replace("'", "''")
        + "' WHERE uuid = '" + toolChangeId + "'");
}

void TestMacroPages::restorePutsTheShippedScriptBack()
{
    const QString id = m_sql.value("SELECT uuid FROM probe_macros ORDER BY id").toString();
    const QString name = m_sql.value("SELECT name FROM probe_macros ORDER BY id").toString();
    // Shipped scripts are looked up by macro id, not by name.
    const QString shipped
        = SettingsBase::defaultScripts(":/scripts/probe_macros.txt", "probe_macros").value(id);
    QVERIFY(!shipped.isEmpty());
    // The first pass cancels and expects the old script in the store; the second accepts and
    // expects the shipped one.
    for (const bool accept : { false, true }) {
        // Has to come before the pages are built, since they read the scripts when they are set
        // up.
        m_sql.exec("UPDATE probe_macros SET script = 'old' WHERE uuid = '" + id + "'");
        MacroPages pages;
        pages.showTab(1);
        QWidget *page = pages.tabs->probeMacrosPage();
        {
            // The answers must be in place before the press, as the boxes open inside it. No row
            // is selected yet, so the page asks for one.
            BoxAnswers answers({ QMessageBox::Ok });
            press(page, "cmdRestoreMacros");
            QCOMPARE(
                answers.seen, QStringList({ ": Please select macro you would like to restore" }));
        }
        QTableView *view = macroTable(page);
        // This selects the macro, so the same button now asks for confirmation.
        clickCell(view, 0, 1);
        {
            BoxAnswers answers({ QMessageBox::Ok });
            press(page, "cmdRestoreMacros");
            QCOMPARE(answers.seen,
                QStringList({ ": Are you sure you want to restore default code of \"" + name
                    + "\" macro?" }));
        }
        // The table shows the shipped script as soon as the question is answered, before OK or
        // Cancel decides about the store.
        QCOMPARE(view->model()->index(0, 4).data().toString(), shipped);
        if (accept)
            pages.ok();
        else
            pages.cancel();
        QCOMPARE(m_sql.value("SELECT script FROM probe_macros WHERE uuid = '" + id + "'"),
            QVariant(accept ? shipped : QStringLiteral("old")));
    }
}

void TestMacroPages::restoreWithoutShippedScriptChangesNothing()
{
    // The id of the new row is kept for the check and for deleting the row at the end.
    const int rowId = m_sql.exec("INSERT INTO probe_macros (uuid, name, description, script) "
                                 "VALUES ('{0d4c7a52-0000-4000-8000-00000000beef}', 'mine', '', "
                                 "'G38.2 Z-1')");
    {
        MacroPages pages;
        pages.showTab(1);
        QWidget *page = pages.tabs->probeMacrosPage();
        QTableView *view = macroTable(page);
        // The row was inserted last, and its name is checked next to make sure that it is also
        // last in the table.
        const int last = view->model()->rowCount() - 1;
        QCOMPARE(view->model()->index(last, 1).data().toString(), QStringLiteral("mine"));
        clickCell(view, last, 1);
        // Two answers: one for the confirmation and one for the message that no default exists.
        BoxAnswers answers({ QMessageBox::Ok, QMessageBox::Ok });
        press(page, "cmdRestoreMacros");
        QCOMPARE(answers.seen,
            QStringList({ ": Are you sure you want to restore default code of \"mine\" macro?",
                ": There is no default code for \"mine\" macro; it stays as it is." }));
        QCOMPARE(view->model()->index(last, 4).data().toString(), QStringLiteral("G38.2 Z-1"));
        // Storing after a restore that found nothing must leave the script as it was.
        pages.ok();
    }
    QCOMPARE(
        m_sql.value(QStringLiteral("SELECT script FROM probe_macros WHERE id = %1").arg(rowId)),
        QVariant("G38.2 Z-1"));
    // init does not clear probe_macros, so the row would stay for the tests that follow.
    m_sql.exec(QStringLiteral("DELETE FROM probe_macros WHERE id = %1").arg(rowId));
}

void TestMacroPages::defaultScripts_data()
{
    QTest::addColumn<QString>("table");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("scripts");
    const QString probe = QStringLiteral(
        "INSERT INTO \"probe_macros\" (\"uuid\",\"name\",\"description\",\"script\",\"params_id\") "
        "VALUES ('{p1}', 'probe', 'about', '%1', 1);");
    // A statement for another table in front of the wanted one, which has to be passed over.
    const QString params
        = QStringLiteral("INSERT INTO \"probe_params\" (\"id\") VALUES (1);__macro_splitter__");
    const QString toolChange = QStringLiteral(
        "INSERT INTO \"tc_macros\" (\"uuid\", \"name\", \"description\", \"script\") VALUES %1");
    QTest::newRow("probe statement") << "probe_macros" << params + probe.arg("G38.2 Z-5\nG0 Z1")
                                     << QStringList { "{p1}=G38.2 Z-5\nG0 Z1" };
    QTest::newRow("tool change statement")
        << "tc_macros" << toolChange.arg("('{t1}', 'atc', 'about', 'M6 T1');")
        << QStringList { "{t1}=M6 T1" };
    // The script is the fourth value, so three values yield no entry.
    QTest::newRow("three values") << "tc_macros" << toolChange.arg("('{t1}', 'atc', 'about');")
                                  << QStringList();
    // The quote after T1 is missing, so the end of the script cannot be found and no entry is
    // made.
    QTest::newRow("fourth value unclosed")
        << "tc_macros" << toolChange.arg("('{t1}', 'atc', 'about', 'M6 T1);") << QStringList();
    // Both parts have the id {p1}, and the result keeps one script per id, the later one.
    QTest::newRow("later duplicate wins")
        << "probe_macros" << probe.arg("first") + "__macro_splitter__" + probe.arg("second")
        << QStringList { "{p1}=second" };
}

void TestMacroPages::defaultScripts()
{
    QFETCH(QString, table);
    QFETCH(QString, text);
    QTemporaryDir folder;
    QFile file(folder.filePath("macros.txt"));
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(text.toUtf8());
    // Closing writes the buffered text out before defaultScripts opens the file by name.
    file.close();
    // These two rows must log the critical message. Qt Test fails a test if a message announced
    // with ignoreMessage does not come, so the report is checked along with the empty result.
    if (QTest::currentDataTag() == QLatin1String("three values")
        || QTest::currentDataTag() == QLatin1String("fourth value unclosed"))
        QTest::ignoreMessage(QtCriticalMsg, QRegularExpression("default macro not readable"));
    const QHash<QString, QString> found = SettingsBase::defaultScripts(file.fileName(), table);
    QStringList scripts;
    // A QHash has no fixed order; that does not matter here, because the rows expect one entry at
    // most.
    for (auto it = found.cbegin(); it != found.cend(); ++it)
        scripts << it.key() + "=" + it.value();
    QTEST(scripts, "scripts");
}

void TestMacroPages::probeTabFollowsThePanelSetting()
{
    // Set before the pages are built, so that they come up with the probe panel already off.
    MainProviderInheritable::mainSettings()->panelProbeVisible.setValue(false);
    const QString id = m_sql.value("SELECT uuid FROM probe_macros ORDER BY id").toString();
    // Kept to put the description back at the end, as init does not touch this table.
    const QString description
        = m_sql.value("SELECT description FROM probe_macros WHERE uuid = '" + id + "'").toString();
    MacroPages pages;
    auto *tabs = pages.tabs->findChild<QTabWidget *>("tabWidget");
    QCOMPARE(tabs->tabText(0), QStringLiteral("Common"));
    QVERIFY(tabs->isTabVisible(0));
    // The tab is hidden and not removed, so the tool change tab keeps index 2.
    QVERIFY(!tabs->isTabVisible(1));
    QCOMPARE(tabs->tabText(2), QStringLiteral("Tool Change"));
    QVERIFY(tabs->isTabVisible(2));
    // The page is there to store, shown or not.
    pages.tabs->probeMacrosPage()->findChild<QTableWidget *>()->item(0, 2)->setText("hidden tab");
    pages.ok();
    // The edit was made in the table item directly, as a hidden tab cannot be clicked, and OK
    // still stores it.
    QCOMPARE(m_sql.value("SELECT description FROM probe_macros WHERE uuid = '" + id + "'"),
        QVariant("hidden tab"));
    m_sql.exec(
        "UPDATE probe_macros SET description = '" + description + "' WHERE uuid = '" + id + "'");
}

int main(int argc, char *argv[]) { return runInApplication<TestMacroPages>(argc, argv); }
#include "tst_macropages.moc"
