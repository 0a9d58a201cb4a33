/*
 * Checks the widget that lists macros in a grid, one combo box and one remove button per row. Each
 * case fills a local macro manager, hands ids to the list as joined text or as a string list, and
 * reads them back in the order of the rows. The list is never passed the manager, yet finds the
 * macros there, so each case creates the manager first. Rows are reached through the object names
 * and properties of the grid, not through the widget's own interface.
 */
#include "controller/cncinfo.h"
#include "controller/controller.h"
#include "machine/aapplication.h"
#include "machine/applicationcontroller.h"
#include "scripting/macrolistwidget.h"
#include "scripting/macromanager.h"
#include "settings/records/macroaction.h"
#include "support/tempapplicationdirectory.h"

#include <QComboBox>
#include <QGridLayout>
#include <QTest>
#include <QToolButton>

namespace {

// A user macro, of every controller (0) or of one.
MacroAction *userMacro(MacroManager &manager, const QString &name, int index, int controllerId = 0)
{
    // The flag after the script's own is true only for controller id 0, so a macro is either
    // common or bound to one controller.
    auto *macro = new MacroAction(QUuid::createUuid(), 0, index, name, QString(),
        QStringLiteral("G0 X1"), false, controllerId == 0, true, controllerId, QKeySequence());
    manager.addUserMacro(macro);
    return macro;
}

QString idOf(const MacroAction *macro) { return macro->id().toString(); }

QList<QComboBox *> rowsOf(const MacroListWidget &list)
{
    // Follows the order of the layout's items; the cast drops the buttons that share the grid.
    QList<QComboBox *> rows;
    auto *grid = list.findChild<QGridLayout *>(QStringLiteral("macroGrid"));
    for (int i = 0; i < grid->count(); ++i) {
        if (auto *combo = qobject_cast<QComboBox *>(grid->itemAt(i)->widget()))
            rows << combo;
    }
    return rows;
}

// The remove button in the grid row of the combo box.
QToolButton *removeButtonOf(const MacroListWidget &list, QComboBox *combo)
{
    auto *grid = list.findChild<QGridLayout *>(QStringLiteral("macroGrid"));
    int row = 0;
    int column = 0;
    int span = 0;
    // Both spans go into one variable because neither is used; only the row matters for finding
    // the button in column 1.
    grid->getItemPosition(grid->indexOf(combo), &row, &column, &span, &span);
    return qobject_cast<QToolButton *>(grid->itemAtPosition(row, 1)->widget());
}

} // namespace

class TestMacroListWidget : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void idsNoLongerStoredGetNoRow()
    {
        MacroManager manager;
        MacroAction *first = userMacro(manager, QStringLiteral("first"), 1);
        MacroAction *second = userMacro(manager, QStringLiteral("second"), 2);
        MacroListWidget list;
        const QString gone = QUuid::createUuid().toString();
        // Four parts go in: a held id, an unknown one, an empty one and a held one. Two rows come
        // out, in the given order and not by index.
        list.setMacroIds(idOf(second) + ',' + gone + ",," + idOf(first));
        QCOMPARE(rowsOf(list).size(), 2);
        QCOMPARE(list.macroIds(), idOf(second) + ',' + idOf(first));
        QCOMPARE(list.macroIdList(), (QStringList { idOf(second), idOf(first) }));
        // Rows already there stay.
        list.setMacroIdList({ idOf(first) });
        QCOMPARE(list.macroIdList(), (QStringList { idOf(second), idOf(first), idOf(first) }));
    }

    void removedRowsLeaveTheOrder()
    {
        MacroManager manager;
        MacroAction *first = userMacro(manager, QStringLiteral("first"), 1);
        MacroAction *second = userMacro(manager, QStringLiteral("second"), 2);
        MacroAction *third = userMacro(manager, QStringLiteral("third"), 3);
        MacroListWidget list;
        list.setMacroIdList({ idOf(third), idOf(second), idOf(first) });
        // Takes out the middle row, which leaves third and first. The added row then comes up with
        // first, the macro with the lowest index, so that id is listed twice.
        removeButtonOf(list, rowsOf(list).at(1))->click();
        QTest::mouseClick(
            list.findChild<QToolButton *>(QStringLiteral("addMacro")), Qt::LeftButton);
        QCOMPARE(list.macroIdList(), (QStringList { idOf(third), idOf(first), idOf(first) }));
        // The new row stands below the last one.
        auto *grid = list.findChild<QGridLayout *>(QStringLiteral("macroGrid"));
        // The count includes the emptied grid row: rows 0 to 2 were filled, row 1 was removed, and
        // the new one goes to row 3.
        QCOMPARE(grid->property("rows_count").toInt(), 4);
        QCOMPARE(grid->itemAtPosition(3, 0)->widget(), rowsOf(list).last());

        list.clear();
        QCOMPARE(grid->property("rows_count").toInt(), 0);
        QVERIFY(list.macroIdList().isEmpty());
    }

    void nothingSelectableAddsNothing()
    {
        MacroManager manager;
        MacroListWidget list;
        list.findChild<QToolButton *>(QStringLiteral("addMacro"))->click();
        QVERIFY(rowsOf(list).isEmpty());
        QCOMPARE(list.macroIds(), QString());
    }

    void anotherControllersMacroKeepsItsId()
    {
        // Declared before the application, so the folder outlives it.
        support::TemporaryApplicationDirectory folder;
        AApplication application(QCoreApplication::instance());
        QTRY_VERIFY(applicationController());
        applicationController()->info.object()->setControllerId(5);
        QCOMPARE(connectedControllerId(), 5);

        MacroManager manager;
        userMacro(manager, QStringLiteral("common"), 1);
        MacroAction *foreign = userMacro(manager, QStringLiteral("foreign"), 2, 7);
        // With controller 5 connected, a macro of controller 7 is not offered for selection, but a
        // row set by id must still show and return it.
        QVERIFY(!manager.selectableMacros().contains(foreign));
        MacroListWidget list;
        list.setMacroIds(idOf(foreign));
        QCOMPARE(rowsOf(list).size(), 1);
        QCOMPARE(rowsOf(list).first()->currentText(), QStringLiteral("foreign"));
        QCOMPARE(list.macroIds(), idOf(foreign));
    }
};

QTEST_MAIN(TestMacroListWidget)
#include "tst_macrolistwidget.moc"
