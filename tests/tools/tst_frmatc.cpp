/*
 * Runs the tools dialog against a simulated controller and the real settings database, and checks
 * what is shown, sent and stored. A test puts tools, holders and changer parameters in the
 * database, sets what the controller's slots hold, and only then calls open, because the dialog
 * reads these as it starts. The simulated controller remembers the slots written to it and lists
 * them when asked, so a write can be followed through to the comparison the dialog makes with its
 * own table. Between tests init empties the tables and slots, and cleanup takes back refusals,
 * held answers and changed controller data.
 */
#include "app/managers.h"
#include "controller/cncinfo.h"
#include "logger/qtdebugswitch.h"
#include "scripting/macromanager.h"
#include "settings/cncconfig.h"
#include "settings/cncsettings.h"
#include "settings/database/mainprovider.h"
#include "settings/database/settingsbase.h"
#include "settings/database/tooldbentry.h"
#include "settings/database/toolholderentry.h"
#include "settings/records/macroaction.h"
#include "support/messagelog.h"
#include "support/modalanswers.h"
#include "support/unexpectedwindows.h"
#include "support/waitbound.h"
#include "tools/frmatc.h"
#include "tools/refusedwrites.h"
#include "tools/toolchangewidget.h"
#include "tools/tooldatabasewidget.h"
#include "tools/toolholdermodel.h"
#include "ui/panels/pagebench.h"
#include "ui/panels/panelboard.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QCryptographicHash>
#include <QDialogButtonBox>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QListWidget>
#include <QPointer>
#include <QPushButton>
#include <QRegularExpression>
#include <QScreen>
#include <QSettings>
#include <QSqlQuery>
#include <QStackedWidget>
#include <QTableView>
#include <QTableWidget>
#include <QtTest>

#include <memory>

namespace {

using Lines = QList<QByteArray>;

// Shown until the tool table has been read; isReady takes any other text as the end of that wait,
// so this must match the dialog's wording exactly.
const QString reading = QStringLiteral("Reading tool table from CNC controller...");
const QString mismatch
    = QStringLiteral("Tool table from CNC controller does not match current tool settings. "
                     "Please press \"Apply\" to send current settings to the controller");
const QString notSaved = QStringLiteral("Settings not saved. Press Ok to save changes.");
const QString holdersNotStored
    = QStringLiteral("The holders could not be stored in the database. The table keeps them, "
                     "and nothing was sent to the controller.");

SettingsBase *database() { return applicationDatabase(); }

int controllerId() { return Managers::cncInfo()->controllerId(); }

QVariant scalar(const QString &select)
{
    // The query returned by executeSelect belongs to the caller, so the pointer frees it. A select
    // without rows gives an invalid QVariant, which differs from any stored value.
    const std::unique_ptr<QSqlQuery> query(database()->executeSelect(select));
    return query->next() ? query->value(0) : QVariant();
}

// Holder number to measured length and tool number, as stored.
QMap<int, QPair<double, int>> storedHolders()
{
    // Sorted by holder number, and two rows with one number would fall into a single entry. Where
    // duplicates matter, a test counts the selected rows as well.
    QMap<int, QPair<double, int>> holders;
    for (const ToolHolderEntry &entry : ToolHolderEntry::selectByController(controllerId()))
        holders.insert(entry.holderNo(), { entry.measuredLength(), entry.toolDbNo() });
    return holders;
}

// The radius is what later appears after R in a slot: tool 7 stored with radius 3 is written as
// "R3T7".
void storeTool(int number, double radius)
{
    QVERIFY(ToolDbEntry::insert(ToolDbEntry(0, number, 50, radius, 0, QString())) > 0);
}

// A holder with that tool (0 for none) and measured length.
void storeHolder(int holderNo, int tool, double measuredLength)
{
    // Holders refer to a tool by its database id, not by its number. The tool must therefore be
    // stored first, or there is no entry whose id could be taken.
    ToolHolderEntry entry;
    entry.setControllerId(controllerId());
    entry.setHolderNo(holderNo);
    if (tool != 0)
        entry.setToolDbId(ToolDbEntry::selectByNumber(tool).first().id());
    entry.setMeasuredLength(measuredLength);
    QVERIFY(ToolHolderEntry::insert(entry) > 0);
}

// Type 1 is the automatic changer and 2 the manual change. The table is emptied before each test,
// so a single call leaves one row, and it has to come before the dialog is built.
void storeParams(int type, int basketSize)
{
    QVERIFY(database()->executeCommand(
        QStringLiteral("INSERT INTO tc_params (controller_id, tc_type, basket_size) VALUES (%1, "
                       "%2, %3);")
            .arg(controllerId())
            .arg(type)
            .arg(basketSize)));
}

// Every key and value of "cnc_cfg.ini".
QMap<QString, QVariant> cncFile()
{
    // Reads the file afresh, so two calls around an action show whether it changed any key.
    QSettings file(CncSettings::configFilePath(), QSettings::IniFormat);
    QMap<QString, QVariant> values;
    for (const QString &key : file.allKeys())
        values.insert(key, file.value(key));
    return values;
}

// Gives null and a warning with the name when there is no such child, so a renamed widget can be
// recognised in the log.
template <class Child> Child *child(const QObject *parent, const char *name)
{
    Child *found = parent->findChild<Child *>(QLatin1String(name));
    if (!found)
        qWarning() << "no child" << name;
    return found;
}

void click(const QObject *parent, const char *name)
{
    QTest::mouseClick(child<QAbstractButton>(parent, name), Qt::LeftButton);
}

void clickButton(const frmAtc *dialog, QDialogButtonBox::StandardButton which)
{
    QTest::mouseClick(
        child<QDialogButtonBox>(dialog, "buttonBoxAtc")->button(which), Qt::LeftButton);
}

// Clicks at the middle of the row in the viewport, whose coordinates visualItemRect uses. The page
// thus changes the way a user changes it, with any question that comes before.
void clickRow(QListWidget *list, int row)
{
    const QRect cell = list->visualItemRect(list->item(row));
    QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::NoModifier, cell.center());
}

// Slots 1 to 8 as the holders page writes them, each in millimetres: the
// given ones, the others cleared; then the read-back.
Lines slotWrites(const QMap<int, QByteArray> &written)
{
    // Gives 17 lines: a "G21" and a write for each of the 8 slots, then "$#". For { 1, "Z20R3T7" }
    // the second line is "G10L1P1Z20R3T7" and slots 2 to 8 get "Z0R0T0".
    Lines lines;
    for (int slot = 1; slot <= 8; ++slot) {
        lines << "G21"
              << "G10L1P" + QByteArray::number(slot)
                + written.value(slot, QByteArrayLiteral("Z0R0T0"));
    }
    return lines << "$#";
}

// A row that lacks either flag cannot be picked, so both are needed.
bool choosable(const QListWidgetItem *item)
{
    return item->flags().testFlag(Qt::ItemIsSelectable)
        && item->flags().testFlag(Qt::ItemIsEnabled);
}

} // namespace

class TestFrmAtc : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();

    void rowsFollowTheChangerAndItsType_data();
    void rowsFollowTheChangerAndItsType();
    void openingReadsToolTableBeforeConfiguration();
    void applyWritesEverySlotAndStoresTheHolders();
    void readBackIsComparedAsWritten_data();
    void readBackIsComparedAsWritten();
    void basketSizeRemovesAndAddsHolders();
    void duplicatedToolWritesAndStoresNothing();
    void refusedStoreSendsNothing_data();
    void refusedStoreSendsNothing();
    void holdersGoToTheSlotsOfTheirNumbers();
    void toolChangeTypeRewritesTheSlots();
    void pageChangeAsksForUnsavedHolders_data();
    void pageChangeAsksForUnsavedHolders();
    void measureTemplateIsTheStoredText();
    void measureMacroIsGenerated_data();
    void measureMacroIsGenerated();
    void measureMacroIsSavedByItsUuid();
    void cancelStoresNothing();
    void linkDropDisablesTheHoldersPage();
    void listFocusKeepsThePageShown();
    void fitsTheScreen_data();
    void fitsTheScreen();

private:
    // Shows a dialog as the main window would, less the window modality
    // that would make every box answer the dialog instead.
    frmAtc *open();
    // The pages are filled and the first read-back compared.
    static bool isReady(const frmAtc *dialog);
    void setSlot(
        int slot, const QByteArray &length, const QByteArray &radius, const QByteArray &tool);
    void answerToolTable();
    // Once the station sent what came before, everything up to now.
    Lines sentLines() { return m_board->linesUntilMarker(); }

    // Answers the configuration read that a test held back.
    void releaseSettings();

    // Connected once in initTestCase and shared by the tests, which is why init and cleanup must
    // bring its slots, answers and received lines back to a known state.
    std::unique_ptr<PanelBoard> m_board;
    support::UnexpectedWindows m_unexpectedWindows;
    // The answer to "$$" while a test keeps it back. Empty means that nothing is held.
    Lines m_heldSettings;
    // The dialog deletes itself once closed, which turns this to null; tests wait for that to know
    // that closing has finished.
    QPointer<frmAtc> m_dialog;
    // The controller's tool table: slot to its length, radius and tool.
    QMap<int, QList<QByteArray>> m_slots;
};

void TestFrmAtc::initTestCase()
{
    QTRY_VERIFY(Application::instance()->mainWindow());
    // The travels of 300, 400 and 150 for X, Y and Z return in the tests of the measuring macro as
    // probing distances and as limits of the position boxes.
    QList<QByteArray> settings = pageBoardSettings();
    settings << "$110=5000.000"
             << "$111=4000.000"
             << "$112=1500.000"
             << "$130=300.000"
             << "$131=400.000"
             << "$132=150.000";
    m_board = std::make_unique<PanelBoard>(settings);
    // A reference into the script, so the edits below change the answer that the board will give
    // when it connects.
    QList<QByteArray> &info = m_board->script.answers["$I"];
    for (QByteArray &line : info) {
        if (line.startsWith("[OPT:"))
            line = "[OPT:VNMHL,35,254,8]";
    }
    info.insert(1, "[ATC]");
    // The controller keeps what "G10L1P" writes and lists it at "$#".
    static const QRegularExpression write(QStringLiteral("^G10L1P(\\d+)Z([^R]+)R([^T]+)T(\\d+)$"));
    // A line such as "G10L1P1Z12.5R3T7" is split into slot 1, length 12.5, radius 3 and tool 7.
    // Other lines, "G21" among them, do not match and change nothing.
    connect(&m_board->peer, &support::FakeController::lineReceived, this,
        [this](const support::FakeController::Line &line) {
            const QRegularExpressionMatch match = write.match(QString::fromLatin1(line.text));
            if (match.hasMatch()) {
                setSlot(match.captured(1).toInt(), match.captured(2).toLatin1(),
                    match.captured(3).toLatin1(), match.captured(4).toLatin1());
            }
        });
    // Must come before connecting, so that a "$#" sent early gets an answer. With no slots set yet
    // that answer is a bare "ok".
    answerToolTable();
    QVERIFY(m_board->connect());
    QCOMPARE(Managers::cncInfo()->toolCount(), 8);
    QVERIFY(Managers::cncInfo()->hasAtc());
    QVERIFY(controllerId() > 0);
}

// Runs before each test. The tables are emptied before anything is stored, and the current
// settings are replaced because some tests write to them directly.
void TestFrmAtc::init()
{
    for (const char *table : { "tool_holders", "tool_database", "tc_params" })
        QVERIFY(database()->executeCommand(QStringLiteral("DELETE FROM %1;").arg(table)));
    mainWindow()->currentCncSettings() = CncConfig();
    for (int slot = 1; slot <= 8; ++slot)
        setSlot(slot, "0.000", "0.000", "0");
    // Drops what earlier tests caused to be sent, so that a search through the received lines
    // finds just the lines of this test.
    m_board->peer.clearReceived();
}

// Runs after a failed test too. The refusal is lifted first: a trigger left on tool_holders could
// make the deletes in the next init fail.
void TestFrmAtc::cleanup()
{
    QVERIFY(allowWrites());
    releaseSettings();
    // Deleting null does nothing, so this suits tests whose dialog has already closed itself.
    delete m_dialog;
    // Some tests lower the number of tools to 2 or take the changer away; the following ones count
    // on 8 slots and a changer.
    Managers::cncInfo()->setToolCount(8);
    Managers::cncInfo()->setAtc(true);
}

// Safe to call twice: the first call empties the stored answer, so the one from cleanup returns at
// once when a test has already released it.
void TestFrmAtc::releaseSettings()
{
    if (m_heldSettings.isEmpty())
        return;
    const Lines settings = std::exchange(m_heldSettings, {});
    // Holding ends and the answer goes back into the script before the held lines are served, so a
    // "$$" that comes later is answered in the normal way.
    m_board->hold = nullptr;
    m_board->script.answers.insert("$$", settings);
    // Each request that waited gets the complete settings, line by line, as if the board had
    // merely been slow.
    for (const PanelBoard::Line &line : std::exchange(m_board->held, {})) {
        for (const QByteArray &text : settings)
            m_board->peer.reply(line, text);
    }
}

frmAtc *TestFrmAtc::open()
{
    m_dialog = new frmAtc(mainWindow());
    m_dialog->show();
    // The dialog fills its pages after it is shown, when the controller's answers arrive. Editing
    // before that would be overwritten or meet disabled widgets. A timeout is only logged, and the
    // dialog is returned as it is.
    if (!QTest::qWaitFor([this] { return m_dialog && isReady(m_dialog); }, support::waitBoundMs))
        qWarning() << "the tools dialog did not fill its pages";
    // Reads and drops the lines sent while opening, so that the next call returns just what the
    // test itself causes.
    sentLines();
    return m_dialog;
}

// Both signs are needed. A page change can clear the reading text while the configuration is still
// awaited, and the enabled check box alone says nothing about the tool table.
bool TestFrmAtc::isReady(const frmAtc *dialog)
{
    return dialog->findChild<QCheckBox *>(QStringLiteral("checkBoxToolMeasureAfterToolChange"))
               ->isEnabled()
        && dialog->findChild<QLabel *>(QStringLiteral("labelToolTableSyncStatus"))->text()
        != reading;
}

// Sets one slot and renews the answer to "$#". The numbers stay as text, so the controller reports
// a length as it was written, "12.5" and not "12.500".
void TestFrmAtc::setSlot(
    int slot, const QByteArray &length, const QByteArray &radius, const QByteArray &tool)
{
    m_slots.insert(slot, { length, radius, tool });
    answerToolTable();
}

void TestFrmAtc::answerToolTable()
{
    Lines reply;
    for (auto it = m_slots.cbegin(); it != m_slots.cend(); ++it) {
        // Slot 1 with length 12.5, radius 3 and tool 7 becomes "[T:1|0.000,0.000,12.5|3|7]". The
        // map is sorted, so the slots are listed in rising order.
        reply << "[T:" + QByteArray::number(it.key()) + "|0.000,0.000," + it.value().at(0) + "|"
                + it.value().at(1) + "|" + it.value().at(2) + "]";
    }
    m_board->script.answers.insert("$#", reply << "ok");
}

// Rows 1 and 3 are hidden in each case. Row 4, the holders, stays visible for a manual change but
// cannot be chosen; without a changer it is hidden as well, even though the stored type is the
// automatic one.
void TestFrmAtc::rowsFollowTheChangerAndItsType_data()
{
    QTest::addColumn<bool>("changer");
    QTest::addColumn<int>("storedType");
    QTest::addColumn<QList<int>>("hidden");
    QTest::addColumn<bool>("holdersChoosable");
    QTest::newRow("automatic changer") << true << 1 << QList<int> { 1, 3 } << true;
    QTest::newRow("manual change") << true << 2 << QList<int> { 1, 3 } << false;
    QTest::newRow("no changer") << false << 1 << QList<int> { 1, 3, 4 } << false;
}

void TestFrmAtc::rowsFollowTheChangerAndItsType()
{
    QFETCH(bool, changer);
    QFETCH(int, storedType);
    storeParams(storedType, 0);
    Managers::cncInfo()->setAtc(changer);
    // Not shown and not waited for: the rows have to be right as soon as the dialog is
    // constructed. The stored type and the changer flag are therefore set before this line.
    m_dialog = new frmAtc(mainWindow());
    const auto *list = child<QListWidget>(m_dialog, "listWidgetAtc");
    QList<int> hidden;
    for (int row = 0; row < list->count(); ++row) {
        if (list->item(row)->isHidden())
            hidden << row;
    }
    QTEST(hidden, "hidden");
    QTEST(choosable(list->item(4)), "holdersChoosable");
    const auto *pages = child<QStackedWidget>(m_dialog, "stackedWidgetAtc");
    // The holders page is in front from the start although no list row is current.
    QCOMPARE(pages->currentIndex(), 4);
    QCOMPARE(list->currentRow(), -1);
    QVERIFY(qobject_cast<ToolDatabaseWidget *>(pages->widget(5)));
}

// The page shows what the controller holds only once its configuration
// is read again: until then its holders are not loaded.
void TestFrmAtc::openingReadsToolTableBeforeConfiguration()
{
    // Takes the settings out of the script and keeps them; the filter on the next line parks the
    // request, so the configuration stays unread until releaseSettings.
    m_heldSettings = m_board->script.answers.take("$$");
    m_board->hold = [](const QByteArray &text) { return text == "$$"; };
    // Goes through the main window's action, not open(), because the window modality checked below
    // is given only on that way.
    mainWindow()->findChild<QAction *>(QStringLiteral("actionATC"))->trigger();
    m_dialog = mainWindow()->findChild<frmAtc *>();
    QVERIFY(m_dialog);
    QCOMPARE(m_dialog->windowModality(), Qt::WindowModal);
    QTRY_COMPARE(m_board->held.size(), 1);
    // The read-back was answered before the held configuration.
    QVERIFY(m_board->waitReports(2));
    const Lines sent = m_board->peer.lineTexts();
    // The tool table is asked for exactly once, and ahead of the settings. Its answer is therefore
    // in before the holders can be shown.
    QCOMPARE(sent.count("$#"), 1);
    QVERIFY(sent.indexOf("$#") < sent.indexOf("$$"));
    for (const char *name :
        { "tableViewTools", "pushButtonApplyTools", "checkBoxToolMeasureAfterToolChange" })
        QVERIFY2(!child<QWidget>(m_dialog, name)->isEnabled(), name);

    // The reading text came in yellow; a page change may have cleared it
    // since, keeping its colour.
    QCOMPARE(child<QLabel>(m_dialog, "labelToolTableSyncStatus")->styleSheet(),
        QStringLiteral("QLabel { color: yellow; }"));

    // The comparison can now be made. No holders are stored and the slots are all zero, so it ends
    // with an empty status and not with the mismatch.
    releaseSettings();
    QTRY_VERIFY(isReady(m_dialog));
    QVERIFY(child<QWidget>(m_dialog, "tableViewTools")->isEnabled());
    QVERIFY(child<QWidget>(m_dialog, "pushButtonApplyTools")->isEnabled());
    QCOMPARE(child<QLabel>(m_dialog, "labelToolTableSyncStatus")->text(), QString());
}

void TestFrmAtc::applyWritesEverySlotAndStoresTheHolders()
{
    storeTool(7, 3);
    storeTool(2, 1.5);
    frmAtc *dialog = open();
    // The index of the box is the basket size itself, so index 3 gives three holders, numbered 1
    // to 3.
    child<QComboBox>(dialog, "toolBusketSizeCBox")->setCurrentIndex(3);
    QAbstractItemModel *holders = child<QTableView>(dialog, "tableViewTools")->model();
    QCOMPARE(holders->rowCount(), 3);
    // Column 1 is the tool number and column 3 the measured length. Row 1 is left untouched, to be
    // written as an empty slot.
    QVERIFY(holders->setData(holders->index(0, 1), 7));
    QVERIFY(holders->setData(holders->index(0, 3), 12.5));
    QVERIFY(holders->setData(holders->index(2, 1), 2));
    QVERIFY(holders->setData(holders->index(2, 3), 40.0));
    QCOMPARE(child<QLabel>(dialog, "labelToolTableSyncStatus")->text(), mismatch);

    // Holders 1 and 3 send their length with the radius and number of their tool. Holder 2 and the
    // slots 4 to 8 beyond the basket are cleared, so nothing old remains in the controller.
    click(dialog, "pushButtonApplyTools");
    QCOMPARE(sentLines(),
        (Lines { "G21", "G10L1P1Z12.5R3T7", "G21", "G10L1P2Z0R0T0", "G21", "G10L1P3Z40R1.5T2",
            "G21", "G10L1P4Z0R0T0", "G21", "G10L1P5Z0R0T0", "G21", "G10L1P6Z0R0T0", "G21",
            "G10L1P7Z0R0T0", "G21", "G10L1P8Z0R0T0", "$#" }));
    const QMap<int, QPair<double, int>> stored { { 1, { 12.5, 7 } }, { 2, { 0.0, 0 } },
        { 3, { 40.0, 2 } } };
    QCOMPARE(storedHolders(), stored);
    QCOMPARE(scalar(QStringLiteral("SELECT basket_size FROM tc_params")), QVariant(3));
    // After storing, the rows of the model must carry the ids that the database gave them, in the
    // same order; these tie a shown holder to its stored row.
    const QList<ToolHolderEntry> rows = ToolHolderEntry::selectByController(controllerId());
    for (int row = 0; row < rows.size(); ++row)
        QCOMPARE(qobject_cast<ToolHolderModel *>(holders)->idAt(row), rows.at(row).id());
    // What the controller now reports is what was written.
    QTRY_COMPARE(child<QLabel>(dialog, "labelToolTableSyncStatus")->text(), QString());
}

void TestFrmAtc::readBackIsComparedAsWritten_data()
{
    // Lengths are compared in the form in which they are sent, with six significant digits.
    // 1234.567 is sent as 1234.57 and equals a reported 1234.570, while 12.5001 still has six
    // digits and differs from 12.5.
    QTest::addColumn<double>("measured");
    QTest::addColumn<QByteArray>("reported");
    QTest::addColumn<QByteArray>("tool");
    QTest::addColumn<bool>("matches");
    QTest::newRow("same length") << 12.5 << QByteArray("12.500") << QByteArray("7") << true;
    QTest::newRow("a ten-thousandth longer")
        << 12.5 << QByteArray("12.5001") << QByteArray("7") << false;
    QTest::newRow("six significant digits written")
        << 1234.567 << QByteArray("1234.570") << QByteArray("7") << true;
    QTest::newRow("another tool") << 12.5 << QByteArray("12.500") << QByteArray("8") << false;
}

void TestFrmAtc::readBackIsComparedAsWritten()
{
    QFETCH(double, measured);
    QFETCH(QByteArray, reported);
    QFETCH(QByteArray, tool);
    QFETCH(bool, matches);
    storeTool(7, 3);
    storeHolder(1, 7, measured);
    storeParams(1, 1);
    // The slot is set before opening, so the first read-back already finds the reported values and
    // no edit is needed to cause a comparison.
    setSlot(1, reported, "3.000", tool);
    const QLabel *status = child<QLabel>(open(), "labelToolTableSyncStatus");
    QCOMPARE(status->text(), matches ? QString() : mismatch);
    if (!matches)
        QCOMPARE(status->styleSheet(), QStringLiteral("QLabel { color: red; }"));
}

void TestFrmAtc::basketSizeRemovesAndAddsHolders()
{
    storeTool(7, 3);
    // Holder n gets length n, so a line shows which holder it came from: holder 2 with tool 7 is
    // expected as "Z2R3T7".
    for (int holder = 1; holder <= 5; ++holder)
        storeHolder(holder, holder == 2 ? 7 : 0, holder);
    storeParams(0, 5);
    frmAtc *dialog = open();
    auto *basket = child<QComboBox>(dialog, "toolBusketSizeCBox");
    // Nine entries, for the sizes 0 to 8 that the controller's 8 slots allow.
    QCOMPARE(basket->count(), 9);
    QCOMPARE(basket->currentIndex(), 5);
    QAbstractItemModel *holders = child<QTableView>(dialog, "tableViewTools")->model();

    // Shrinking drops the rows from the table at once, but the database keeps its five holders
    // until Apply.
    basket->setCurrentIndex(3);
    QCOMPARE(holders->rowCount(), 3);
    QCOMPARE(storedHolders().size(), 5);
    click(dialog, "pushButtonApplyTools");
    QCOMPARE(sentLines(),
        (Lines { "G21", "G10L1P1Z1R0T0", "G21", "G10L1P2Z2R3T7", "G21", "G10L1P3Z3R0T0", "G21",
            "G10L1P4Z0R0T0", "G21", "G10L1P5Z0R0T0", "G21", "G10L1P6Z0R0T0", "G21", "G10L1P7Z0R0T0",
            "G21", "G10L1P8Z0R0T0", "$#" }));
    QCOMPARE(storedHolders().keys(), (QList<int> { 1, 2, 3 }));
    QCOMPARE(scalar(QStringLiteral("SELECT basket_size FROM tc_params")), QVariant(3));

    // Growing again adds new holders, not the removed ones: holder 5 had length 5 and now starts
    // at 0.
    basket->setCurrentIndex(5);
    QCOMPARE(holders->rowCount(), 5);
    QCOMPARE(holders->data(holders->index(4, 3), Qt::EditRole).toDouble(), 0.0);
    click(dialog, "pushButtonApplyTools");
    QCOMPARE(storedHolders().keys(), (QList<int> { 1, 2, 3, 4, 5 }));
    const auto *model = qobject_cast<ToolHolderModel *>(holders);
    // An id other than 0 shows that the added rows took over the ids of their inserted records.
    QVERIFY(model->idAt(3) != 0 && model->idAt(4) != 0);
    QCOMPARE(scalar(QStringLiteral("SELECT basket_size FROM tc_params")), QVariant(5));
}

void TestFrmAtc::duplicatedToolWritesAndStoresNothing()
{
    storeTool(3, 1);
    storeTool(4, 2);
    storeHolder(1, 3, 10);
    storeHolder(2, 4, 20);
    storeParams(0, 2);
    frmAtc *dialog = open();
    QAbstractItemModel *holders = child<QTableView>(dialog, "tableViewTools")->model();
    // Holder 2 now names tool 3, which holder 1 has already. The edit is accepted in the table,
    // and the conflict comes up only when OK is pressed.
    QVERIFY(holders->setData(holders->index(1, 1), 3));
    const auto stored = storedHolders();
    // Writes the file before it is read, so that a difference found later can come only from the
    // dialog.
    mainWindow()->saveCncSettings();
    const auto file = cncFile();

    QString title;
    // The handler runs while the box is open. The title is read first, because pressing the button
    // closes the box.
    support::ModalAnswers answers({ [&title](QWidget *box) {
        title = box->windowTitle();
        support::press(QMessageBox::Ok)(box);
    } });
    clickButton(dialog, QDialogButtonBox::Ok);
    QCOMPARE(answers.texts, QStringList { "Tool 3 duplicated in several holders!" });
    QCOMPARE(title, QStringLiteral("Tool duplicated"));
    // The dialog must stay open for the user to correct the tool; nothing may be sent, stored or
    // written to the file meanwhile.
    QVERIFY(dialog->isVisible());
    QCOMPARE(sentLines(), Lines());
    QCOMPARE(storedHolders(), stored);
    QCOMPARE(cncFile(), file);
}

namespace {

// The change made in the table before the refused write. The test data carries it as an int, so
// the type need not be known to Qt's meta types.
enum HolderEdit {
    EditLength,
    GrowBasket,
    ShrinkBasket,
};

} // namespace

void TestFrmAtc::refusedStoreSendsNothing_data()
{
    QTest::addColumn<QString>("refused");
    QTest::addColumn<int>("edit");
    QTest::addColumn<bool>("onPageChange");
    // The holder numbers stored once the write was refused, and once applied
    // again.
    QTest::addColumn<QList<int>>("stored");
    QTest::addColumn<QList<int>>("storedAtLast");
    QTest::addColumn<QByteArray>("slot1");
    // Most rows expect both holders to remain after the refusal, since the first attempt must
    // leave the database as it was.
    const QList<int> both { 1, 2 };
    QTest::newRow("an edited holder") << "BEFORE UPDATE ON tool_holders" << int(EditLength) << false
                                      << both << both << QByteArray("Z20R3T7");
    QTest::newRow("an edited holder, on a page change")
        << "BEFORE UPDATE ON tool_holders" << int(EditLength) << true << both << both
        << QByteArray("Z20R3T7");
    QTest::newRow("an added holder") << "BEFORE INSERT ON tool_holders" << int(GrowBasket) << false
                                     << both << QList<int> { 1, 2, 3 } << QByteArray("Z12.5R3T7");
    // Holder 2 is to go but the delete is refused, so 1 and 2 stay stored; the second Apply leaves
    // holder 1 alone.
    QTest::newRow("a removed holder")
        << "BEFORE DELETE ON tool_holders" << int(ShrinkBasket) << false << both << QList<int> { 1 }
        << QByteArray("Z12.5R3T7");
    // The holder added before it is not stored either.
    QTest::newRow("the basket size") << "BEFORE UPDATE ON tc_params" << int(GrowBasket) << false
                                     << both << QList<int> { 1, 2, 3 } << QByteArray("Z12.5R3T7");
}

// The holders are stored before anything is sent: a write the database
// refuses is told, keeps the table and its unsaved mark, and sends nothing.
void TestFrmAtc::refusedStoreSendsNothing()
{
    QFETCH(QString, refused);
    QFETCH(int, edit);
    QFETCH(bool, onPageChange);
    storeTool(7, 3);
    storeHolder(1, 7, 12.5);
    storeHolder(2, 0, 0);
    storeParams(1, 2);
    frmAtc *dialog = open();
    auto *list = child<QListWidget>(dialog, "listWidgetAtc");
    // Puts the list on the holders row, so that leaving it counts as a page change and the final
    // check can tell whether the list stayed there.
    clickRow(list, 4);
    auto *holders
        = qobject_cast<ToolHolderModel *>(child<QTableView>(dialog, "tableViewTools")->model());
    auto *basket = child<QComboBox>(dialog, "toolBusketSizeCBox");
    switch (edit) {
    case EditLength:
        QVERIFY(holders->setData(holders->index(0, 3), 20.0));
        break;
    case GrowBasket:
        basket->setCurrentIndex(3);
        break;
    case ShrinkBasket:
        basket->setCurrentIndex(1);
        break;
    }
    // A copy of the rows as edited; after the refusal the table must still show these and not
    // reload the stored ones.
    const QList<ToolHolderEntry> shown = holders->entries();
    // Comes after the tables are filled, since the helpers above write to the same tables and
    // would be refused too.
    QVERIFY(refuseWrites(refused));

    QString title;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    const auto critical = [&](QWidget *box) {
        title = box->windowTitle();
        icon = qobject_cast<QMessageBox *>(box)->icon();
        support::press(QMessageBox::Ok)(box);
    };
    {
        QList<support::ModalAnswers::Handler> handlers { critical };
        // A page change first asks whether to save, so that box is answered with Ok before the
        // message about the failed store appears.
        if (onPageChange)
            handlers.prepend(support::press(QMessageBox::Ok));
        // Lives just for this block: the second Apply further down is expected to succeed without
        // any box to answer.
        support::ModalAnswers answers(handlers);
        if (onPageChange)
            clickRow(list, 2);
        else
            click(dialog, "pushButtonApplyTools");
        QCOMPARE(answers.texts.size(), onPageChange ? 2 : 1);
        QCOMPARE(answers.texts.last(), holdersNotStored);
    }
    QCOMPARE(title, QStringLiteral("Tool holders"));
    QCOMPARE(icon, QMessageBox::Critical);
    QCOMPARE(sentLines(), Lines());
    QTEST(storedHolders().keys(), "stored");
    // Holder 1 keeps its old length of 12.5 in the database even where the table shows 20.
    QCOMPARE(storedHolders().value(1), qMakePair(12.5, 7));
    QVERIFY(holders->isDirty());
    QCOMPARE(holders->rowCount(), shown.size());
    for (int row = 0; row < shown.size(); ++row) {
        QCOMPARE(holders->entryAt(row).holderNo(), shown.at(row).holderNo());
        QCOMPARE(holders->entryAt(row).measuredLength(), shown.at(row).measuredLength());
    }
    // The page with the rows stays shown.
    QCOMPARE(list->currentRow(), 4);
    QCOMPARE(child<QStackedWidget>(dialog, "stackedWidgetAtc")->currentIndex(), 4);

    QVERIFY(allowWrites());
    // The same edits go through once writes are allowed, without being entered again: the unsaved
    // mark kept them due for storing.
    click(dialog, "pushButtonApplyTools");
    QFETCH(QByteArray, slot1);
    QCOMPARE(sentLines(), slotWrites({ { 1, slot1 } }));
    QTEST(storedHolders().keys(), "storedAtLast");
    // The map joins rows that share a number. Equal counts prove that the second attempt did not
    // insert a holder twice.
    QCOMPARE(ToolHolderEntry::selectByController(controllerId()).size(), storedHolders().size());
    QVERIFY(!holders->isDirty());
}

// Holder N is written to slot N and compared with it, whatever numbers the
// basket lacks; a holder added to the basket fills the first gap.
void TestFrmAtc::holdersGoToTheSlotsOfTheirNumbers()
{
    storeTool(7, 3);
    storeTool(8, 2);
    storeHolder(1, 7, 12.5);
    storeHolder(2, 0, 0);
    // Number 3 is left out on purpose, so the third row of the table is holder 4. Its place in the
    // table and its slot thus differ.
    storeHolder(4, 8, 30);
    storeParams(1, 3);
    setSlot(1, "12.500", "3.000", "7");
    setSlot(4, "30.000", "2.000", "8");
    frmAtc *dialog = open();
    const auto *status = child<QLabel>(dialog, "labelToolTableSyncStatus");
    QCOMPARE(status->text(), QString());
    QAbstractItemModel *holders = child<QTableView>(dialog, "tableViewTools")->model();
    QCOMPARE(holders->headerData(2, Qt::Vertical).toInt(), 4);

    // Row 2 is holder 4, so the change must be compared with and written to slot 4, while slot 3
    // is cleared.
    QVERIFY(holders->setData(holders->index(2, 3), 31.0));
    QCOMPARE(status->text(), mismatch);
    click(dialog, "pushButtonApplyTools");
    QCOMPARE(sentLines(), slotWrites({ { 1, "Z12.5R3T7" }, { 4, "Z31R2T8" } }));
    QTRY_COMPARE(status->text(), QString());

    // The new holder is added as the last row but gets number 3, the first free one. It is empty,
    // so the lines sent are the same as before.
    child<QComboBox>(dialog, "toolBusketSizeCBox")->setCurrentIndex(4);
    QCOMPARE(holders->headerData(3, Qt::Vertical).toInt(), 3);
    click(dialog, "pushButtonApplyTools");
    QCOMPARE(sentLines(), slotWrites({ { 1, "Z12.5R3T7" }, { 4, "Z31R2T8" } }));
    // A list and not a map, so that the order of the selection and any doubled number would show.
    QList<int> numbers;
    for (const ToolHolderEntry &holder : ToolHolderEntry::selectByController(controllerId()))
        numbers << holder.holderNo();
    QCOMPARE(numbers, (QList<int> { 1, 2, 3, 4 }));
}

void TestFrmAtc::toolChangeTypeRewritesTheSlots()
{
    // Two slots keep the expected lines short; cleanup sets the count back to 8.
    Managers::cncInfo()->setToolCount(2);
    storeTool(7, 3);
    storeHolder(1, 7, 12.5);
    frmAtc *dialog = open();
    // The changer's default ports are in no conflict: no box comes.
    support::ModalAnswers unexpected({ support::press(QMessageBox::Ok) });
    auto *page = dialog->findChild<ToolChangeWidget *>();
    auto *type = child<QComboBox>(page, "toolChangeTypeComboBox");
    const QListWidgetItem *holdersRow = child<QListWidget>(dialog, "listWidgetAtc")->item(4);
    // No changer parameters are stored yet, and without a type the holders cannot be chosen.
    QVERIFY(!choosable(holdersRow));

    // Changing to the manual type clears both slots in the controller, but the holder stays
    // stored: the change back to the automatic type writes 12.5 again without any entry by the
    // user.
    type->setCurrentIndex(type->findData(2));
    QVERIFY(page->apply());
    QCOMPARE(sentLines(), (Lines { "G21", "G10L1P1Z0R0T0", "G21", "G10L1P2Z0R0T0" }));
    QVERIFY(!choosable(holdersRow));

    type->setCurrentIndex(type->findData(1));
    QVERIFY(page->apply());
    QCOMPARE(sentLines(), (Lines { "G21", "G10L1P1Z12.5R3T7", "G21", "G10L1P2Z0R0T0" }));
    QVERIFY(choosable(holdersRow));
    QCOMPARE(unexpected.texts, QStringList());
}

void TestFrmAtc::pageChangeAsksForUnsavedHolders_data()
{
    QTest::addColumn<bool>("save");
    QTest::newRow("saved") << true;
    QTest::newRow("discarded") << false;
}

void TestFrmAtc::pageChangeAsksForUnsavedHolders()
{
    QFETCH(bool, save);
    storeTool(7, 3);
    storeHolder(1, 7, 12.5);
    storeParams(1, 1);
    frmAtc *dialog = open();
    auto *list = child<QListWidget>(dialog, "listWidgetAtc");
    clickRow(list, 4);
    QCOMPARE(list->currentRow(), 4);
    QAbstractItemModel *holders = child<QTableView>(dialog, "tableViewTools")->model();
    QVERIFY(holders->setData(holders->index(0, 3), 20.0));

    // What had reached the database, and the line queued, when the next
    // page showed: the queue keeps the order.
    QMap<int, QPair<double, int>> storedWhenShown;
    // Runs at the moment the next page appears. It notes what is stored by then and queues a
    // marker line, so a slot write received before the marker was queued before the page changed.
    connect(child<QStackedWidget>(dialog, "stackedWidgetAtc"), &QStackedWidget::currentChanged,
        dialog, [&] {
            storedWhenShown = storedHolders();
            Managers::controller()->send(QStringLiteral("$SHOWN"));
        });
    // One box is expected. The second answer lets the test go on if another one comes, and the
    // count of texts then shows it.
    support::ModalAnswers answers({ support::press(save ? QMessageBox::Ok : QMessageBox::Cancel),
        support::press(QMessageBox::Cancel) });
    clickRow(list, 2);
    QCOMPARE(answers.texts, QStringList { notSaved });
    QCOMPARE(child<QStackedWidget>(dialog, "stackedWidgetAtc")->currentIndex(), 2);
    const double expected = save ? 20.0 : 12.5;
    QCOMPARE(storedWhenShown.value(1).first, expected);
    QVERIFY(m_board->waitForLine("$SHOWN"));
    const Lines sent = m_board->peer.lineTexts();
    const int written = sent.indexOf("G10L1P1Z20R3T7");
    // indexOf gives -1 for a line that was not sent, which would also count as lying before the
    // marker, so the index is checked for 0 or more first.
    QCOMPARE(written >= 0 && written < sent.indexOf("$SHOWN"), save);

    // Coming back must not ask again. After a discard the table shows the stored 12.5 and not the
    // rejected 20; after saving it shows 20.
    clickRow(list, 4);
    QCOMPARE(answers.texts.size(), 1);
    QCOMPARE(holders->data(holders->index(0, 3), Qt::EditRole).toDouble(), expected);
}

void TestFrmAtc::measureTemplateIsTheStoredText()
{
    m_dialog = new frmAtc(mainWindow());
    const QString text
        = child<QTableWidget>(m_dialog, "tableWidgetToolMeasureMacro")->item(0, 0)->text();
    // The size, the count of line breaks and the ending narrow down a difference; the hash below
    // then covers each character of the template.
    QCOMPARE(text.size(), 1029);
    QCOMPARE(text.count('\n'), 43);
    QVERIFY(text.endsWith("\nG1Z{startZ}F{probeFastRateZ}\nF{gcodeFeedRate}\n"));
    QCOMPARE(QCryptographicHash::hash(text.toUtf8(), QCryptographicHash::Md5).toHex(),
        QByteArray("9a72c327e2932ddcf69b7528e361ab26"));
}

void TestFrmAtc::measureMacroIsGenerated_data()
{
    QTest::addColumn<int>("axis");
    QTest::addColumn<double>("pulloff");
    QTest::addColumn<QStringList>("lines");
    // Six holders give toolsNumber 6, and the probing distance is the travel of the chosen axis:
    // 150 for Z and 300 for X.
    QTest::newRow("probing Z") << 2 << 1.0
                               << QStringList { "{var toolsNumber = 6}", "{var probeMposX = 100}",
                                      "{var probeMposZ = -50}", "{var probeFastRateXY = 2000}",
                                      "{var probeAxis = \"Z\"}", "{var probeSearchRate = 100}",
                                      "{var probeLocateRate = 10}", "{var probePulloff = 1}",
                                      "{var probeDistance = 150}" };
    // The pull-off box ends at 99.999, so the stored 100 is cut to that value before it reaches
    // the macro.
    QTest::newRow("probing X, a pull-off beyond its range")
        << 0 << 100.0
        << QStringList { "{var probeAxis = \"X\"}", "{var probePulloff = 99.999}",
               "{var probeDistance = 300}" };
}

void TestFrmAtc::measureMacroIsGenerated()
{
    QFETCH(int, axis);
    QFETCH(double, pulloff);
    QFETCH(QStringList, lines);
    storeTool(7, 3);
    for (int holder = 1; holder <= 6; ++holder)
        storeHolder(holder, 0, 0);
    // A reference to the live settings. The dialog fills its boxes from them as it opens, so they
    // have to be set before open().
    AtcToolMeasure &measure = mainWindow()->currentCncSettings().atcToolMeasure;
    measure.atcToolMeasureEnable = true;
    measure.atcToolMeasureXPos = 100;
    measure.atcToolMeasureYPos = 200;
    measure.atcToolMeasureZPos = -50;
    measure.atcToolMeasureAxis = axis;
    measure.atcToolMeasureProbePulloff = pulloff;
    // The application leaves debug lines out unless asked for them.
    logger::setQtDebugEnabled(true);
    support::MessageLog log;
    frmAtc *dialog = open();
    // Switched off as soon as the dialog is filled, so that the later steps and tests do not write
    // debug lines.
    logger::setQtDebugEnabled(false);
    QVERIFY(log.messages().contains(
        QStringLiteral("debug: doubleSpinBoxProbePulloffDistance range: 0.001 99.999")));
    QVERIFY(log.messages().contains(
        QStringLiteral("debug: doubleSpinBoxProbeMachinePosY range: -400 400")));
    // Brings the measuring page forward directly, without a click in the list, so that its button
    // is visible for the click below.
    child<QStackedWidget>(dialog, "stackedWidgetAtc")
        ->setCurrentWidget(child<QWidget>(dialog, "toolLengthMeasure"));
    click(dialog, "pushButtonToolMeasureGenerateMacro");
    const QStringList generated = child<QTableWidget>(dialog, "tableWidgetToolMeasureMacro")
                                      ->item(0, 0)
                                      ->text()
                                      .split('\n');
    // The template has 43 line breaks and ends with one, so splitting gives 44 parts, the last of
    // them empty. Generating keeps that number.
    QCOMPARE(generated.size(), 44);
    for (const QString &line : lines)
        QVERIFY2(generated.contains(line), qPrintable(line));
    QCOMPARE(sentLines(), Lines());
}

void TestFrmAtc::measureMacroIsSavedByItsUuid()
{
    // Another macro of the same name, found first by name.
    const QUuid otherId(QStringLiteral("{00000000-0000-0000-0000-000000000001}"));
    MacroManager *macros = Managers::macroManager();
    macros->addUserMacro(new MacroAction(otherId, 0, 2, QStringLiteral("M421"),
        QStringLiteral("mine"), QStringLiteral("G0X1"), QKeySequence()));
    // Stored beforehand under the same name, so that saving by name instead of by id would
    // overwrite this macro; its script is compared further down.
    macros->saveUserMacroById(otherId);
    mainWindow()->currentCncSettings().atcToolMeasure.atcToolMeasureEnable = true;
    frmAtc *dialog = open();
    // The settings started out fresh for this test, so the id was given to the macro while the
    // dialog opened.
    const QUuid id = mainWindow()->currentCncSettings().atcToolMeasure.atcToolMeasureMacroId;
    QVERIFY(!id.isNull());
    click(dialog, "pushButtonToolMeasureGenerateMacro");
    click(dialog, "pushButtonToolMeasureSaveMacro");
    // Saved twice on purpose: the second save must update the row of the first, and the count
    // below has to stay 1.
    click(dialog, "pushButtonToolMeasureSaveMacro");

    const QString row = QStringLiteral("SELECT %1 FROM macros WHERE uuid = '%2'");
    QCOMPARE(scalar(row.arg("COUNT(*)", id.toString())), QVariant(1));
    QCOMPARE(scalar(row.arg("name", id.toString())).toString(), QStringLiteral("M421"));
    QCOMPARE(scalar(row.arg("hidden", id.toString())).toInt(), 1);
    QCOMPARE(scalar(row.arg("controller_id", id.toString())).toInt(), controllerId());
    // A basket never set has a holder for each of the board's 8 slots.
    QVERIFY(
        scalar(row.arg("script", id.toString())).toString().startsWith("{var toolsNumber = 8}"));
    QCOMPARE(scalar(row.arg("script", otherId.toString())).toString(), QStringLiteral("G0X1"));

    child<QDoubleSpinBox>(dialog, "doubleSpinBoxProbeMachinePosX")->setValue(25);
    clickButton(dialog, QDialogButtonBox::Ok);
    QTRY_VERIFY(!m_dialog);
    QCOMPARE(scalar(row.arg("COUNT(*)", id.toString())), QVariant(1));
    const auto file = cncFile();
    // Finds a key by its ending, whatever group stands before it. A key that is not found gives an
    // invalid value, which reads as 0 and fails the comparison with 25.
    const auto key = [&file](const char *name) {
        for (auto it = file.cbegin(); it != file.cend(); ++it) {
            if (it.key().endsWith(QLatin1String(name)))
                return it.value();
        }
        return QVariant();
    };
    QCOMPARE(key("AtcToolMeasure/atcToolMeasureXPos").toDouble(), 25.0);
    QCOMPARE(key("AtcToolMeasure/atcToolMeasureEnable").toBool(), true);
    QCOMPARE(QUuid(key("AtcToolMeasure/atcToolMeasureMacroId").toString()), id);
    // The macros table is not among those that init empties, so the added macro has to be removed
    // here.
    macros->removeMacro(otherId);
}

void TestFrmAtc::cancelStoresNothing()
{
    storeTool(7, 3);
    storeHolder(1, 7, 12.5);
    storeParams(1, 1);
    // The file is written before the dialog opens, so that it already matches the current settings
    // and a later difference must come from the dialog.
    mainWindow()->saveCncSettings();
    const auto file = cncFile();
    const QVariant macroRows = scalar(QStringLiteral("SELECT COUNT(*) FROM macros"));
    const QVariant params = scalar(QStringLiteral("SELECT basket_size FROM tc_params"));
    frmAtc *dialog = open();
    QAbstractItemModel *holders = child<QTableView>(dialog, "tableViewTools")->model();
    // Three kinds of edit follow, a holder, the basket size and a probing position. They are kept
    // in different places, and Cancel has to leave each of them alone.
    QVERIFY(holders->setData(holders->index(0, 3), 20.0));
    child<QComboBox>(dialog, "toolBusketSizeCBox")->setCurrentIndex(4);
    child<QDoubleSpinBox>(dialog, "doubleSpinBoxProbeMachinePosX")->setValue(25);

    clickButton(dialog, QDialogButtonBox::Cancel);
    QTRY_VERIFY(!m_dialog);
    QCOMPARE(sentLines(), Lines());
    QCOMPARE(storedHolders(), (QMap<int, QPair<double, int>> { { 1, { 12.5, 7 } } }));
    QCOMPARE(scalar(QStringLiteral("SELECT basket_size FROM tc_params")), params);
    QCOMPARE(scalar(QStringLiteral("SELECT COUNT(*) FROM macros")), macroRows);
    // The position is still the 0 of the fresh settings, so the dialog did not write its box into
    // them while it was open.
    QCOMPARE(mainWindow()->currentCncSettings().atcToolMeasure.atcToolMeasureXPos, 0.0);
    QCOMPARE(cncFile(), file);
}

void TestFrmAtc::linkDropDisablesTheHoldersPage()
{
    storeTool(7, 3);
    storeHolder(1, 7, 12.5);
    storeParams(1, 1);
    frmAtc *dialog = open();
    const auto *status = child<QLabel>(dialog, "labelToolTableSyncStatus");
    const auto *table = child<QWidget>(dialog, "tableViewTools");
    QVERIFY(table->isEnabled());

    // The simulated controller goes on listening after the drop, and the application connects to
    // it again without help from the test.
    m_board->peer.dropConnection();
    QTRY_COMPARE(status->text(), QStringLiteral("No connection with CNC controller"));
    QCOMPARE(status->styleSheet(), QStringLiteral("QLabel { color: red; }"));
    QVERIFY(!table->isEnabled());
    QVERIFY(!child<QWidget>(dialog, "pushButtonApplyTools")->isEnabled());

    // Connecting again takes a while, so this wait has the longer bound. The page comes back only
    // after the tool table has been read anew.
    QTRY_VERIFY_WITH_TIMEOUT(table->isEnabled(), support::waitBoundMs);
    // The lines from opening were dropped in open(), so a "$#" found here belongs to the new
    // connection.
    QVERIFY(m_board->peer.lineTexts().contains("$#"));
    // Holder 1 has tool 7 and length 12.5 while the slots are zero, so the new read-back ends in a
    // mismatch.
    QCOMPARE(status->text(), mismatch);
}

// The list takes the focus as the window opens, or by Tab: its cursor on the
// first row chooses no page; a key then chooses as a click does.
void TestFrmAtc::listFocusKeepsThePageShown()
{
    storeParams(1, 0);
    frmAtc *dialog = open();
    auto *list = child<QListWidget>(dialog, "listWidgetAtc");
    const auto *pages = child<QStackedWidget>(dialog, "stackedWidgetAtc");
    // A widget gets the keyboard focus only in the active window, so the window is activated and
    // waited for first.
    dialog->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(dialog));
    list->setFocus(Qt::TabFocusReason);
    QTRY_VERIFY(list->hasFocus());
    // Taking the focus must not make row 0 current, since that would switch away from the page in
    // front.
    QCOMPARE(pages->currentIndex(), 4);
    QCOMPARE(list->currentRow(), -1);

    // With no current row, the first Down chooses row 0, and the page follows it.
    QTest::keyClick(list, Qt::Key_Down);
    QCOMPARE(list->currentRow(), 0);
    QCOMPARE(pages->currentIndex(), 0);
}

void TestFrmAtc::fitsTheScreen_data()
{
    // An invalid size means that no earlier dialog is opened, and the form's own size is tested.
    QTest::addColumn<QSize>("keptSize");
    QTest::newRow("the form's size") << QSize();
    QTest::newRow("a size kept from a larger screen") << QSize(1600, 1200);
}

// OK and Cancel stay on the screen: the window is no larger than the room
// the screen leaves for windows, and its pages scroll.
void TestFrmAtc::fitsTheScreen()
{
    QFETCH(QSize, keptSize);
    if (keptSize.isValid()) {
        // A first dialog is enlarged and closed so that its size can be kept for the next one.
        // Waiting until it is gone makes sure that closing has finished before the second is
        // opened.
        QPointer<frmAtc> larger = new frmAtc(mainWindow());
        larger->show();
        larger->resize(keptSize);
        larger->close();
        QTRY_VERIFY(!larger);
    }
    frmAtc *dialog = open();
    // The available geometry leaves out panels and docks of the desktop, and the frame geometry
    // includes the title bar, so the window must fit with its whole frame.
    const QRect room = dialog->screen()->availableGeometry();
    const QRect shown = dialog->frameGeometry();
    QVERIFY2(room.contains(shown),
        qPrintable(QStringLiteral("%1,%2 %3x%4 on %5x%6")
                       .arg(shown.x())
                       .arg(shown.y())
                       .arg(shown.width())
                       .arg(shown.height())
                       .arg(room.width())
                       .arg(room.height())));
    const auto *buttons = child<QDialogButtonBox>(dialog, "buttonBoxAtc");
    // The buttons are checked one by one in screen coordinates, because a window of the right size
    // could still lay them out beyond its visible part.
    for (const QAbstractButton *button : buttons->buttons())
        QVERIFY(room.contains(QRect(button->mapToGlobal(QPoint()), button->size())));
    // A portrait screen 768 pixels wide holds the list and any page.
    QVERIFY(dialog->minimumSizeHint().width() <= 768);
}

int main(int argc, char *argv[]) { return runInApplication<TestFrmAtc>(argc, argv); }
#include "tst_frmatc.moc"
