/*
 * Drives the I/O signals page as an operator would, with mouse clicks and key presses, and checks
 * both what its tables show and which numbered settings it stores. A case fills a PageProvider
 * with identify and some config words, then builds a Page on it, which binds, shows and finds the
 * tables. Page::click opens a cell's combo box and pick chooses from it. Words set before the Page
 * is built are the loaded state, while words set later reach the page as controller changes. The
 * outcome is mostly read through storedDifference, as "$key=value" texts.
 */
#include "pageprovider.h"

#include "controller/status/iosignallist.h"
#include "ui/cncproperties/analoginputsmodel.h"
#include "ui/cncproperties/cncioproperties.h"
#include "ui/cncproperties/iosignalsmodel.h"

#include <QAbstractItemModelTester>
#include <QApplication>
#include <QListView>
#include <QPointer>
#include <QSignalSpy>
#include <QTableView>
#include <QTest>

#include <stdexcept>
#include <vector>

using controller::config::Config;

namespace {

// The layouts under test. The data tables carry them as plain int, which needs no metatype
// registration, and the test casts them back.
enum Board { NoDevice, ThreeAxes, SixAxes, WithEstop, WithIn16, PlnA1, ExtensionBoard };

// A board as its identification leaves the information: a controller with
// all four dedicated outputs and two plain ones, or the extension board.
void identify(controller::CncInfo &info, Board board)
{
    // Leaving the information untouched stands for a page opened before a controller has
    // identified itself.
    if (board == NoDevice)
        return;
    // One number serves as both model id and device type: 2 gives the PLN_A1 rows, 12 the
    // extension board rows, and 10 the rest.
    const int model = board == PlnA1 ? 2 : (board == ExtensionBoard ? 12 : 10);
    info.setModelId(model);
    info.setDeviceType(model);
    info.setAxesCount(board == SixAxes ? 6 : 3);
    info.setEstopInput(board == WithEstop);
    // I16 in this text is what adds the "Input16 (IN16)" row. The other boards are expected to
    // have no such row.
    info.setInputs(board == WithIn16 ? QStringLiteral("I1 I2 I16") : QStringLiteral("10"));
    info.setOutputLetters(QStringLiteral("SRMF"));
    // Six outputs less the four letters leave Output5 and Output6 as plain ones. The extension
    // board gets the same count but is still expected to show sixteen output rows.
    info.setOutputsCount(6);
}

// Reads one column from top to bottom as text, so a whole table can be compared with a string
// list. A model without rows gives an empty list; a null model must not be passed.
QStringList column(const QAbstractItemModel *model, int column, int role = Qt::DisplayRole)
{
    QStringList texts;
    for (int row = 0; row < model->rowCount(); ++row)
        texts << model->index(row, column).data(role).toString();
    return texts;
}

// Finds a row by the exact text of column 0, including the trailing space in names such as "IN1 ".
// The row number can't be derived from the port number: Input13 is row 8 on three axes and row 11
// on six.
int rowOf(const QAbstractItemModel *model, const QString &port)
{
    const int row = column(model, 0).indexOf(port);
    // A helper that returns a value can't use QVERIFY, so a wrong port name ends the whole test
    // program here instead of handing back -1 as a row.
    if (row < 0)
        qFatal("no row %s", qPrintable(port));
    return row;
}

// A shown page bound to one board, with its three tables at hand and a model tester on each model
// that exists after binding.
struct Page
{
    explicit Page(PageProvider &board)
    {
        // Binding comes before the models are read below, so the testers watch the models of this
        // board. Models from a later setController call get no tester.
        page.setController(&board.provider);
        page.show();
        // The clicks rely on laid-out cells with real rectangles, so nothing goes on until the
        // window is exposed.
        if (!QTest::qWaitForWindowExposed(&page))
            qFatal("page not shown");
        // These are the widgets' own names and have to be spelled as the widgets are, odd spelling
        // included.
        inputs = child<QTableView>(&page, "inputSignalsTableView");
        outputs = child<QTableView>(&page, "outputSinglasTableView");
        analog = child<QTableView>(&page, "tableView");
        for (QAbstractItemModel *model : { inputs->model(), outputs->model(), analog->model() }) {
            // A table can be without a model, as the analog one is for a board without analog
            // channels.
            if (model)
                testers.emplace_back(new QAbstractItemModelTester(
                    model, QAbstractItemModelTester::FailureReportingMode::Fatal));
        }
    }

    // The operator's click on a cell; the list of choices it opened, if any.
    static QComboBox *click(QTableView *table, const QString &port, int column)
    {
        // The row is looked up at the time of the click, since the set of rows depends on the
        // board.
        const QModelIndex cell = table->model()->index(rowOf(table->model(), port), column);
        // Item views take mouse events on their viewport, and visualRect is in viewport
        // coordinates too.
        QTest::mouseClick(table->viewport(), Qt::LeftButton, {}, table->visualRect(cell).center());
        QWidget *popup = QApplication::activePopupWidget();
        // The popup of a combo box is a container whose parent is the combo box itself. With no
        // popup open, or one of another kind, the result is null, which the cases use to show that
        // a cell is not editable.
        return popup ? qobject_cast<QComboBox *>(popup->parentWidget()) : nullptr;
    }

    CncIOProperties page;
    QTableView *inputs = nullptr;
    QTableView *outputs = nullptr;
    QTableView *analog = nullptr;
    // Declared last and so destroyed first, before the page whose models the testers watch.
    std::vector<std::unique_ptr<QAbstractItemModelTester>> testers;
};

// Counts how often a widget is shown from the moment the counter is attached. Put on a popup that
// is already open, it stays at 0 unless the popup opens again.
struct ShowCounter : QObject
{
    explicit ShowCounter(QWidget *widget) { widget->installEventFilter(this); }
    bool eventFilter(QObject *, QEvent *event) override
    {
        count += event->type() == QEvent::Show ? 1 : 0;
        // False lets the event go on to the widget; true would swallow it and change the behaviour
        // being watched.
        return false;
    }
    int count = 0;
};

// The texts the open list lets the operator reach.
QStringList offered(const QComboBox *combo)
{
    QStringList texts;
    // Hidden rows are a matter of the list view, not of the combo box, whose count still includes
    // them. The view must therefore be a QListView.
    auto *list = qobject_cast<QListView *>(combo->view());
    for (int row = 0; row < combo->count(); ++row) {
        if (!list->isRowHidden(row))
            texts << combo->itemText(row);
    }
    return texts;
}

// Walks the open list with the arrow keys to the text and picks it with
// Return, as the operator does.
void pick(QComboBox *combo, const QString &text)
{
    QAbstractItemView *list = combo->view();
    // Down first, then Up, so the text is found on either side of the current entry. With NC and
    // NO listed, NO current and NC wanted, three Down presses change nothing and the first Up
    // lands on NC.
    for (Qt::Key key : { Qt::Key_Down, Qt::Key_Up }) {
        for (int step = 0; step <= combo->count() && list->currentIndex().data() != text; ++step)
            QTest::keyClick(list, key);
    }
    // A text that is hidden or missing is never current after both passes, so the run ends here
    // rather than picking a wrong entry.
    if (list->currentIndex().data() != text)
        qFatal("cannot reach %s", qPrintable(text));
    QTest::keyClick(list, Qt::Key_Return);
}

} // namespace

// Qt Test runs these slots in the order declared. A slot ending in _data supplies the rows for the
// slot of the same name, and each case builds its own board and page.
class TestCncIOProperties : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void cleanup();
    void rowsFollowTheBoard_data();
    void rowsFollowTheBoard();
    void deviceChangeReplacesTheLists();
    void functionPicks_data();
    void functionPicks();
    void contactPicks_data();
    void contactPicks();
    void sharedContactBitShowsOnBothRows();
    void in16OffersPortOrProbe();
    void extensionBoardEditsContactsOnly();
    void storeKeepsWhatOtherPagesStored();
    void differenceReplacesOnlyItsWords();
    void analogRangesStored_data();
    void analogRangesStored();
    void analogWithoutChannels();
    void analogStoreWithoutKeyThrows();
    void analogFollowsDifferences();
    void secondBindingReplacesTheFirst();
};

// Qt Test calls this after every test function and data row, also when a failed check made the
// case return early with a list still open.
void TestCncIOProperties::cleanup()
{
    // No list left open for the next case.
    while (QWidget *popup = QApplication::activePopupWidget())
        popup->close();
}

void TestCncIOProperties::rowsFollowTheBoard_data()
{
    QTest::addColumn<int>("board");
    QTest::addColumn<QStringList>("inputs");
    QTest::addColumn<QStringList>("outputs");
    const QStringList limits { "Input1 (XLIM)", "Input2 (Y1LIM)", "Input3 (ZLIM)" };
    // Ports 12 and 14 never appear and 13 is the second Y limit, so the rows follow the signals
    // and not an unbroken port count.
    const QStringList controls { "Input7 (RST)", "Input8 (HOLD)", "Input9 (STRT)", "Input10 (DOOR)",
        "Input11 (PRB)", "Input13 (Y2LIM)" };
    const QStringList outputs { "Output1 (SPEN)", "Output2 (SPD)", "Output3 (MIST)",
        "Output4 (FLD)", "Output5 (OUT5)", "Output6 (OUT6)" };
    QStringList boardInputs;
    QStringList boardOutputs;
    // The space at the end belongs to the shown text; a lookup for "IN1" without it finds nothing.
    for (int n = 1; n <= 16; ++n) {
        boardInputs << QStringLiteral("IN%1 ").arg(n);
        boardOutputs << QStringLiteral("OUT%1 ").arg(n);
    }
    QTest::newRow("no device") << int(NoDevice) << QStringList() << QStringList();
    QTest::newRow("three axes") << int(ThreeAxes) << limits + controls << outputs;
    // The A, B and C limits go between Z and the control inputs, which makes twelve rows and moves
    // the control rows down by three.
    QTest::newRow("six axes") << int(SixAxes)
                              << limits
            + QStringList { "Input4 (ALIM)", "Input5 (BLIM)", "Input6 (CLIM)" } + controls
                              << outputs;
    QTest::newRow("E-stop") << int(WithEstop)
                            << limits + controls + QStringList { "Input15 (ESTP)" } << outputs;
    QTest::newRow("IN16") << int(WithIn16) << limits + controls + QStringList { "Input16 (IN16)" }
                          << outputs;
    // Of the control inputs just the probe remains here, which leaves four rows, while the outputs
    // are the same as on the other controllers.
    QTest::newRow("PLN_A1") << int(PlnA1) << limits + QStringList { "Input11 (PRB)" } << outputs;
    QTest::newRow("extension board") << int(ExtensionBoard) << boardInputs << boardOutputs;
}

void TestCncIOProperties::rowsFollowTheBoard()
{
    QFETCH(int, board);
    QFETCH(QStringList, inputs);
    QFETCH(QStringList, outputs);
    PageProvider provider;
    identify(provider.info, Board(board));
    Page page(provider);
    QCOMPARE(column(page.inputs->model(), 0), inputs);
    QCOMPARE(column(page.outputs->model(), 0), outputs);
    // The type column is hidden for the extension board alone, yet the next check expects the
    // model to answer NPN on all its rows as well.
    QCOMPARE(page.inputs->isColumnHidden(InputSignalsModel::IC_TYPE), board == ExtensionBoard);
    QCOMPARE(column(page.inputs->model(), InputSignalsModel::IC_TYPE),
        QVector<QString>(inputs.size(), QStringLiteral("NPN")).toList());
    // Contact is column 3 for inputs but column 2 for outputs, so column numbers can't be shared
    // between the two tables.
    QCOMPARE(page.inputs->model()->headerData(3, Qt::Horizontal).toString(), "Contact");
    QCOMPARE(page.outputs->model()->headerData(2, Qt::Horizontal).toString(), "Contact");
    QCOMPARE(page.inputs->columnWidth(1), 180);
    QCOMPARE(page.outputs->columnWidth(2), 150);

    // Only the device's own words, and none without a device.
    Config target;
    // Storing into an empty Config shows exactly which keys the page writes, whatever their
    // values.
    page.page.store(&target);
    // The extension board has its input contacts in 370 and shares 372 for outputs with the
    // controllers. Key 380 is absent from these lists because no analog channels were set.
    const QList<int> written = board == NoDevice ? QList<int>()
        : board == ExtensionBoard                ? QList<int> { 370, 372 }
                                                 : QList<int> { 5, 6, 14, 19, 372, 374, 375 };
    QCOMPARE(target.keys(), written);
    // Painting every cell, combo look included.
    QVERIFY(!page.page.grab().isNull());
}

void TestCncIOProperties::deviceChangeReplacesTheLists()
{
    PageProvider board;
    // Set while no device is known; the value has to survive until rows exist to show it.
    board.config->set(5, 1);
    Page page(board);
    QCOMPARE(page.inputs->model()->rowCount(), 0);
    // A QPointer turns null when its object is deleted, so the lifetime of the first, empty list
    // can be followed.
    QPointer<IOSignalList> empty = page.page.models().at(0)->signalList();

    // Changing the information has no effect on the page by itself; the signal emitted next makes
    // it rebuild.
    identify(board.info, ThreeAxes);
    Q_EMIT board.info.stateChanged(true);
    QCOMPARE(page.page.models().at(0)->signalList()->type(), 1);
    // Bit 0 of $5, set before the board was identified, now appears as NO on the X limit.
    QCOMPARE(page.inputs->model()->index(0, 3).data().toString(), "NO");
    QCOMPARE(page.outputs->model()->rowCount(), 6);
    // The replaced list goes on a later turn, not during the update.
    QVERIFY(!empty.isNull());
    // QTRY_VERIFY runs the event loop, which is what lets the postponed deletion happen; the check
    // just before it runs no loop.
    QTRY_VERIFY(empty.isNull());

    identify(board.info, ExtensionBoard);
    Q_EMIT board.info.stateChanged(true);
    QCOMPARE(column(page.inputs->model(), 0).value(0), "IN1 ");
    QVERIFY(page.inputs->isColumnHidden(InputSignalsModel::IC_TYPE));
    // The second model must switch its list as well, not just the first.
    QCOMPARE(page.page.models().at(1)->signalList()->type(), 2);
}

// The case starts from $19=0 and $374=1, so Input1 shows its plain function I1. In both words bit
// 0 stands for this input: set in $19 it means probe, set in $374 it means plain input.
void TestCncIOProperties::functionPicks_data()
{
    QTest::addColumn<QString>("choice");
    QTest::addColumn<QStringList>("difference");
    // Probe touches two words: bit 0 of $19 goes from 0 to 1, and bit 0 of $374 is cleared,
    // because an input has one function at a time.
    QTest::newRow("probe") << "Probe" << QStringList { "$19=1", "$374=0" };
    QTest::newRow("own function") << "LimitX" << QStringList { "$374=0" };
    // Picking what is already shown must store nothing and, as the test checks, emit no
    // dataChanged.
    QTest::newRow("current") << "I1" << QStringList();
}

void TestCncIOProperties::functionPicks()
{
    QFETCH(QString, choice);
    QFETCH(QStringList, difference);
    PageProvider board;
    identify(board.info, ThreeAxes);
    board.config->set(19, 0);
    board.config->set(374, 1);
    Page page(board);
    QSignalSpy changes(page.inputs->model(), &QAbstractItemModel::dataChanged);
    QComboBox *list = Page::click(page.inputs, "Input1 (XLIM)", InputSignalsModel::IC_FUNC);
    QVERIFY(list);
    QCOMPARE(offered(list), QStringList({ "LimitX", "I1", "Probe" }));
    QCOMPARE(list->currentText(), "I1");
    // Attached after the list has opened, so the opening itself is not counted.
    ShowCounter shows(list->view()->window());
    pick(list, choice);
    QVERIFY(!QApplication::activePopupWidget());
    // The changed cell does not open the closing editor's list again.
    QCOMPARE(shows.count, 0);
    // Signal and difference go together: a pick that stores something announces it, and a pick of
    // the current entry does neither.
    QCOMPARE(changes.isEmpty(), difference.isEmpty());
    QCOMPARE(board.storedDifference(page.page), difference);
    // Plain text cells open nothing.
    QVERIFY(!Page::click(page.inputs, "Input1 (XLIM)", InputSignalsModel::IC_PORT));
    QVERIFY(!Page::click(page.inputs, "Input1 (XLIM)", InputSignalsModel::IC_TYPE));
}

// All rows start from $5=2 and $372=1. For X, NO sets bit 0 of $5, and 2 becomes 3.
void TestCncIOProperties::contactPicks_data()
{
    QTest::addColumn<bool>("input");
    QTest::addColumn<QString>("port");
    QTest::addColumn<QString>("choice");
    QTest::addColumn<QStringList>("difference");
    // Inputs read a set bit as "NO", outputs as "NC".
    QTest::newRow("input NO") << true << "Input1 (XLIM)"
                              << "NO" << QStringList { "$5=3" };
    // Y1 is bit 1 of $5, the one bit set at the start, so clearing it leaves 0.
    QTest::newRow("input NC") << true << "Input2 (Y1LIM)"
                              << "NC" << QStringList { "$5=0" };
    QTest::newRow("output NO") << false << "Output1 (SPEN)"
                               << "NO" << QStringList { "$372=0" };
    // Output6 is bit 5, worth 32. Added to the bit already set for Output1 it gives 33, which
    // shows that the neighbour is kept.
    QTest::newRow("plain output NC") << false << "Output6 (OUT6)"
                                     << "NC" << QStringList { "$372=33" };
}

void TestCncIOProperties::contactPicks()
{
    QFETCH(bool, input);
    QFETCH(QString, port);
    QFETCH(QString, choice);
    QFETCH(QStringList, difference);
    PageProvider board;
    identify(board.info, ThreeAxes);
    board.config->set(5, 2);
    board.config->set(372, 1);
    Page page(board);
    QTableView *table = input ? page.inputs : page.outputs;
    // The two column enums are unrelated types, so both are cast to int to give the conditional
    // one common type.
    const int contact
        = input ? int(InputSignalsModel::IC_CONTACT) : int(OutputSignalsModel::OC_CONTACT);
    QComboBox *list = Page::click(table, port, contact);
    QVERIFY(list);
    // The order of the entries follows the bit: position 0 is the text for a clear bit and
    // position 1 the text for a set one. That is why the two tables list them in opposite order.
    QCOMPARE(offered(list), input ? QStringList({ "NC", "NO" }) : QStringList({ "NO", "NC" }));
    pick(list, choice);
    QCOMPARE(table->model()->index(rowOf(table->model(), port), contact).data().toString(), choice);
    QCOMPARE(board.storedDifference(page.page), difference);
}

// Both Y limit inputs read bit 1 of $5, so an edit on one row changes the text of the other.
void TestCncIOProperties::sharedContactBitShowsOnBothRows()
{
    PageProvider board;
    identify(board.info, ThreeAxes);
    board.config->set(5, 0);
    Page page(board);
    QAbstractItemModel *model = page.inputs->model();
    QSignalSpy changes(model, &QAbstractItemModel::dataChanged);
    QComboBox *list = Page::click(page.inputs, "Input13 (Y2LIM)", InputSignalsModel::IC_CONTACT);
    QVERIFY(list);
    pick(list, "NO");
    const int y1 = rowOf(model, "Input2 (Y1LIM)");
    QCOMPARE(model->index(y1, InputSignalsModel::IC_CONTACT).data().toString(), "NO");
    // The view is told about the other row too, so it repaints it.
    QList<int> announced;
    for (const QList<QVariant> &change : qAsConst(changes))
        announced << change.at(0).toModelIndex().row();
    // The edited row is announced first and the row sharing its bit second, here rows 8 and 1. The
    // comparison also fails if a further row is announced.
    QCOMPARE(announced, QList<int>({ rowOf(model, "Input13 (Y2LIM)"), y1 }));
    QCOMPARE(board.storedDifference(page.page), QStringList { "$5=2" });
}

void TestCncIOProperties::in16OffersPortOrProbe()
{
    PageProvider board;
    identify(board.info, WithIn16);
    board.config->set(19, 0);
    Page page(board);
    QComboBox *list = Page::click(page.inputs, "Input16 (IN16)", InputSignalsModel::IC_FUNC);
    QVERIFY(list);
    // The list really has three entries: an empty one at position 0, then I16 and Probe. The empty
    // one is hidden, so it is missing here.
    QCOMPARE(offered(list), QStringList({ "I16", "Probe" }));
    // The hidden first entry cannot be reached from the keys either.
    QTest::keyClick(list->view(), Qt::Key_Up);
    QCOMPARE(list->view()->currentIndex().data().toString(), "I16");
    pick(list, "Probe");
    // Input 16 is bit 15, and 1 shifted by 15 is 32768. Unlike a probe pick on Input1, no $374
    // word changes.
    QCOMPARE(board.storedDifference(page.page), QStringList { "$19=32768" });

    // The empty entry is no choice, whoever asks.
    QAbstractItemModel *model = page.inputs->model();
    const QModelIndex function
        = model->index(rowOf(model, "Input16 (IN16)"), InputSignalsModel::IC_FUNC);
    // The value given to setData is the position in the list, so 0 means the empty entry. It must
    // be refused and leave Probe in place.
    QVERIFY(!model->setData(function, 0));
    QCOMPARE(function.data().toString(), "Probe");
}

void TestCncIOProperties::extensionBoardEditsContactsOnly()
{
    PageProvider board;
    identify(board.info, ExtensionBoard);
    board.config->set(370, 0);
    Page page(board);
    QAbstractItemModel *model = page.inputs->model();
    QCOMPARE(column(model, InputSignalsModel::IC_FUNC).mid(0, 2), QStringList({ "I1", "I2" }));
    // The function is shown on this board but fixed. The missing flag, the click that opens
    // nothing and the refused setData check this at three levels.
    QVERIFY(!model->index(0, InputSignalsModel::IC_FUNC).flags().testFlag(Qt::ItemIsEditable));
    QVERIFY(!Page::click(page.inputs, "IN1 ", InputSignalsModel::IC_FUNC));
    QVERIFY(!model->setData(model->index(0, InputSignalsModel::IC_FUNC), 1));
    QComboBox *list = Page::click(page.inputs, "IN3 ", InputSignalsModel::IC_CONTACT);
    QVERIFY(list);
    pick(list, "NO");
    // IN3 is bit 2 of $370, worth 4.
    QCOMPARE(board.storedDifference(page.page), QStringList { "$370=4" });
    // A plain output's single function is no choice either.
    QVERIFY(!page.outputs->model()->setData(page.outputs->model()->index(0, 1), 1));
}

// The dialog stores every page into one working copy: this page must not
// undo the bits another page stored into the same words.
void TestCncIOProperties::storeKeepsWhatOtherPagesStored()
{
    PageProvider board;
    identify(board.info, ThreeAxes);
    board.config->set(14, 32);
    Page page(board);
    std::unique_ptr<Config> copy(board.config->clone());
    // Stands for another page setting bit 0. This page loaded 32 and has no edits, so its store
    // must leave 33 and not write 32 back.
    copy->set(14, 33);
    page.page.store(copy.get());
    QCOMPARE(copy->text(14), "33");

    QComboBox *list = Page::click(page.inputs, "Input8 (HOLD)", InputSignalsModel::IC_CONTACT);
    QVERIFY(list);
    pick(list, "NO");
    // HOLD is bit 1 of $14. On a fresh copy holding 33, the store adds just that bit: 33 + 2 = 35.
    copy.reset(board.config->clone());
    copy->set(14, 33);
    page.page.store(copy.get());
    QCOMPARE(copy->text(14), "35");
    // And a bit edited back to its loaded value is no edit.
    list = Page::click(page.inputs, "Input8 (HOLD)", InputSignalsModel::IC_CONTACT);
    QVERIFY(list);
    pick(list, "NC");
    // Here another page has set the HOLD bit itself, 32 + 2 = 34. The page shows NC, as loaded, so
    // it has no edit to apply; writing its own bit regardless would give 32.
    copy->set(14, 34);
    page.page.store(copy.get());
    QCOMPARE(copy->text(14), "34");
}

void TestCncIOProperties::differenceReplacesOnlyItsWords()
{
    PageProvider board;
    identify(board.info, ThreeAxes);
    board.config->set(5, 0);
    board.config->set(14, 0);
    Page page(board);
    QComboBox *list = Page::click(page.inputs, "Input7 (RST)", InputSignalsModel::IC_CONTACT);
    QVERIFY(list);
    pick(list, "NO");
    // Created after the pick, so it records just the repaints caused by the controller's change.
    QSignalSpy repaints(page.inputs->model(), &QAbstractItemModel::dataChanged);
    board.config->set(5, 4);
    QVERIFY(!repaints.isEmpty());
    QAbstractItemModel *model = page.inputs->model();
    // Value 4 is bit 2, the Z limit in row 2. Row 3 is RST, whose pending NO in $14 must outlast a
    // change of $5.
    QCOMPARE(column(model, InputSignalsModel::IC_CONTACT).mid(0, 4),
        QStringList({ "NC", "NC", "NO", "NO" }));
    // $5=4 now counts as loaded and is no difference; what remains is the RST edit.
    QCOMPARE(board.storedDifference(page.page), QStringList { "$14=1" });

    // The controller's own change of the edited word wins.
    board.config->set(14, 8);
    QCOMPARE(model->index(rowOf(model, "Input7 (RST)"), 3).data().toString(), "NC");
    QVERIFY(board.storedDifference(page.page).isEmpty());
}

// One bit per channel, clear for 5 and set for 10. Stored 6 is binary 110: AIN1 has bit 0 clear
// and shows 5, AIN2 has bit 1 set and shows 10. Row -1 means that nothing is picked.
void TestCncIOProperties::analogRangesStored_data()
{
    QTest::addColumn<int>("stored");
    QTest::addColumn<QStringList>("shown");
    QTest::addColumn<int>("row");
    QTest::addColumn<QString>("choice");
    QTest::addColumn<QStringList>("difference");
    // Bit 2 belongs to no channel of two and stays.
    QTest::newRow("untouched") << 6 << QStringList { "5", "10" } << -1 << QString()
                               << QStringList();
    // Setting bit 0 turns 6 into 7.
    QTest::newRow("first to 10") << 6 << QStringList { "5", "10" } << 0 << "10"
                                 << QStringList { "$380=7" };
    // Clearing bit 1 turns 6 into 4, which is the bit beyond the two channels.
    QTest::newRow("second to 5") << 6 << QStringList { "5", "10" } << 1 << "5"
                                 << QStringList { "$380=4" };
    QTest::newRow("second to 10") << 0 << QStringList { "5", "5" } << 1 << "10"
                                  << QStringList { "$380=2" };
}

void TestCncIOProperties::analogRangesStored()
{
    QFETCH(int, stored);
    QFETCH(QStringList, shown);
    QFETCH(int, row);
    QFETCH(QString, choice);
    QFETCH(QStringList, difference);
    PageProvider board;
    identify(board.info, ThreeAxes);
    // Has to be set before the page binds, since without channels no analog model is made.
    board.info.setAdcChannelsCount(2);
    board.config->set(380, stored);
    Page page(board);
    QVERIFY(page.analog->isVisibleTo(&page.page));
    QAbstractItemModel *model = page.analog->model();
    QCOMPARE(column(model, 0), QStringList({ "AIN1", "AIN2" }));
    QCOMPARE(column(model, 1), shown);
    QCOMPARE(page.analog->columnWidth(1), 240);
    if (row >= 0) {
        // A press queues the editor, which opens with its list.
        const QModelIndex cell = model->index(row, 1);
        QTest::mouseClick(
            page.analog->viewport(), Qt::LeftButton, {}, page.analog->visualRect(cell).center());
        // The editor opens on a later turn of the event loop, so the popup is waited for.
        // Page::click looks at once and would find none.
        QTRY_VERIFY(QApplication::activePopupWidget());
        auto *list = qobject_cast<QComboBox *>(QApplication::activePopupWidget()->parentWidget());
        QVERIFY(list);
        QCOMPARE(offered(list), QStringList({ "5", "10" }));
        pick(list, choice);
        QCOMPARE(cell.data().toString(), choice);
    }
    QCOMPARE(board.storedDifference(page.page), difference);
    // The value is a position, not a voltage.
    QVERIFY(!model->setData(model->index(0, 1), 10));
    // The channel name column takes no edits, even with a value that is valid for the range.
    QVERIFY(!model->setData(model->index(0, 0), 1));
}

// With no channel count set, the stored $380 must neither bring up the table nor be written.
void TestCncIOProperties::analogWithoutChannels()
{
    PageProvider board;
    identify(board.info, ThreeAxes);
    board.config->set(380, 3);
    Page page(board);
    QVERIFY(!child<QWidget>(&page.page, "analogInputsWidget")->isVisibleTo(&page.page));
    QVERIFY(!page.page.analogModel());
    Config target;
    page.page.store(&target);
    QVERIFY(!target.contains(380));
}

void TestCncIOProperties::analogStoreWithoutKeyThrows()
{
    AnalogInputsModel model(2);
    // A pending edit on the second channel, so the store below has something to write.
    QVERIFY(model.setData(model.index(1, 1), 1));
    // This Config holds key 5 and no 380. The store must throw before it changes anything: no key
    // is added and no change is signalled.
    Config target(false, nullptr, { { 5, QStringLiteral("1") } });
    QSignalSpy changes(&target, &Config::changed);
    QVERIFY_EXCEPTION_THROWN(model.store(&target), std::runtime_error);
    QCOMPARE(target.keys(), QList<int> { 5 });
    QVERIFY(changes.isEmpty());
    // Channels beyond the bits of $380 are not made.
    QCOMPARE(AnalogInputsModel(40).rowCount(), 32);
    QCOMPARE(AnalogInputsModel(-1).rowCount(), 0);
}

// A restore or reset after binding must reach the table, or the next store
// writes the old ranges of the other channels back.
void TestCncIOProperties::analogFollowsDifferences()
{
    PageProvider board;
    identify(board.info, ThreeAxes);
    board.info.setAdcChannelsCount(2);
    board.config->set(380, 2);
    Page page(board);
    // From 2 to 1 both channels swap: AIN1 goes from 5 to 10 and AIN2 from 10 to 5.
    board.config->set(380, 1);
    QCOMPARE(column(page.analog->model(), 1), QStringList({ "10", "5" }));
    QVERIFY(board.storedDifference(page.page).isEmpty());
}

void TestCncIOProperties::secondBindingReplacesTheFirst()
{
    PageProvider first;
    identify(first.info, ThreeAxes);
    // Gives the first binding an analog model, so that its removal by the second can be seen.
    first.info.setAdcChannelsCount(2);
    Page page(first);
    QPointer<QAbstractItemModel> oldInputs = page.inputs->model();
    PageProvider second;
    identify(second.info, ExtensionBoard);
    second.config->set(370, 1);
    page.page.setController(&second.provider);
    // The old model is gone as soon as setController returns; no event loop has run in between.
    QVERIFY(oldInputs.isNull());
    QCOMPARE(column(page.inputs->model(), 3).value(0), "NO");
    QVERIFY(!page.page.analogModel());
    // The first board's changes reach the page no more.
    first.config->set(5, 1);
    Q_EMIT first.info.stateChanged(true);
    QCOMPARE(column(page.inputs->model(), 0).value(0), "IN1 ");
    // The page must follow the second board's changes, not just the state it had when bound.
    second.config->set(370, 0);
    QCOMPARE(column(page.inputs->model(), 3).value(0), "NC");
    QVERIFY(!page.page.grab().isNull());
}

// QTEST_MAIN supplies the QApplication that widgets need. The moc output is included below because
// a class with Q_OBJECT is defined in this source file.
QTEST_MAIN(TestCncIOProperties)
#include "tst_cncioproperties.moc"
