/*
 * Checks three Qt item models that hold tools: a tool database, a set of holders and a tool table.
 * The test functions build their own model, fill it, then edit it through the model interface and
 * compare stored values, return codes and signal counts, so no model state passes between them.
 * Signal spies are attached at the point from which signals should count, which makes the order of
 * setup and spying part of each check. Only the linking test opens a database; the others work on
 * entries made in memory.
 */
#include "../settings/testdatabase.h"
#include "support/modalanswers.h"
#include "tools/tooldatabasemodel.h"
#include "tools/toolholdermodel.h"
#include "tools/tooltablemodel.h"
#include "util/vector.h"

#include <QAbstractItemModelTester>
#include <QSignalSpy>
#include <QtTest>

namespace {

// Radius and measured length stay 0 and the comment is empty, so a test states just the values it
// depends on.
ToolDbEntry tool(int id, int number, double length = 0)
{
    return ToolDbEntry(id, number, length, 0, 0, QString());
}

ToolHolderEntry holder(int id, int number)
{
    ToolHolderEntry entry;
    entry.setId(id);
    entry.setHolderNo(number);
    return entry;
}

// Numbers come back in row order, so one comparison covers both the order of the holders and their
// numbering.
QList<int> holderNumbers(const ToolHolderModel &model)
{
    QList<int> numbers;
    for (const ToolHolderEntry &entry : model.entries())
        numbers << entry.holderNo();
    return numbers;
}

// Reads column 3 through index() and data() rather than from the stored tools, so a move is judged
// by what a view would show.
QStringList descriptions(const ToolTableModel &model)
{
    QStringList texts;
    for (int row = 0; row < model.rowCount(); ++row)
        texts << model.index(row, 3).data().toString();
    return texts;
}

} // namespace

// Qt Test runs the private slots as test functions. The slot ending in _data is the exception: it
// supplies the rows for the function that shares the rest of its name.
class TestToolModels : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void takenNumberIsRefusedWithABox();
    void sharedLoadedNumberBelongsToTheLaterRow();
    void databaseEditsMarkDirtyOnce();

    void emptyHolderShowsNoTool();
    void linkingCopiesTheLowestIdTool();
    void movedHoldersAreRenumbered();
    void holderSignalsFollowEdits();

    void tableMovesRows_data();
    void tableMovesRows();
    void tableStoresConvertedValues();
    void tableRowsAndEntries();
};

// A number held by another row is refused with one message box and leaves value, signals and dirty
// flag untouched. Number 0 is exempt: the third tool already has it, and the second may take it
// too.
void TestToolModels::takenNumberIsRefusedWithABox()
{
    ToolDatabaseModel model;
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    model.setEntries({ tool(1, 4), tool(2, 6), tool(3, 0) });
    QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);

    {
        // Declared before the answers object because the handler writes to it by reference, and it
        // must outlive that handler.
        QString title;
        support::ModalAnswers answers({ [&title](QWidget *box) {
            title = box->windowTitle();
            support::press(QMessageBox::Ok)(box);
        } });
        QVERIFY(!model.setData(model.index(1, 0), 4));
        QCOMPARE(answers.texts, QStringList { "Tool 4 already exists, specify unique number!" });
        QCOMPARE(title, QStringLiteral("Tool duplicated"));
    }
    QCOMPARE(model.entryAt(1).toolNo(), 6);
    QCOMPARE(changed.count(), 0);
    QVERIFY(!model.isDirty());

    // The same number and 0 pass silently or freely.
    QVERIFY(model.setData(model.index(1, 0), 6));
    QCOMPARE(changed.count(), 0);
    QVERIFY(model.setData(model.index(1, 0), 0));
    QCOMPARE(model.entryAt(1).toolNo(), 0);

    // Tool 1 was the sole owner of number 4, so removing it frees the number. The former row 1 is
    // now row 0 and can take it.
    model.removeEntry(0);
    QVERIFY(model.setData(model.index(0, 0), 4));
    QCOMPARE(model.entryAt(0).toolNo(), 4);
    // Two signals for three accepted edits: writing 6 over 6 succeeds without one, while 0 and
    // then 4 each emit.
    QCOMPARE(changed.count(), 2);
    QCOMPARE(changed.last().at(2).value<QVector<int>>(),
        (QVector<int> { Qt::DisplayRole, Qt::EditRole }));
}

// Loading does not reject duplicates, so two rows can share number 5. The model must then keep
// refusing 5 to others for as long as one of them still holds it.
void TestToolModels::sharedLoadedNumberBelongsToTheLaterRow()
{
    ToolDatabaseModel model;
    model.setEntries({ tool(1, 5), tool(2, 5), tool(3, 7) });
    QVERIFY(model.setData(model.index(0, 0), 5)); // its own number again
    {
        support::ModalAnswers answers({ support::press(QMessageBox::Ok) });
        QVERIFY(!model.setData(model.index(2, 0), 5));
        QCOMPARE(answers.texts.size(), 1);
    }
    // The earlier row leaving the number does not free it from the later.
    QVERIFY(model.setData(model.index(0, 0), 8));
    {
        support::ModalAnswers answers({ support::press(QMessageBox::Ok) });
        QVERIFY(!model.setData(model.index(2, 0), 5));
        QCOMPARE(answers.texts.size(), 1);
    }
    // Appended entries must register their number as loaded ones do, so 9 is taken at once.
    model.appendEntry(tool(0, 9));
    {
        support::ModalAnswers answers({ support::press(QMessageBox::Ok) });
        QVERIFY(!model.setData(model.index(2, 0), 9));
        QCOMPARE(answers.texts.size(), 1);
    }
}

// The dirty signal reports changes of state, not edits: three successful edits in a row give one
// signal.
void TestToolModels::databaseEditsMarkDirtyOnce()
{
    ToolDatabaseModel model;
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    QSignalSpy dirty(&model, &ToolDatabaseModel::dirtyChanged);
    model.setEntries({ tool(1, 1, 1.5) });
    QCOMPARE(dirty.count(), 0);
    // Display text has three decimals, while the edit role keeps the plain number so that an
    // editor starts from the full value.
    QCOMPARE(model.index(0, 1).data(), QVariant(QStringLiteral("1.500")));
    QCOMPARE(model.index(0, 1).data(Qt::EditRole), QVariant(1.5));
    QCOMPARE(model.headerData(3, Qt::Horizontal), QVariant(QStringLiteral("Measured length, mm")));
    QVERIFY(!model.headerData(5, Qt::Horizontal).isValid());

    QVERIFY(model.setData(model.index(0, 2), 3.25));
    QVERIFY(model.setData(model.index(0, 3), -2));
    QVERIFY(model.setData(model.index(0, 4), QStringLiteral("flat")));
    QCOMPARE(dirty.count(), 1);
    QVERIFY(model.isDirty());
    QCOMPARE(model.entryAt(0).radius(), 3.25);
    QCOMPARE(model.index(0, 3).data(), QVariant(QStringLiteral("-2.000")));
    QCOMPARE(model.entryAt(0).comment(), QStringLiteral("flat"));
    QVERIFY(!model.setData(model.index(0, 2), 1, Qt::DisplayRole));

    // Reloading ends the dirty state and so emits a second time; clearing the reloaded model emits
    // a third.
    model.setEntries(model.entries());
    QCOMPARE(dirty.count(), 2);
    model.clear();
    QCOMPARE(model.rowCount(), 0);
    QCOMPARE(dirty.count(), 3);
    // With no rows left, an out-of-range lookup gives id 0, and such a row counts as new.
    QCOMPARE(model.idAt(0), 0);
    QVERIFY(model.isNew(0));
}

void TestToolModels::emptyHolderShowsNoTool()
{
    ToolHolderModel model;
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    ToolHolderEntry entry = holder(1, 1);
    entry.setMeasuredLength(2);
    model.setEntries({ entry });
    // The summary is length, radius and comment on separate lines; the trailing line break is the
    // empty comment. The holder's own measured length of 2 appears only in column 3.
    QCOMPARE(model.index(0, 0).data().toString(), QStringLiteral("Length: 0.000\nRadius: 0.000\n"));
    QCOMPARE(model.index(0, 1).data(), QVariant(QStringLiteral("-")));
    QCOMPARE(model.index(0, 3).data(), QVariant(QStringLiteral("2.000")));
    QCOMPARE(model.index(0, 3).data(Qt::EditRole), QVariant(2.0));
    QVERIFY(!(model.flags(model.index(0, 0)) & Qt::ItemIsEditable));
    QVERIFY(model.flags(model.index(0, 1)) & Qt::ItemIsEditable);

    // Two numbers alone are refused; a third part is needed for the comment. In the next edit,
    // outer and doubled spaces are ignored and the text splits into 12, 3 and "long".
    QVERIFY(!model.setData(model.index(0, 0), QStringLiteral("12 3")));
    QVERIFY(model.setData(model.index(0, 0), QStringLiteral(" 12  3 long ")));
    QCOMPARE(
        model.index(0, 0).data().toString(), QStringLiteral("Length: 12.000\nRadius: 3.000\nlong"));

    QVERIFY(model.setData(model.index(0, 2), QVariant::fromValue(Vector4D(0.1, 2, 3, 4))));
    // The position passes through single precision, so 0.1 returns as the double nearest to 0.1f.
    // Comparing with plain 0.1 would fail.
    QCOMPARE(model.entryAt(0).positionX(), double(0.1f));
    QCOMPARE(model.entryAt(0).positionRotary(), 4.0);
    // Text that cannot become a vector is still accepted, and resets the position to zero.
    QVERIFY(model.setData(model.index(0, 2), QStringLiteral("no position")));
    QCOMPARE(model.index(0, 2).data().value<Vector4D>(), Vector4D());
}

void TestToolModels::linkingCopiesTheLowestIdTool()
{
    TestDatabase db;
    QVERIFY(db.open());
    // Both rows carry number 5, and the higher id is inserted first. Picking id 2 therefore proves
    // selection by lowest id, not by insertion order.
    QVERIFY(db.exec({ "INSERT INTO tool_database (id, tool_db_no, length, radius, "
                      "measured_length, comment) VALUES (4, 5, 40, 3, 41.5, 'first'), "
                      "(2, 5, 50, 1, 51, 'lowest')" }));
    ToolHolderModel model;
    ToolHolderEntry entry = holder(1, 1);
    entry.setDbMeasuredLength(7);
    model.setEntries({ entry });

    // No tool has number 6, so the link fails and leaves the holder both unlinked and clean.
    QVERIFY(!model.setData(model.index(0, 1), 6));
    QCOMPARE(model.entryAt(0).toolDbId(), 0);
    QVERIFY(!model.isDirty());

    QVERIFY(model.setData(model.index(0, 1), 5));
    const ToolHolderEntry linked = model.entryAt(0);
    QCOMPARE(linked.toolDbId(), 2);
    QCOMPARE(linked.toolDbNo(), 5);
    QCOMPARE(linked.length(), 50.0);
    QCOMPARE(linked.radius(), 1.0);
    QCOMPARE(linked.comment(), QStringLiteral("lowest"));
    QCOMPARE(linked.measuredLength(), 51.0);
    // Linking replaces the holder's measured length with the tool's 51 but leaves the separately
    // kept database value at 7.
    QCOMPARE(linked.dbMeasuredLength(), 7.0);
    QCOMPARE(model.index(0, 1).data(), QVariant(5));

    // Number 0 unlinks: length and comment are reset, yet the measured length of 51 stays with the
    // holder.
    QVERIFY(model.setData(model.index(0, 1), 0));
    QCOMPARE(model.entryAt(0).toolDbId(), 0);
    QCOMPARE(model.entryAt(0).length(), 0.0);
    QCOMPARE(model.entryAt(0).comment(), QString());
    QCOMPARE(model.entryAt(0).measuredLength(), 51.0);
}

void TestToolModels::movedHoldersAreRenumbered()
{
    ToolHolderModel model;
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    model.setEntries({ holder(10, 1), holder(11, 2), holder(12, 3), holder(13, 4) });
    QSignalSpy changed(&model, &ToolHolderModel::modelChanged);

    // Ids become 10, 12, 11, 13 while the numbers still read 1 to 4, so numbers belong to
    // positions and not to the moved holders.
    QVERIFY(model.moveRows(QModelIndex(), 2, 1, QModelIndex(), 1));
    QCOMPARE(holderNumbers(model), (QList<int> { 1, 2, 3, 4 }));
    QCOMPARE(model.idAt(1), 12);
    QCOMPARE(model.idAt(2), 11);
    QVERIFY(model.isDirty());
    QCOMPARE(changed.count(), 1);

    // The destination is the row where the holder ends up. Under Qt's usual insert-before meaning,
    // moving row 0 to 1 would change nothing; here ids 12 and 10 swap.
    QVERIFY(model.moveRows(QModelIndex(), 0, 1, QModelIndex(), 1));
    QCOMPARE(model.idAt(0), 12);
    QCOMPARE(model.idAt(1), 10);

    // With four rows, destination 4 and source 4 are both out of range, and a move onto itself is
    // no move. None of them may signal, so the count stays at 2.
    QVERIFY(!model.moveRows(QModelIndex(), 3, 1, QModelIndex(), 4));
    QVERIFY(!model.moveRows(QModelIndex(), 4, 1, QModelIndex(), 3));
    QVERIFY(!model.moveRows(QModelIndex(), 2, 1, QModelIndex(), 2));
    QCOMPARE(changed.count(), 2);
}

void TestToolModels::holderSignalsFollowEdits()
{
    ToolHolderModel model;
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    QSignalSpy changed(&model, &ToolHolderModel::modelChanged);
    QSignalSpy data(&model, &QAbstractItemModel::dataChanged);
    model.setEntries({ holder(0, 1), holder(5, 2) });
    QCOMPARE(changed.count(), 0);

    // Row 1 already has id 5, so setting it again must leave the model clean and silent.
    model.setRowId(1, 5);
    QCOMPARE(changed.count(), 0);
    QCOMPARE(data.count(), 0);
    QVERIFY(!model.isDirty());
    model.setRowId(0, 9);
    QCOMPARE(model.idAt(0), 9);
    QCOMPARE(data.count(), 1);
    QCOMPARE(data.first().at(0).toModelIndex(), model.index(0, 1));
    QCOMPARE(changed.count(), 1);
    QVERIFY(model.isDirty());

    QVERIFY(model.setData(model.index(1, 3), 4.5));
    QCOMPARE(changed.count(), 2);
    model.appendEntry(holder(0, 3));
    model.removeEntry(0);
    // Unlike a move, removal does not renumber: the remaining holders keep 2 and 3.
    QCOMPARE(holderNumbers(model), (QList<int> { 2, 3 }));
    // Row 5 does not exist, so this call adds no signal. The count of 4 comes from the id change,
    // the edit, the append and the removal.
    model.removeEntry(5);
    QCOMPARE(changed.count(), 4);
    model.clear();
    QCOMPARE(changed.count(), 5);
    QCOMPARE(model.entryAt(0).holderNo(), 0);
}

void TestToolModels::tableMovesRows_data()
{
    // The destination is the final row of the moved tool: 0 to 2 turns A, B, C into B, C, A.
    // Destination 3 is therefore out of range for three rows, not a way to append.
    QTest::addColumn<int>("source");
    QTest::addColumn<int>("destination");
    QTest::addColumn<QStringList>("order");
    QTest::newRow("first to last") << 0 << 2 << QStringList { "B", "C", "A" };
    QTest::newRow("last to first") << 2 << 0 << QStringList { "C", "A", "B" };
    QTest::newRow("past the end") << 1 << 3 << QStringList { "A", "B", "C" };
    QTest::newRow("onto itself") << 1 << 1 << QStringList { "A", "B", "C" };
    QTest::newRow("down by one") << 0 << 1 << QStringList { "B", "A", "C" };
}

void TestToolModels::tableMovesRows()
{
    QFETCH(int, source);
    QFETCH(int, destination);
    QFETCH(QStringList, order);
    ToolTableModel model;
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    QVERIFY(model.insertRows(0, 3));
    for (int row = 0; row < 3; ++row)
        QVERIFY(model.setData(model.index(row, 3), QString(QChar('A' + row))));
    // Attached after the rows are inserted and labelled, so that only the move is counted.
    QSignalSpy changed(&model, &ToolTableModel::modelChanged);
    QSignalSpy moved(&model, &QAbstractItemModel::rowsMoved);

    const bool done = model.moveRows(QModelIndex(), source, 1, QModelIndex(), destination);
    QCOMPARE(descriptions(model), order);
    // Success is derived from the expected order: an unchanged A, B, C means the move must return
    // false and emit nothing, otherwise each signal comes exactly once.
    const bool expected = order != QStringList { "A", "B", "C" };
    QCOMPARE(done, expected);
    QCOMPARE(changed.count(), int(expected));
    QCOMPARE(moved.count(), int(expected));
}

void TestToolModels::tableStoresConvertedValues()
{
    ToolTableModel model;
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    QVERIFY(model.insertRows(0, 2));
    QSignalSpy changed(&model, &ToolTableModel::modelChanged);
    QSignalSpy data(&model, &QAbstractItemModel::dataChanged);

    QVERIFY(model.setData(model.index(0, 0), QStringLiteral("12.5")));
    QCOMPARE(model.index(0, 0).data(), QVariant(12.5));
    QCOMPARE(data.count(), 1);
    QCOMPARE(data.first().at(2).value<QVector<int>>(), QVector<int> { Qt::EditRole });
    QCOMPARE(changed.count(), 1);
    // The text converts to the 12.5 already stored. This model reports an unchanged value as
    // false, where the database model returns true.
    QVERIFY(!model.setData(model.index(0, 0), QStringLiteral("12.5")));
    QVERIFY(!model.setData(model.index(0, 1), 3.0, Qt::DisplayRole));
    QCOMPARE(changed.count(), 1);

    QVERIFY(model.setData(model.index(1, 2), QVariant::fromValue(Vector4D(1, 2, 3, 4))));
    QCOMPARE(model.tool(1).position, Vector4D(1, 2, 3, 4));
    QVERIFY(model.setData(model.index(1, 2), QStringLiteral("somewhere")));
    QCOMPARE(model.tool(1).position, Vector4D());

    QVERIFY(!model.index(2, 0).data().isValid());
    QVERIFY(!model.index(0, 0).data(Qt::DecorationRole).isValid());
    QCOMPARE(model.headerData(0, Qt::Vertical), QVariant(QStringLiteral("1")));
    QCOMPARE(model.headerData(2, Qt::Horizontal), QVariant(QStringLiteral("Tool change position")));
}

void TestToolModels::tableRowsAndEntries()
{
    ToolTableModel model;
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    QVERIFY(model.insertRows(0, 2));
    QSignalSpy changed(&model, &ToolTableModel::modelChanged);
    // Removing two rows from row 1 would run past the end of a two-row table. The whole request is
    // refused instead of removing just the one that exists.
    QVERIFY(!model.removeRows(1, 2));
    QVERIFY(!model.insertRows(3, 1));
    QCOMPARE(model.rowCount(), 2);

    // Row 5 is missing and row 1 already has number 0, so neither call may signal.
    model.setToolNumber(5, 3);
    model.setToolNumber(1, 0);
    QCOMPARE(changed.count(), 0);
    model.setToolNumber(1, 3);
    QCOMPARE(model.toolNumber(1), 3);
    QCOMPARE(model.toolNumber(7), 0);
    QCOMPARE(changed.count(), 1);

    QVERIFY(model.toolEntry(-1).isNull());
    // tool() gives direct access to the stored row, so the entry built afterwards must carry these
    // values. Its number is 0 because only row 1 was numbered.
    model.tool(0).length = 40;
    model.tool(0).radius = 3;
    const auto entry = model.toolEntry(0);
    QVERIFY(entry);
    QCOMPARE(entry->length, 40.0);
    QCOMPARE(entry->radius, 3.0);
    QCOMPARE(entry->number, 0);

    QVERIFY(model.removeRows(0, 2));
    QCOMPARE(model.rowCount(), 0);
}

// Supplies main() with an application object, which the message boxes need. The moc output is
// included below because the class with Q_OBJECT is defined in a source file, not a header.
QTEST_MAIN(TestToolModels)
#include "tst_toolmodels.moc"
