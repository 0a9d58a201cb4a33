/*
 * Drives the node page as an operator would, with mouse and keyboard, and compares what it shows
 * with the node manager and the database. A typical test writes rows into executive_node, has the
 * manager load them and only then opens the page, because the manager knows nothing of the rows
 * before loadNodes(). Afterwards it reads the table widget, the form and the stored names. The
 * board connection made in initTestCase() serves all the tests, while nodes, machine type and
 * advanced mode are set back before each one.
 */
#include "app/application.h"
#include "app/managers.h"
#include "controller/cncinfo.h"
#include "livedatabase.h"
#include "machine/machinedescriptor.h"
#include "nodetestboard.h"
#include "pagetesting.h"
#include "services/advancedmode.h"
#include "services/executivenode/executivenode.h"
#include "services/executivenode/executivenodemanager.h"
#include "services/executivenode/executivenodewidget.h"
#include "settings/mainsettings.h"
#include "support/modalanswers.h"
#include "support/unexpectedwindows.h"

#include <QComboBox>
#include <QDoubleSpinBox>
#include <QLineEdit>
#include <QTableWidget>
#include <QTest>

#include <memory>

using controller::Tool;

namespace {

ExecutiveNodeManager *nodes() { return ExecutiveNodeManager::instance(); }

// Values of the driver_type column; the table shows 2 as Stepper and 1 as Pneumatic.
constexpr int stepper = 2;
constexpr int pneumatic = 1;

// Stores the node under the id of the connected controller, so a board has to be connected first.
// The manager sees the row only after its next loadNodes().
void storeNode(const QString &name, Tool::ToolType type, const QString &offset = "0,0,0,0,0,0",
    int driver = stepper)
{
    Sql().exec(QStringLiteral("INSERT INTO executive_node (controller_id, name, tool_type, "
                              "zero_offset, driver_type) VALUES (%1, '%2', %3, '%4', %5)")
                   .arg(Managers::cncInfo()->controllerId())
                   .arg(name)
                   .arg(int(type))
                   .arg(offset)
                   .arg(driver));
}

QStringList storedNames()
{
    // Ordered by id, so the names come in the order they were stored and can be compared with a
    // fixed list.
    return Sql().column(QStringLiteral("SELECT name FROM executive_node ORDER BY id"));
}

QTableWidget *table(QWidget *page) { return field<QTableWidget>(page, "tw_nodeList"); }

// Every row of the node table, its cells joined by "|".
QStringList shownRows(QWidget *page)
{
    QStringList rows;
    const QTableWidget *list = table(page);
    // Reads the text of every cell, so the table has to hold an item in each column of each row.
    for (int row = 0; row < list->rowCount(); ++row) {
        QStringList cells;
        for (int column = 0; column < list->columnCount(); ++column)
            cells << list->item(row, column)->text();
        rows << cells.join(QLatin1Char('|'));
    }
    return rows;
}

QStringList shownNames(QWidget *page)
{
    QStringList names;
    // Column 1 holds the name; column 0 is the running number.
    for (int row = 0; row < table(page)->rowCount(); ++row)
        names << table(page)->item(row, 1)->text();
    return names;
}

// Finds the row by exact text in any column, so a node's name must not equal the text of another
// cell.
void clickRow(QWidget *page, const QString &name)
{
    QTableWidget *list = table(page);
    const QList<QTableWidgetItem *> found = list->findItems(name, Qt::MatchExactly);
    // A failed check leaves only this helper; the calling test goes on, already marked as failed.
    QVERIFY2(!found.isEmpty(), qPrintable(name));
    const QRect cell = list->visualItemRect(found.first());
    // Sent to the viewport, since visualItemRect() is in viewport coordinates and mouse presses on
    // the cells arrive there.
    QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::NoModifier, cell.center());
}

// Chooses the item from the keyboard, as the operator may: Home, then Down
// to it.
void pick(QWidget *page, const char *name, const QString &text)
{
    auto *box = field<QComboBox>(page, name);
    // Looked up first, so that a missing text is reported by name and not as a wrong selection.
    const int index = box->findText(text);
    QVERIFY2(index >= 0, qPrintable(text));
    // Home goes to the first item, from where index presses of Down reach the target: "Laser" at
    // index 2 takes two. The start is therefore the same whatever was selected before.
    QTest::keyClick(box, Qt::Key_Home);
    for (int i = 0; i < index; ++i)
        QTest::keyClick(box, Qt::Key_Down);
    // Catches a key press that the box did not act on, for example because it was disabled.
    QCOMPARE(box->currentText(), text);
}

QStringList itemTexts(QWidget *page, const char *name)
{
    const auto *box = field<QComboBox>(page, name);
    QStringList texts;
    for (int i = 0; i < box->count(); ++i)
        texts << box->itemText(i);
    return texts;
}

QStringList itemData(QWidget *page, const char *name)
{
    const auto *box = field<QComboBox>(page, name);
    QStringList data;
    // An item without data gives an invalid QVariant, whose text is empty, so no data and an empty
    // string look the same here.
    for (int i = 0; i < box->count(); ++i)
        data << box->itemData(i).toString();
    return data;
}

// isVisible() is true only when all parents are visible as well, so this answers false for
// everything until the page itself is shown.
bool shown(QWidget *page, const char *name) { return field<QWidget>(page, name)->isVisible(); }

} // namespace

// The node editor page of the tools dialog on its own: its list, its form and
// the deletions, driven by clicks against a board with four axes (A rotary)
// and four outputs.
class tst_ExecutiveNodeList : public QObject
{
    Q_OBJECT

    std::unique_ptr<NodeTestBoard> m_board;
    support::UnexpectedWindows m_unexpectedWindows;
    std::unique_ptr<ExecutiveNodeWidget> m_page;

    // Builds a new page from the nodes and settings as they are now, so these must be prepared
    // before the call. m_page keeps ownership, and the returned pointer is good until cleanup() or
    // the next openPage().
    ExecutiveNodeWidget *openPage()
    {
        m_page = std::make_unique<ExecutiveNodeWidget>();
        m_page->resize(800, 900);
        m_page->show();
        // The QVERIFY macros return without a value and cannot be used in a function that returns
        // a pointer, so a page that fails to appear is only logged here.
        if (!QTest::qWaitForWindowExposed(m_page.get()))
            qWarning() << "The node page was not shown";
        return m_page.get();
    }

private Q_SLOTS:
    void initTestCase()
    {
        // The test starts while the application may still be building its main window.
        QTRY_VERIFY(Application::instance()->mainWindow());
        m_board = std::make_unique<NodeTestBoard>("10");
        // Taken by reference, so the scripted answer itself is changed. This has to come before
        // connect(), when the board's description is asked for.
        for (QByteArray &line : m_board->script.answers["$I"]) {
            if (line.startsWith("[N_AXIS:"))
                line = "[N_AXIS:4]";
            else if (line.startsWith("[DOUT:"))
                line = "[DOUT:4]";
        }
        m_board->setSettings({ "$30=24000", "$31=0", "$32=0", "$130=300.000", "$131=200.000",
            "$132=100.000", "$133=360.000", "$376=8" });
        QVERIFY(m_board->connect());
        // Shows that the changed [DOUT:4] line has arrived; the outputs combo is later expected to
        // list exactly these four.
        QCOMPARE(Managers::cncInfo()->outputsCount(), 4);
    }
    void init()
    {
        // advancedModeLocksTheForm() changes both settings, and the other tests count on advanced
        // mode and a gantry.
        Managers::mainSettings()->advancedMode.setValue(true);
        Managers::mainSettings()->machineType.setValue(machine::Gantry);
        Sql().exec(QStringLiteral("DELETE FROM executive_node"));
        // Deleting the rows does not touch the nodes already in memory; reloading brings the
        // manager in line with the empty table.
        nodes()->loadNodes();
    }
    // The page goes before init() of the next test reloads the nodes, so no old page is open while
    // they are replaced.
    void cleanup() { m_page.reset(); }
    void cleanupTestCase()
    {
        NodeTestBoard::disconnectAll();
        // The disconnection may finish later, so the end of the session is waited for.
        QTRY_VERIFY(!Managers::controller()->session());
    }

    void comboContents_data()
    {
        QTest::addColumn<QString>("combo");
        QTest::addColumn<QStringList>("texts");
        // Each item's data as text; none gives an empty text.
        QTest::addColumn<QStringList>("data");
        // The data are the tool type numbers. They are not the positions in the list: the blade
        // stands at index 3 only because of the prompt, which has no data. Lathe is left out, as a
        // gantry has no such tool.
        QTest::newRow("tool types of the gantry")
            << "cb_toolTypes" << QStringList { "Select type...", "Milling", "Laser", "Tang. blade" }
            << QStringList { "", "0", "1", "3" };
        // The data are bit masks, one bit per output: O3 is the third bit, so 4.
        QTest::newRow("outputs") << "cb_controlPin" << QStringList { "O1", "O2", "O3", "O4" }
                                 << QStringList { "1", "2", "4", "8" };
        QTest::newRow("X axes") << "cb_xAxis" << QStringList { "X", "Y", "Z" }
                                << QStringList { "", "", "" };
        QTest::newRow("Y axes") << "cb_yAxis" << QStringList { "X", "Y", "Z" }
                                << QStringList { "", "", "" };
        // Of the four axes, X, Y and Z are offered as linear ones, Z alone as vertical and A alone
        // as rotary.
        QTest::newRow("vertical axes")
            << "cb_verticalAxis" << QStringList { "Z" } << QStringList { "" };
        QTest::newRow("rotary axes")
            << "cb_rotaryAxis" << QStringList { "A" } << QStringList { "" };
        QTest::newRow("drives") << "cb_driveType"
                                << QStringList { "Stepper motor", "Pneumatic drive" }
                                << QStringList { "", "" };
    }
    void comboContents()
    {
        QFETCH(QString, combo);
        QWidget *page = openPage();
        QTEST(itemTexts(page, qPrintable(combo)), "texts");
        QTEST(itemData(page, qPrintable(combo)), "data");
    }

    // A row per node whose tool the machine has: number, name, tool, zero
    // offset and drive.
    void tableRowsShowTheNodes()
    {
        storeNode(QStringLiteral("Spindle"), Tool::Milling, QStringLiteral("12.5,-3,0.0001,0,0,0"));
        // A gantry has no lathe tool, so this node must not get a row. The numbers in the first
        // column count the rows shown, so Beam, stored third, becomes 2.
        storeNode(QStringLiteral("Turning"), Tool::Lathe);
        storeNode(QStringLiteral("Beam"), Tool::Laser, QStringLiteral("0,0,0,0,0,0"), pneumatic);
        storeNode(QStringLiteral("Knife"), Tool::TangentialBlade, QStringLiteral("1,2,3,0,0,0"));
        nodes()->loadNodes();
        QWidget *page = openPage();
        // Offsets are written without padding zeros and without losing small values such as
        // 0.0001. Only the first three of the six stored numbers appear.
        QCOMPARE(shownRows(page),
            (QStringList { "1|Spindle|Milling|X: 12.5, Y: -3, Z: 0.0001|Stepper",
                "2|Beam|Laser|X: 0, Y: 0, Z: 0|Pneumatic",
                "3|Knife|Tang. blade|X: 1, Y: 2, Z: 3|Stepper" }));
        // No row has been clicked yet, so the form stays hidden.
        QVERIFY(!shown(page, "w_nodeSettings"));
    }

    // The tool chosen for a new node shows the rows that belong to it.
    void rowsPerToolType_data()
    {
        QTest::addColumn<QString>("tool");
        QTest::addColumn<bool>("rotary");
        QTest::addColumn<bool>("spindle");
        QTest::addColumn<bool>("laser");
        QTest::newRow("milling") << "Milling" << false << true << false;
        QTest::newRow("laser") << "Laser" << false << false << true;
        QTest::newRow("tangential blade") << "Tang. blade" << true << false << false;
        // Going back to the prompt after Milling has to hide the spindle rows again.
        QTest::newRow("none") << "Select type..." << false << false << false;
    }
    void rowsPerToolType()
    {
        QFETCH(QString, tool);
        QWidget *page = openPage();
        click(page, "btn_addNode");
        QVERIFY(shown(page, "w_nodeSettings"));
        // Another type first, so that every row is a change of type.
        pick(page, "cb_toolTypes", tool == "Milling" ? "Laser" : "Milling");
        // A row already on the wanted type would prove nothing, as the form might have shown its
        // fields from the start.
        pick(page, "cb_toolTypes", tool);
        QTEST(shown(page, "cb_rotaryAxis"), "rotary");
        QTEST(shown(page, "lbl_rotaryAxis"), "rotary");
        // Each label has to appear and vanish together with its spin box.
        for (const char *name :
            { "lblMinSpindleRpm", "lblMaxSpindleRpm", "spbMinSpindleRpm", "spbMaxSpindleRpm" })
            QTEST(shown(page, name), "spindle");
        for (const char *name :
            { "lblMinLaserPwr", "lblMaxLaserPwr", "spbMinLaserPwr", "spbMaxLaserPwr" })
            QTEST(shown(page, name), "laser");
    }

    // Without advanced mode nodes are neither added nor deleted, and a
    // node's name and tool stay; only a laser node's offsets may change, and
    // lathe and plasma nodes have no Apply.
    void advancedModeLocksTheForm_data()
    {
        QTest::addColumn<int>("machine");
        QTest::addColumn<int>("tool");
        QTest::addColumn<bool>("offsets");
        QTest::addColumn<bool>("apply");
        // The lathe node needs a lathe as machine, or the page would not list it and there would
        // be no row to click.
        QTest::newRow("a lathe node") << int(machine::Lathe) << int(Tool::Lathe) << false << false;
        QTest::newRow("a laser node") << int(machine::Gantry) << int(Tool::Laser) << true << true;
        // Apply stays visible for a milling node although its offsets are locked, so the two
        // columns have to be checked separately.
        QTest::newRow("a milling node")
            << int(machine::Gantry) << int(Tool::Milling) << false << true;
    }
    void advancedModeLocksTheForm()
    {
        QFETCH(int, machine);
        QFETCH(int, tool);
        Managers::mainSettings()->machineType.setValue(machine::MachineType(machine));
        // The descriptor may follow the setting with a delay. A page opened too early would filter
        // the nodes by the previous machine.
        QTRY_COMPARE(machine::MachineDescriptor::instance()->machineType(), machine);
        storeNode(QStringLiteral("Head"), Tool::ToolType(tool));
        nodes()->loadNodes();
        Managers::mainSettings()->advancedMode.setValue(false);
        QVERIFY(!AdvancedMode::instance()->isEnabled());
        QWidget *page = openPage();
        QCOMPARE(shownNames(page), QStringList { "Head" });
        clickRow(page, QStringLiteral("Head"));
        QVERIFY(shown(page, "w_nodeSettings"));
        // These parts are hidden altogether, whereas the name, the tool and the offsets below stay
        // visible and are only disabled.
        for (const char *name :
            { "w_addDelete", "w_axes", "w_driveType", "w_toolBindSettings", "w_workProfile" })
            QVERIFY2(!shown(page, name), name);
        QVERIFY(!field<QWidget>(page, "line_name")->isEnabled());
        QVERIFY(!field<QWidget>(page, "cb_toolTypes")->isEnabled());
        for (const char *name : { "dsb_offsetX", "dsb_offsetY", "dsb_offsetZ" })
            QTEST(field<QWidget>(page, name)->isEnabled(), "offsets");
        QTEST(shown(page, "w_apply"), "apply");
    }

    // Yes asked first; the active node stays whatever the answer.
    void deleteOneNode_data()
    {
        QTest::addColumn<QString>("chosen");
        QTest::addColumn<int>("answer");
        QTest::addColumn<QStringList>("boxes");
        QTest::addColumn<QStringList>("kept");
        const QString question = QStringLiteral("Do you really want to detele execution node %1?");
        const QString refusal = QStringLiteral("You cannot remove active executor!");
        // With Yes, the refusal follows the question, so two boxes are expected. With No, the
        // question is the only one, and the refusal never appears.
        QTest::newRow("the active node")
            << "Active" << int(QMessageBox::Yes) << QStringList { question.arg("Active"), refusal }
            << QStringList { "Active", "Other" };
        QTest::newRow("the active node, No")
            << "Active" << int(QMessageBox::No) << QStringList { question.arg("Active") }
            << QStringList { "Active", "Other" };
        QTest::newRow("another node")
            << "Other" << int(QMessageBox::Yes) << QStringList { question.arg("Other") }
            << QStringList { "Active" };
        QTest::newRow("another node, No")
            << "Other" << int(QMessageBox::No) << QStringList { question.arg("Other") }
            << QStringList { "Active", "Other" };
    }
    void deleteOneNode()
    {
        QFETCH(QString, chosen);
        QFETCH(int, answer);
        QFETCH(QStringList, kept);
        storeNode(QStringLiteral("Active"), Tool::Milling);
        storeNode(QStringLiteral("Other"), Tool::Laser);
        nodes()->loadNodes();
        // The nodes load in the order they were stored.
        nodes()->setActiveNode(nodes()->nodes().value(0), false);
        QWidget *page = openPage();
        clickRow(page, chosen);
        // The second press is there for the refusal. Rows that expect only the question leave it
        // unused, and the comparison of the texts shows which boxes really opened.
        support::ModalAnswers answers({ support::press(QMessageBox::StandardButton(answer)),
            support::press(QMessageBox::Ok) });
        click(page, "btn_deleteNode");
        QTEST(answers.texts, "boxes");
        // The deletion has to agree in the database and in the table; one alone could be right
        // while the other is stale.
        QCOMPARE(storedNames(), kept);
        QCOMPARE(shownNames(page), kept);
        // Checked before the name is read, so that a lost active node fails the test and does not
        // crash it.
        QVERIFY(nodes()->activeNode());
        QCOMPARE(nodes()->activeNode()->name(), QStringLiteral("Active"));
    }

    void deleteAllKeepsTheActiveNode_data()
    {
        QTest::addColumn<int>("answer");
        QTest::addColumn<QStringList>("kept");
        QTest::newRow("Yes") << int(QMessageBox::Yes) << QStringList { "Second" };
        QTest::newRow("No") << int(QMessageBox::No) << QStringList { "First", "Second", "Third" };
    }
    void deleteAllKeepsTheActiveNode()
    {
        QFETCH(int, answer);
        QFETCH(QStringList, kept);
        storeNode(QStringLiteral("First"), Tool::Milling);
        storeNode(QStringLiteral("Second"), Tool::Laser);
        storeNode(QStringLiteral("Third"), Tool::Milling);
        nodes()->loadNodes();
        // The middle node is made active, so that keeping simply the first or the last one would
        // not pass.
        nodes()->setActiveNode(nodes()->nodes().value(1), false);
        QWidget *page = openPage();
        // One answer is enough: unlike deleting the active node by itself, clearing the list
        // passes over it without a refusal.
        support::ModalAnswers answers({ support::press(QMessageBox::StandardButton(answer)) });
        click(page, "btn_deleteAllNode");
        QCOMPARE(answers.texts,
            QStringList { "Do you really want to clear the list of execution nodes?" });
        QCOMPARE(storedNames(), kept);
        QCOMPARE(shownNames(page), kept);
        QCOMPARE(nodes()->activeNode()->name(), QStringLiteral("Second"));
        // The form stays closed after either answer.
        QVERIFY(!shown(page, "w_nodeSettings"));
    }

    // A click on another row drops what was typed for the node shown, without
    // a question; nothing of it reaches the node or its row.
    void rowClickDropsTheEdit()
    {
        storeNode(QStringLiteral("First"), Tool::Milling, QStringLiteral("1,2,3,0,0,0"));
        storeNode(QStringLiteral("Second"), Tool::Laser);
        nodes()->loadNodes();
        auto *page = openPage();
        clickRow(page, QStringLiteral("First"));
        type(page, "line_name", QStringLiteral("Renamed"));
        type(page, "dsb_offsetX", QStringLiteral("7"));
        // Proves that the typing counted as an edit; otherwise the checks for its loss would pass
        // without anything to lose.
        QVERIFY(page->isChanged());
        clickRow(page, QStringLiteral("Second"));
        QVERIFY(!page->isChanged());
        QCOMPARE(field<QLineEdit>(page, "line_name")->text(), QStringLiteral("Second"));
        // Going back makes the page fill the form from the node again: 1 and not the typed 7 shows
        // that the edit was dropped and not merely out of sight.
        clickRow(page, QStringLiteral("First"));
        QCOMPARE(field<QLineEdit>(page, "line_name")->text(), QStringLiteral("First"));
        QCOMPARE(field<QDoubleSpinBox>(page, "dsb_offsetX")->value(), 1.0);
        QVERIFY(!page->isChanged());
        // The node in memory and the stored names are checked too, since a form that looks right
        // could still have written the edit on leaving the row.
        QCOMPARE(nodes()->nodes().value(0)->zeroOffset().x(), 1.0);
        QCOMPARE(storedNames(), (QStringList { "First", "Second" }));
    }
};

// The tests need the program's own Application with its managers and main window, so they run
// through runInApplication() and not through QTEST_MAIN.
int main(int argc, char *argv[]) { return runInApplication<tst_ExecutiveNodeList>(argc, argv); }

#include "tst_executivenodelist.moc"
