/*
 * Tests GCodeTableModel, which shows the lines of a program with their states and responses and
 * adds one empty row for typing a new line. Every test starts from a program of three lines, so
 * the model has four rows. Edits go through the model into the program, and changes made to the
 * program come back as model signals. State and response marks are stored in TableProgramData at
 * once, but their dataChanged signals wait for the event loop, so the tests deliver posted events
 * before counting them.
 */
#include "gcode/gcodetablemodel.h"
#include "gcode/programdata.h"
#include "gcode/programline.h"
#include "gcode/tableprogramdata.h"

#include <QAbstractItemModelTester>
#include <QIdentityProxyModel>
#include <QSignalSpy>
#include <QtTest>

#include <memory>

namespace {

// Reads one column from top to bottom as it is displayed, the row for a new line included, so
// three program lines give four texts.
QStringList column(const GCodeTableModel &model, int column)
{
    QStringList texts;
    for (int row = 0; row < model.rowCount(); ++row)
        texts << model.data(model.index(row, column)).toString();
    return texts;
}

// The tester follows rows by the text of their first column. The "#" column
// shows positions, which move on every insert and removal by design, so the
// tester sees the command there instead; every signal passes through as is.
class CommandFirst : public QIdentityProxyModel
{
public:
    // Only the displayed text of column 0 is replaced; other roles and columns keep their own
    // data.
    QVariant data(const QModelIndex &index, int role) const override
    {
        if (index.column() == 0 && role == Qt::DisplayRole)
            return QIdentityProxyModel::data(index.siblingAtColumn(1), role);
        return QIdentityProxyModel::data(index, role);
    }
};

} // namespace

class TestGCodeTableModel : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();
    void modelStaysConsistentThroughEveryChange();
    void withoutTableThereIsNothing();
    void showsLinesAndOneRowForANewLine();
    void typingIntoTheNewLineRowAppends_data();
    void typingIntoTheNewLineRowAppends();
    void editsOfExistingLines();
    void statesAndResponses();
    void resetStatesRefreshesEverything();
    void headerAndAlignment();
    void followsTheShownTable();
    void lineChangeRefreshesOnlyTheCommandCell();

private:
    std::unique_ptr<ProgramData> m_program;
    // A child of m_program, so it must not be used once the program is gone.
    TableProgramData *m_table = nullptr;
    std::unique_ptr<GCodeTableModel> m_model;
};

void TestGCodeTableModel::init()
{
    m_program = std::make_unique<ProgramData>();
    // The table is created before the text is loaded, so it is already there to follow the load.
    m_table = m_program->findOrCreateChild<TableProgramData>();
    QCOMPARE(m_program->loadText(QStringLiteral("G0 X1\nG1 Y2\nG1 Y3")), std::nullopt);
    m_model = std::make_unique<GCodeTableModel>();
    m_model->setTableData(m_table);
}

void TestGCodeTableModel::cleanup()
{
    // The model goes first, while the table it shows still exists.
    m_model.reset();
    m_program.reset();
}

void TestGCodeTableModel::modelStaysConsistentThroughEveryChange()
{
    CommandFirst proxy;
    proxy.setSourceModel(m_model.get());
    // The tester listens to the signals of the proxy and checks them against its rows. A mismatch
    // fails the running test, so the steps below need few checks of their own.
    QAbstractItemModelTester tester(&proxy, QAbstractItemModelTester::FailureReportingMode::QtTest);

    // Three lines and the extra row make 4; two more lines give 6, and removing one gives 5.
    QVERIFY(m_model->insertRows(1, 2));
    QCOMPARE(m_model->rowCount(), 6);
    QVERIFY(m_model->removeRows(0, 1));
    QCOMPARE(m_model->rowCount(), 5);
    // Row 4 is the row for a new line. Typing there adds a fifth line and a fresh empty row below
    // it, hence 6.
    QVERIFY(m_model->setData(m_model->index(4, 1), QStringLiteral("M30")));
    QCOMPARE(m_model->rowCount(), 6);

    ProgramData other;
    other.loadText(QStringLiteral("a\nb"));
    // The two lines swapped in replace the five, which leaves 2 + 1 rows.
    m_program->swapData(&other);
    QCOMPARE(m_model->rowCount(), 3);

    m_program->clear();
    QCOMPARE(m_model->rowCount(), 1);

    m_program->unload();
    m_program->loadText(QStringLiteral("x\ny"));
    QCOMPARE(m_model->rowCount(), 3);
    // Called while the tester is still attached, so the refresh it announces is checked too.
    m_model->resetStates(1, true);
    m_model->setTableData(nullptr);
    QCOMPARE(m_model->rowCount(), 0);
}

void TestGCodeTableModel::withoutTableThereIsNothing()
{
    GCodeTableModel model;
    // Without a table even the row for a new line is missing, while the columns remain.
    QCOMPARE(model.rowCount(), 0);
    QCOMPARE(model.columnCount(), 4);
    QVERIFY(!model.data(model.index(0, 0)).isValid());
    QVERIFY(!model.setData(model.index(0, 1), QStringLiteral("G0")));
    QVERIFY(!model.insertRows(0, 1));
    QVERIFY(!model.removeRows(0, 1));
    // Has no result to check: the call just has to return when there is no table.
    model.resetStates(0, true);
}

void TestGCodeTableModel::showsLinesAndOneRowForANewLine()
{
    QCOMPARE(m_model->rowCount(), 4);
    QCOMPARE(column(*m_model, 0), (QStringList { "1", "2", "3", "" }));
    QCOMPARE(column(*m_model, 1), (QStringList { "G0 X1", "G1 Y2", "G1 Y3", "" }));
    QCOMPARE(column(*m_model, 2), (QStringList { "In queue", "In queue", "In queue", "" }));
    QCOMPARE(column(*m_model, 3), (QStringList { "", "", "", "" }));
    QCOMPARE(m_model->commandText(1), QStringLiteral("G1 Y2"));
    QVERIFY(!m_model->data(m_model->index(0, 1), Qt::ForegroundRole).isValid());

    // A cleared program keeps the row for a new line. Its vertical header counts it as 1, although
    // its own "#" cell stays empty.
    m_program->clear();
    QCOMPARE(m_model->rowCount(), 1);
    QCOMPARE(column(*m_model, 1), QStringList { "" });
    QCOMPARE(m_model->headerData(0, Qt::Vertical).toString(), QStringLiteral("1"));
}

void TestGCodeTableModel::typingIntoTheNewLineRowAppends_data()
{
    QTest::addColumn<int>("column");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<bool>("taken");
    QTest::addColumn<QStringList>("commands");
    // What column 1 shows when the input is refused: the three lines and the empty row.
    const QStringList before { "G0 X1", "G1 Y2", "G1 Y3", "" };
    // Blanks around a new line are trimmed, unlike in an edit of an existing line, and a new empty
    // row follows the added one.
    QTest::newRow("command") << 1 << "  M30 " << true
                             << QStringList { "G0 X1", "G1 Y2", "G1 Y3", "M30", "" };
    QTest::newRow("blanks only") << 1 << "   " << false << before;
    QTest::newRow("state column") << 2 << "M30" << false << before;
}

void TestGCodeTableModel::typingIntoTheNewLineRowAppends()
{
    QFETCH(int, column);
    QFETCH(QString, typed);
    QFETCH(bool, taken);
    QFETCH(QStringList, commands);
    // Row 3 is the row for a new line, as the program has three lines.
    QCOMPARE(m_model->setData(m_model->index(3, column), typed), taken);
    // The local variable column hides the helper of that name, so the helper is called with its
    // scope.
    QCOMPARE(::column(*m_model, 1), commands);
}

void TestGCodeTableModel::editsOfExistingLines()
{
    QVERIFY(m_model->flags(m_model->index(0, 1)).testFlag(Qt::ItemIsEditable));
    // Number, state and response are for display only; the command is the one column that can be
    // edited.
    for (int c : { 0, 2, 3 })
        QVERIFY(!m_model->flags(m_model->index(0, c)).testFlag(Qt::ItemIsEditable));
    QCOMPARE(m_model->flags(QModelIndex()), Qt::NoItemFlags);

    QVERIFY(m_model->setData(m_model->index(1, 1), QStringLiteral(" G1 Y9 ")));
    // An existing line takes the text as typed, blanks included.
    QCOMPARE(m_program->lineAt(1)->toString(), QStringLiteral(" G1 Y9 "));
    // Empty text empties the line but does not remove it: the row count stays at 4.
    QVERIFY(m_model->setData(m_model->index(1, 1), QString()));
    QCOMPARE(m_model->rowCount(), 4);
    QVERIFY(!m_model->setData(m_model->index(1, 0), QStringLiteral("7")));
    // setData changes the command under its default role, Qt::EditRole, and refuses
    // Qt::DisplayRole.
    QVERIFY(!m_model->setData(m_model->index(1, 1), QStringLiteral("G0"), Qt::DisplayRole));
}

void TestGCodeTableModel::statesAndResponses()
{
    using T = TableProgramData;
    QSignalSpy changed(m_model.get(), &QAbstractItemModel::dataChanged);
    m_model->setState(T::Running, 0);
    m_model->setState(T::Processed, 0);
    // The table takes each mark at once (an answer does not hide Running);
    // the views hear of them later.
    QCOMPARE(m_table->state(0), int(T::Running));
    QCOMPARE(changed.count(), 0);

    // A response alone moves a queued line on to Processed.
    m_model->setResponse(QStringLiteral("ok"), 1);
    QCOMPARE(m_table->state(1), int(T::Processed));
    // The response that follows must not take Completed back to Processed, and repeating the state
    // must not add a second signal for the cell.
    m_model->setState(T::Completed, 2);
    m_model->setResponse(QStringLiteral("ok"), 2);
    m_model->setState(T::Completed, 2);
    // Neither the row for a new line nor rows beyond the table take a mark.
    m_model->setState(T::Completed, 3);
    m_model->setState(T::Completed, -1);
    // The cells already show the new marks, although no signal has been sent so far.
    QCOMPARE(column(*m_model, 2), (QStringList { "Running", "Processed", "Completed", "" }));
    QCOMPARE(column(*m_model, 3), (QStringList { "", "ok", "ok", "" }));

    // Each changed cell once, single, in row order.
    QCoreApplication::sendPostedEvents();
    // Collects the row and column of each signal; the first two arguments of dataChanged are the
    // top left and bottom right cells, which are equal for a single cell.
    QList<QPair<int, int>> cells;
    for (const QList<QVariant> &signal : qAsConst(changed)) {
        const QModelIndex topLeft = signal.at(0).toModelIndex();
        QCOMPARE(signal.at(1).toModelIndex(), topLeft);
        cells << qMakePair(topLeft.row(), topLeft.column());
    }
    QCOMPARE(cells, (QList<QPair<int, int>> { { 0, 2 }, { 1, 2 }, { 1, 3 }, { 2, 2 }, { 2, 3 } }));

    changed.clear();
    // A state without a name of its own is still stored and announced, and is shown as "Unknown".
    m_model->setState(7, 0);
    QCOMPARE(m_model->data(m_model->index(0, 2)).toString(), QStringLiteral("Unknown"));
    QCoreApplication::sendPostedEvents();
    QCOMPARE(changed.count(), 1);
}

void TestGCodeTableModel::resetStatesRefreshesEverything()
{
    QSignalSpy changed(m_model.get(), &QAbstractItemModel::dataChanged);
    // A mark not yet announced goes with the reset's announcement.
    m_model->setState(TableProgramData::Running, 1);
    // Lines before row 2 become Skipped, those from row 2 on go back to the queue. The Running
    // mark on row 1 is overwritten.
    m_model->resetStates(2, false);
    QCOMPARE(column(*m_model, 2), (QStringList { "Skipped", "Skipped", "In queue", "" }));
    // The reset announces itself at once and with a single signal that covers all cells from (0,
    // 0) to (3, 3).
    QCOMPARE(changed.count(), 1);
    QCOMPARE(changed.at(0).at(0).toModelIndex(), m_model->index(0, 0));
    QCOMPARE(changed.at(0).at(1).toModelIndex(), m_model->index(3, 3));
    // The pending mark must not produce a second signal when the events are delivered.
    QCoreApplication::sendPostedEvents();
    QCOMPARE(changed.count(), 1);
}

void TestGCodeTableModel::headerAndAlignment()
{
    QCOMPARE(m_model->headerData(1, Qt::Horizontal).toString(), QStringLiteral("Command"));
    // There are four columns, so section 4 has no title and falls back to its number counted from
    // 1.
    QCOMPARE(m_model->headerData(4, Qt::Horizontal).toString(), QStringLiteral("5"));
    QCOMPARE(m_model->headerData(2, Qt::Vertical).toString(), QStringLiteral("3"));
    QVERIFY(!m_model->headerData(1, Qt::Horizontal, Qt::ToolTipRole).isValid());
    // Row 0 holds a line and row 3 is the row for a new one; both are aligned alike. 0x84 is
    // Qt::AlignVCenter (0x80) with Qt::AlignHCenter (0x04), and 0x80 is vertical centring alone.
    for (int row : { 0, 3 }) {
        QCOMPARE(m_model->data(m_model->index(row, 0), Qt::TextAlignmentRole).toInt(), 0x84);
        QCOMPARE(m_model->data(m_model->index(row, 1), Qt::TextAlignmentRole).toInt(), 0x80);
    }
}

void TestGCodeTableModel::followsTheShownTable()
{
    QSignalSpy reset(m_model.get(), &QAbstractItemModel::modelReset);
    // Setting the table already shown does nothing, so views keep their selection and scroll
    // position.
    m_model->setTableData(m_table);
    QCOMPARE(reset.count(), 0);

    m_program->unload();
    QCOMPARE(reset.count(), 1);
    QCOMPARE(m_model->rowCount(), 1);

    // The model has to notice that its table is destroyed and drop its rows with a reset. After
    // this m_table dangles, and cleanup does not touch it.
    delete m_table;
    QCOMPARE(m_model->rowCount(), 0);
    QCOMPARE(reset.count(), 2);
}

void TestGCodeTableModel::lineChangeRefreshesOnlyTheCommandCell()
{
    QSignalSpy changed(m_model.get(), &QAbstractItemModel::dataChanged);
    // Unlike a mark, a changed line is announced right away, without waiting for posted events.
    m_program->setLine(2, QStringLiteral("G1 Y4"));
    QCOMPARE(changed.count(), 1);
    QCOMPARE(changed.at(0).at(0).toModelIndex(), m_model->index(2, 1));
    QCOMPARE(changed.at(0).at(1).toModelIndex(), m_model->index(2, 1));
}

// Provides the application object whose posted events the tests deliver by hand.
QTEST_MAIN(TestGCodeTableModel)
#include "tst_gcodetablemodel.moc"
