/*
 * Drives the tool change settings widgets and the tool database page against a scripted board and
 * the application's database. Records travel from ToolChangeParams through loadParams() into the
 * widgets and come back through storeParams(), or go through apply() into rows that the tests read
 * with plain SQL. One board is connected at the start and serves the whole run, so the
 * configuration and the database are shared state; init() puts the axis bitmap back and empties
 * tc_params before a test starts. Widgets read the configuration while they are built, so a test
 * sets it up first.
 */
#include "app/managers.h"
#include "controller/cncinfo.h"
#include "controller/config/config.h"
#include "settings/database/mainprovider.h"
#include "settings/database/settingsbase.h"
#include "settings/database/toolchangesettings.h"
#include "settings/database/tooldbentry.h"
#include "settings/database/toolholderentry.h"
#include "support/messagelog.h"
#include "support/modalanswers.h"
#include "support/unexpectedwindows.h"
#include "tools/toolchangeautowidget.h"
#include "tools/toolchangewidget.h"
#include "tools/tooldatabasemodel.h"
#include "tools/tooldatabasewidget.h"
#include "ui/panels/pagebench.h"
#include "ui/panels/panelboard.h"

#include <QCheckBox>
#include <QComboBox>
#include <QPushButton>
#include <QSignalSpy>
#include <QSqlQuery>
#include <QtTest>

#include <memory>

namespace {

// Number of the setting read as a bitmap of rotary axes. Bit 0 stands for X and bit 2 for Z, so
// the value 5 offers exactly these two.
constexpr int rotaryAxes = 376;

QStringList itemTexts(const QWidget *root, const char *name)
{
    const auto *combo = root->findChild<QComboBox *>(QLatin1String(name));
    QStringList texts;
    for (int i = 0; i < combo->count(); ++i)
        texts << combo->itemText(i);
    return texts;
}

// Selects by item data, not by text or position. findData() gives -1 for an absent value, which
// clears the selection and makes the check below fail with the combo's name. The check returns
// from this helper alone: the calling test is marked failed but runs on.
void choose(QWidget *root, const char *name, const QVariant &data)
{
    auto *combo = root->findChild<QComboBox *>(QLatin1String(name));
    combo->setCurrentIndex(combo->findData(data));
    QVERIFY2(combo->currentIndex() >= 0, name);
}

// The number of the nth port (from 1) the combo offers, "No" aside.
int port(const QWidget *root, const char *name, int nth)
{
    const auto *combo = root->findChild<QComboBox *>(QLatin1String(name));
    for (int i = 0; i < combo->count(); ++i) {
        // The order of the two conditions matters: an item with negative data such as "No" (-1)
        // fails the first, so it does not use up a count. With No, I1 and I2 on offer, nth = 2
        // steps over No, counts down to 1 at I1 and returns the number of I2.
        if (combo->itemData(i).toInt() >= 0 && --nth == 0)
            return combo->itemData(i).toInt();
    }
    // Fewer than nth ports are on offer. The number is no port, so choose() fails on it instead of
    // picking something else.
    return -100;
}

void check(QWidget *root, const char *name, bool on)
{
    root->findChild<QCheckBox *>(QLatin1String(name))->setChecked(on);
}

SettingsBase *database() { return applicationDatabase(); }

int rowCount(const QString &table)
{
    // The result is owned here, hence the unique_ptr. A query that yields no row counts as -1,
    // which keeps it from passing for an empty table where a test expects 0.
    const std::unique_ptr<QSqlQuery> query(
        database()->executeSelect(QStringLiteral("SELECT COUNT(*) FROM %1").arg(table)));
    return query->next() ? query->value(0).toInt() : -1;
}

// A record whose every field of the changer settings differs from the
// defaults, with ports the board offers.
ToolChangeParams fullRecord()
{
    ToolChangeParams p;
    p.setBasketType(1);
    // The second of the axes offered under bitmap 5. A widget that fell back to its first item
    // would store X, and the round trip would show it.
    p.setRotaryAxis(QStringLiteral("Z"));
    p.setCarouselXMpos(1.5);
    p.setCarouselYMpos(2.5);
    p.setCarouselZMpos(-3.5);
    p.setLinBasketLocation(1);
    p.setLinBasketOrientation(1);
    // The six offsets run from 4 to 9 without a repeat, so two fields swapped on the way through
    // the widget come out as a difference.
    p.setMoveWithToolOffsetX(4);
    p.setMoveWithToolOffsetY(5);
    p.setMoveWithToolOffsetZ(6);
    p.setMoveWithoutToolOffsetX(7);
    p.setMoveWithoutToolOffsetY(8);
    p.setMoveWithoutToolOffsetZ(9);
    // The four outputs take the numbers 1 to 4, one each, for the same reason. The inputs have to
    // share, as the board offers I1 and I2 alone.
    p.setToolCtrlOutputId(1);
    p.setToolReleaseIfRlyOn(0);
    p.setNeedCheckToolSensors(1);
    p.setToolCatchInputId(1);
    p.setToolReleaseInputId(2);
    p.setEnableBlowTool(1);
    p.setBlowToolOutputId(2);
    p.setBlowToolIfRlyOn(0);
    p.setEnableBrushControl(1);
    p.setBrushCtrlOutputId(3);
    p.setBrushUpIfRlyOn(0);
    p.setBrushUpInputId(2);
    p.setBrushDownInputId(1);
    p.setEnableToolBasketControl(1);
    p.setBasketCtrlOutputId(4);
    p.setBasketOpenIfRlyOn(0);
    p.setBasketOnInputId(-1);
    p.setBasketOffInputId(1);
    return p;
}

} // namespace

// Qt Test runs initTestCase() once and init() before each test function, and again before each row
// of a data-driven one. The _data() functions fill the table from which the test of the same name
// fetches its columns.
class TestToolChangePages : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();

    void rotaryAxesFollowTheBitmap_data();
    void rotaryAxesFollowTheBitmap();
    void portsAreTheGeneralPurposeOnes();
    void rowsShowByBasketAndGroups();
    void everyFieldRoundTrips();
    void storedPortsNotOfferedAreKept();
    void conflicts_data();
    void conflicts();
    void basketButtonWithoutDialogDoesNothing();

    void pageWithoutChangerAppliesOneRow();
    void refusedApplySavesAndTellsNothing();
    void toolDatabasePageAppliesItsRows();

private:
    std::unique_ptr<PanelBoard> m_board;
    support::UnexpectedWindows m_unexpectedWindows;
};

void TestToolChangePages::initTestCase()
{
    QTRY_VERIFY(Application::instance()->mainWindow());
    // Inputs 1 to 3 free for general use, the third taken as a probe.
    QList<QByteArray> settings = withSetting(pageBoardSettings(), 376, 5);
    // 7 has bits 0 to 2 set, for inputs 1 to 3, and 4 is bit 2 alone, which takes input 3 as the
    // probe. That leaves I1 and I2 for the input combos.
    settings = withSetting(withSetting(settings, 374, 7), 19, 4);
    m_board = std::make_unique<PanelBoard>(settings);
    // Goes in before connect(), since hasAtc() is checked right after it. Index 1 puts the line
    // behind the first one of the answer.
    m_board->script.answers["$I"].insert(1, "[ATC]");
    QVERIFY(m_board->connect());
    QVERIFY(Managers::cncInfo()->hasAtc());
}

void TestToolChangePages::init()
{
    // Rows of the bitmap test change or remove this key, and a widget built later would offer
    // other axes. The tests also count rows in tc_params from zero.
    Managers::config()->set(rotaryAxes, 5);
    QVERIFY(database()->executeCommand(QStringLiteral("DELETE FROM tc_params;")));
}

void TestToolChangePages::rotaryAxesFollowTheBitmap_data()
{
    QTest::addColumn<QVariant>("bitmap");
    QTest::addColumn<QStringList>("axes");
    QTest::addColumn<bool>("warned");
    QTest::newRow("X and Z") << QVariant(5) << QStringList { "X", "Z" } << false;
    QTest::newRow("none") << QVariant(0) << QStringList() << false;
    QTest::newRow("no key") << QVariant() << QStringList() << false;
    // The same bits as in the first row, but held as a double. The type decides: nothing is
    // offered and a warning is logged, while a missing key is silent.
    QTest::newRow("not an integer") << QVariant(5.0) << QStringList() << true;
}

void TestToolChangePages::rotaryAxesFollowTheBitmap()
{
    QFETCH(QVariant, bitmap);
    QFETCH(bool, warned);
    controller::config::Config *config = Managers::config();
    // The value has to reach the configuration with its own type. Going through toInt() for 5.0
    // would turn the last row into the first.
    if (!bitmap.isValid())
        config->remove(rotaryAxes);
    else if (bitmap.type() == QVariant::Double)
        config->set(rotaryAxes, bitmap.toDouble());
    else
        config->set(rotaryAxes, bitmap.toInt());
    // Installed before the widget, as the axes are read and the warning is logged while the widget
    // is built.
    support::MessageLog log;
    ToolChangeAutoWidget widget;
    QTEST(itemTexts(&widget, "rotaryAxisComboBox"), "axes");
    QCOMPARE(log.warnings().join('\n').contains("Config variable is not int"), warned);

    ToolChangeParams stored;
    // A text that is no axis shows whether storeParams() writes the field at all. With X and Z on
    // offer a default record ends up as X, the first item; with no axes the field becomes empty.
    stored.setRotaryAxis(QStringLiteral("untouched"));
    widget.loadParams(ToolChangeParams());
    widget.storeParams(stored);
    QFETCH(QStringList, axes);
    QCOMPARE(stored.rotaryAxis(), axes.isEmpty() ? QString() : axes.first());
}

void TestToolChangePages::portsAreTheGeneralPurposeOnes()
{
    ToolChangeAutoWidget widget;
    const QRegularExpression outputName(QStringLiteral("^O\\d+$"));
    const QStringList inputs = itemTexts(&widget, "toolCatchInputComboBox");
    QCOMPARE(inputs, (QStringList { "No", "I1", "I2" }));
    QCOMPARE(itemTexts(&widget, "basketOffInputComboBox"), inputs);
    const QStringList outputs = itemTexts(&widget, "toolCtrlOutputComboBox");
    // An empty list would pass the loop below without a check. More than one output is also what
    // the conflict rows need, as they ask for port #2.
    QVERIFY(outputs.size() > 1);
    for (const QString &text : outputs)
        QVERIFY2(outputName.match(text).hasMatch(), qPrintable(text));
    QCOMPARE(itemTexts(&widget, "basketCtrlOutputComboBox"), outputs);
    QCOMPARE(
        itemTexts(&widget, "toolReleaseIfRlyOnComboBox"), (QStringList { "Enable", "Disable" }));
}

void TestToolChangePages::rowsShowByBasketAndGroups()
{
    ToolChangeAutoWidget widget;
    // The widget is not on screen here, so isVisible() would be false for its children whatever
    // the code did. isHidden() tells whether a child itself was hidden.
    const auto shown = [&widget](const char *name) {
        return !widget.findChild<QWidget *>(QLatin1String(name))->isHidden();
    };
    // Nothing is shown or hidden before a record is loaded.
    QVERIFY(shown("carouselSettingsWidget"));
    QVERIFY(shown("linBasketOrientationWidget"));

    ToolChangeParams record;
    // Type 1 is the carousel and 0 the linear basket. Location 1 shows the orientation row and
    // location 0 hides it.
    record.setBasketType(1);
    record.setLinBasketLocation(1);
    widget.loadParams(record);
    QVERIFY(shown("carouselSettingsWidget"));
    QVERIFY(shown("linearSettingsWidget"));
    QVERIFY(shown("linBasketOrientationWidget"));
    QVERIFY(!shown("toolSensorsWidget"));
    QVERIFY(!shown("basketControlWidget"));

    // Carousel to linear refreshes the orientation row; the other way not.
    choose(&widget, "linBasketLocationComboBox", 0);
    QVERIFY(!shown("linBasketOrientationWidget"));
    // Forces the row into the state that does not fit location 0, so that a refresh can be seen.
    // Going from type 1 to 0 hides it again; going from 0 to 1 leaves it as forced.
    widget.findChild<QWidget *>(QStringLiteral("linBasketOrientationWidget"))->show();
    choose(&widget, "basketTypeComboBox", 0);
    QVERIFY(!shown("carouselSettingsWidget"));
    QVERIFY(!shown("linBasketOrientationWidget"));
    widget.findChild<QWidget *>(QStringLiteral("linBasketOrientationWidget"))->show();
    choose(&widget, "basketTypeComboBox", 1);
    QVERIFY(shown("linBasketOrientationWidget"));

    check(&widget, "enableBlowToolCheckBox", true);
    QVERIFY(shown("blowToolWidget"));
}

// Writes the full record to the database, loads it into a widget, stores the widget into a fresh
// record and writes that too. Comparing the two rows as text covers loadParams(), storeParams()
// and the table's columns in one pass.
void TestToolChangePages::everyFieldRoundTrips()
{
    ToolChangeParamsSettings store;
    const int first = store.insert(fullRecord());
    QVERIFY(first > 0);
    ToolChangeAutoWidget widget;
    // fullRecord() sets no controller id, so its row is looked up under 0. init() emptied the
    // table, which makes first() that very row.
    widget.loadParams(store.selectByController(0).first());
    ToolChangeParams copy;
    widget.storeParams(copy);
    const int second = store.insert(copy);
    QVERIFY(second > first);

    // The columns of the fields set in fullRecord(). The id differs between the two rows and must
    // stay out. A new field needs its column here and both counts of 31 raised.
    const QString columns = QStringLiteral(
        "basket_type, rotary_axis, carousel_x_mpos, carousel_y_mpos, carousel_z_mpos, "
        "lin_basket_location, lin_basket_orientation, move_with_tool_offset_x, "
        "move_with_tool_offset_y, move_with_tool_offset_z, move_without_tool_offset_x, "
        "move_without_tool_offset_y, move_without_tool_offset_z, tool_ctrl_output_id, "
        "tool_release_if_rly_on, need_check_tool_sensors, tool_catch_input_id, "
        "tool_release_input_id, enable_blow_tool, blow_tool_output_id, blow_tool_if_rly_on, "
        "enable_brush_control, brush_ctrl_output_id, brush_up_if_rly_on, brush_up_input_id, "
        "brush_down_input_id, enable_tool_basket_control, basket_ctrl_output_id, "
        "basket_open_if_rly_on, basket_on_input_id, basket_off_input_id");
    QCOMPARE(columns.split(", ").size(), 31);
    const auto row = [&columns](int id) {
        const std::unique_ptr<QSqlQuery> query(database()->executeSelect(
            QStringLiteral("SELECT %1 FROM tc_params WHERE id = %2").arg(columns).arg(id)));
        QStringList values;
        if (query->next()) {
            for (int i = 0; i < 31; ++i)
                values << query->value(i).toString();
        }
        return values;
    };
    QCOMPARE(row(second), row(first));
    // Two rows of defaults would be equal as well. These spot checks on the second and the last
    // column show that the values of fullRecord() arrived.
    QCOMPARE(row(first).at(1), QStringLiteral("Z"));
    QCOMPARE(row(first).at(30), QStringLiteral("1"));
}

// A port the controller does not offer now is kept, not swapped for another.
void TestToolChangePages::storedPortsNotOfferedAreKept()
{
    ToolChangeAutoWidget widget;
    ToolChangeParams record;
    // The items built from the board's settings stop at I2 for the inputs, and bitmap 5 gives X
    // and Z but no B. loadParams() has to add what is missing, or storeParams() would hand back
    // another choice.
    record.setToolCtrlOutputId(55);
    record.setToolCatchInputId(7);
    record.setRotaryAxis(QStringLiteral("B"));
    widget.loadParams(record);
    ToolChangeParams stored;
    widget.storeParams(stored);
    QCOMPARE(stored.toolCtrlOutputId(), 55);
    QCOMPARE(stored.toolCatchInputId(), 7);
    QCOMPARE(stored.rotaryAxis(), QStringLiteral("B"));
    QVERIFY(itemTexts(&widget, "toolCtrlOutputComboBox").contains("O55"));
    QVERIFY(itemTexts(&widget, "toolCatchInputComboBox").contains("I7"));
}

// Each setting is one step for conflicts(): a bare name ticks that check box, name=#n picks the
// nth port on offer, and name=value picks the item with that data. An empty message means that no
// conflict is expected.
void TestToolChangePages::conflicts_data()
{
    QTest::addColumn<QStringList>("setting");
    QTest::addColumn<bool>("inputs");
    QTest::addColumn<QString>("message");
    QTest::newRow("catch and release on one input")
        << QStringList { "needCheckToolSensorsCheckBox", "toolCatchInputComboBox=#1",
               "toolReleaseInputComboBox=#1" }
        << true
        << "Please select different inputs for parameters Catch tool sensor input and Release tool "
           "sensor input";
    // The two sides are equal here too, but "No" twice is no clash.
    QTest::newRow("both no") << QStringList { "needCheckToolSensorsCheckBox",
        "toolCatchInputComboBox=-1", "toolReleaseInputComboBox=-1" }
                             << true << "";
    QTest::newRow("sensors off") << QStringList { "toolCatchInputComboBox=#1",
        "toolReleaseInputComboBox=#1" }
                                 << true << "";
    // The tool control output is moved to #1 so that brush and basket on #2 are the pair that
    // collides. With basket control off, in the next row, the same ports are accepted.
    QTest::newRow("brush and basket on one output")
        << QStringList { "enableBrushControlCheckBox", "enableToolBasketControlCheckBox",
               "toolCtrlOutputComboBox=#1", "brushCtrlOutputComboBox=#2",
               "basketCtrlOutputComboBox=#2" }
        << false
        << "Please select different outputs for parameters Brush control output and Tool basket "
           "control output";
    QTest::newRow("basket control off") << QStringList { "enableBrushControlCheckBox",
        "toolCtrlOutputComboBox=#1", "brushCtrlOutputComboBox=#2", "basketCtrlOutputComboBox=#2" }
                                        << false << "";
    QTest::newRow("blowing off") << QStringList { "toolCtrlOutputComboBox=#2",
        "blowToolOutputComboBox=#2" }
                                 << false << "";
}

void TestToolChangePages::conflicts()
{
    QFETCH(QStringList, setting);
    QFETCH(bool, inputs);
    QFETCH(QString, message);
    ToolChangeAutoWidget widget;
    widget.loadParams(ToolChangeParams());
    for (const QString &item : setting) {
        const QStringList parts = item.split('=');
        // One part is a check box. Otherwise the part after '=' is read: "#2" loses its mark and
        // asks port() for the second port, while "-1" goes to choose() as the data itself.
        if (parts.size() == 1)
            check(&widget, qPrintable(parts.first()), true);
        else if (parts.last().startsWith('#'))
            choose(&widget, qPrintable(parts.first()),
                port(&widget, qPrintable(parts.first()), parts.last().mid(1).toInt()));
        else
            choose(&widget, qPrintable(parts.first()), parts.last().toInt());
    }
    QString title;
    // The answer is set up beforehand, because a modal box blocks the call that opens it. The
    // title is copied first, as pressing OK ends the box.
    support::ModalAnswers answers({ [&title](QWidget *box) {
        title = box->windowTitle();
        support::press(QMessageBox::Ok)(box);
    } });
    const bool refused = inputs ? widget.hasInputConflicts() : widget.hasOutputConflicts();
    QCOMPARE(refused, !message.isEmpty());
    QCOMPARE(answers.texts, message.isEmpty() ? QStringList() : QStringList { message });
    if (refused)
        QCOMPARE(title, QStringLiteral("Invalid configuration"));
}

// Without the tools dialog "Set tool basket" has no page to show: the click
// opens no window and stores nothing.
void TestToolChangePages::basketButtonWithoutDialogDoesNothing()
{
    ToolChangeAutoWidget widget;
    widget.show();
    QVERIFY(QTest::qWaitForWindowExposed(&widget));
    auto *button = widget.findChild<QPushButton *>(QStringLiteral("setToolBasketPushButton"));
    QVERIFY(button);
    const auto shownWindows = [] {
        QList<QWidget *> shown;
        for (QWidget *window : QApplication::topLevelWidgets()) {
            if (window->isVisible())
                shown << window;
        }
        return shown;
    };
    // Taken with the widget already on screen, so the widget itself is in both lists and does not
    // count as a new window.
    const QList<QWidget *> before = shownWindows();
    QSignalSpy clicked(button, &QPushButton::clicked);
    // Any window the click opened, modal or not, is met and closed.
    support::ModalAnswers answers({ support::press(QMessageBox::Ok) });
    QTest::mouseClick(button, Qt::LeftButton);
    // Shows that the click reached the button. Without it the checks below would also pass for a
    // click that missed.
    QCOMPARE(clicked.count(), 1);
    QCOMPARE(shownWindows(), before);
    QCOMPARE(answers.texts, QStringList());
    QCOMPARE(rowCount(QStringLiteral("tc_params")), 0);
}

void TestToolChangePages::pageWithoutChangerAppliesOneRow()
{
    // The page settles which types it offers while it is built, so the flag is off just for that
    // and goes back at once. It belongs to the shared connection, and init() does not restore it.
    Managers::cncInfo()->setAtc(false);
    ToolChangeWidget page;
    Managers::cncInfo()->setAtc(true);
    QCOMPARE(itemTexts(&page, "toolChangeTypeComboBox"), (QStringList { "Disable", "Manual" }));
    QSignalSpy updated(&page, &ToolChangeWidget::updateToolChangeSettings);
    // Collects ids and not a count: a page that deleted its row and inserted a new one could still
    // leave one row, under another id.
    const auto storedIds = [] {
        QList<int> ids;
        const std::unique_ptr<QSqlQuery> query(
            database()->executeSelect(QStringLiteral("SELECT id FROM tc_params")));
        while (query->next())
            ids << query->value(0).toInt();
        return ids;
    };
    QVERIFY(page.apply());
    const QList<int> first = storedIds();
    QCOMPARE(first.size(), 1);
    QVERIFY(page.apply());
    QCOMPARE(storedIds(), first);
    QCOMPARE(updated.count(), 2);
}

void TestToolChangePages::refusedApplySavesAndTellsNothing()
{
    ToolChangeWidget page;
    choose(&page, "toolChangeTypeComboBox", 1);
    check(&page, "needCheckToolSensorsCheckBox", true);
    choose(&page, "toolCatchInputComboBox", port(&page, "toolCatchInputComboBox", 2));
    // Both choices ask the catch combo for its second port, so the two inputs get the same number.
    choose(&page, "toolReleaseInputComboBox", port(&page, "toolCatchInputComboBox", 2));
    QSignalSpy typeChanged(&page, &ToolChangeWidget::toolChangeTypeChanged);
    QSignalSpy updated(&page, &ToolChangeWidget::updateToolChangeSettings);
    {
        support::ModalAnswers answers({ support::press(QMessageBox::Ok) });
        QVERIFY(!page.apply());
        QCOMPARE(answers.texts.size(), 1);
    }
    QCOMPARE(rowCount(QStringLiteral("tc_params")), 0);
    QCOMPARE(typeChanged.count(), 0);
    QCOMPARE(updated.count(), 0);

    // Catch stays on the second port and release moves to the first, which ends the clash. The
    // type signal then fires for the step to type 1 and stays quiet on the next apply, as that
    // type is already stored; the update signal comes with both.
    choose(&page, "toolReleaseInputComboBox", port(&page, "toolCatchInputComboBox", 1));
    QVERIFY(page.apply());
    QCOMPARE(typeChanged.count(), 1);
    QCOMPARE(typeChanged.first().first(), QVariant(1));
    QVERIFY(page.apply());
    QCOMPARE(typeChanged.count(), 1);
    QCOMPARE(updated.count(), 2);
}

void TestToolChangePages::toolDatabasePageAppliesItsRows()
{
    // init() leaves these two tables alone, so they are cleared here. The rows go in before the
    // page is built, as it loads them at that point.
    QVERIFY(database()->executeCommand(QStringLiteral("DELETE FROM tool_database;")));
    QVERIFY(database()->executeCommand(QStringLiteral("DELETE FROM tool_holders;")));
    QVERIFY(database()->executeCommand(QStringLiteral(
        "INSERT INTO tool_database (id, tool_db_no, length) VALUES (1, 1, 10), (2, 2, 20);")));
    QVERIFY(database()->executeCommand(QStringLiteral(
        "INSERT INTO tool_holders (controller_id, holder_no, tool_db_id) VALUES (1, 1, 2);")));
    ToolDatabaseWidget page;
    QSignalSpy updated(&page, &ToolDatabaseWidget::updateToolChangeSettings);
    QCOMPARE(page.model()->rowCount(), 2);
    QVERIFY(!page.isDirty());
    page.apply();
    QCOMPARE(updated.count(), 0);

    // Row 1 is tool 2 and column 1 its length, as the reading by number below confirms.
    QVERIFY(page.model()->setData(page.model()->index(1, 1), 25.5));
    QVERIFY(page.isDirty());
    page.apply();
    QCOMPARE(updated.count(), 1);
    QVERIFY(!page.isDirty());
    QCOMPARE(ToolDbEntry::selectByNumber(2).first().length(), 25.5);

    page.model()->clear();
    QVERIFY(page.isDirty());
    page.apply();
    QVERIFY(ToolDbEntry::selectAll().isEmpty());
    // Holders outlive their tools: the row stays and its link becomes 0, meaning no tool.
    QCOMPARE(rowCount(QStringLiteral("tool_holders")), 1);
    QCOMPARE(ToolHolderEntry::selectAll().first().toolDbId(), 0);
}

int main(int argc, char *argv[]) { return runInApplication<TestToolChangePages>(argc, argv); }
#include "tst_toolchangepages.moc"
