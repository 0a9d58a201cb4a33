/*
 * Tests the per-axis widgets of the CNC properties: lines of check boxes over a bit mask, tables
 * of numbers, lines of combo boxes and the homing passes. A test describes a controller with
 * AxesBoard, builds a widget on a dialog's layout, calls updateAxes() to fit it to the axes and
 * load() to fill it, then compares what is shown and what is stored. written() stores into an
 * empty configuration and so lists the keys a widget writes, changed or not, while
 * storedDifference() lists just those whose value differs from the loaded one.
 */
#include "axesboard.h"

#include "ui/cncproperties/axescbsline.h"
#include "ui/cncproperties/axescomboline.h"
#include "ui/cncproperties/axescoordtable.h"
#include "ui/cncproperties/homingpasses.h"

#include <QBoxLayout>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QSignalSpy>
#include <QTest>

using controller::config::Config;
using controller::config::ConfigKeys;
using Values = Config::Values;

namespace {

// The texts of the shown check boxes of a line, left to right, with the
// checked ones marked by a star.
QStringList shownColumns(QBoxLayout *layout)
{
    QStringList columns;
    for (int i = 0; i < layout->count(); ++i) {
        QWidget *column = layout->itemAt(i)->widget();
        // Spacers and nested layouts have no widget. isVisibleTo() tells whether the column would
        // show if its parent did, so the dialog need not be on screen.
        if (!column || !column->isVisibleTo(column->parentWidget()))
            continue;
        const auto *box = column->findChild<QCheckBox *>();
        columns << box->text() + (box->isChecked() ? QStringLiteral("*") : QString());
    }
    return columns;
}

QStringList texts(const QList<QLabel *> &labels, int count)
{
    QStringList result;
    for (int i = 0; i < count; ++i)
        result << labels.at(i)->text();
    return result;
}

// Types the text into the spin box as the operator does.
void retype(QDoubleSpinBox *box, const QString &text)
{
    box->selectAll();
    QTest::keyClick(box, Qt::Key_Delete);
    // The keys pass the box's validator one by one, so a digit beyond its decimals is refused:
    // with three decimals, "80.12345" leaves 80.123.
    QTest::keyClicks(box, text);
    // Takes the text over as the value now, without waiting for Enter or a loss of focus.
    box->interpretText();
}

// Connections an object's signal has, whatever their receivers.
int receiverCount(const QObject *sender, const char *signal)
{
    // QObject::receivers() is protected, but a derived class may take its address. The pointer has
    // QObject's own member type, so it can be called on any sender, and no Peek is ever created.
    // The signal has to be given in the form SIGNAL() makes.
    struct Peek : QObject
    {
        using Count = int (QObject::*)(const char *) const;
        static Count count() { return &Peek::receivers; }
    };
    return (sender->*Peek::count())(signal);
}

// The widgets of a page: the dialog and the layout a widget is built on.
struct Page
{
    // The dialog owns the layout. Tests declare the page before the widgets built on it, so those
    // are destroyed first.
    Page() { layout = new QHBoxLayout(&dialog); }
    QDialog dialog;
    QHBoxLayout *layout;
};

} // namespace

class TestAxesWidgets : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void lineFollowsMaskAndAxes_data();
    void lineFollowsMaskAndAxes();
    void secondMotorsShowWhenSquared_data();
    void secondMotorsShowWhenSquared();
    void autosquaringEditableForSquaredAxes();
    void hiddenContainerIsNeitherAdaptedNorStored();
    void homingPassesPerAxis_data();
    void homingPassesPerAxis();
    void storedAsLoadedChangesNothing();
    void typedValuesStoredFixed_data();
    void typedValuesStoredFixed();
    void unitsFollowTheAxisType();
    void secondPullOffForSquaredAxes_data();
    void secondPullOffForSquaredAxes();
    void searchTypeFromEncoders_data();
    void searchTypeFromEncoders();
};

void TestAxesWidgets::lineFollowsMaskAndAxes_data()
{
    QTest::addColumn<int>("axesCount");
    QTest::addColumn<QString>("loaded");
    QTest::addColumn<QStringList>("columns");
    QTest::addColumn<QStringList>("difference");
    // Bit 0 is X and bit 5 is C, so 56 = 8 + 16 + 32 marks A, B and C. With three axes those boxes
    // are not shown and their bits are stored as 0; with six the mask comes back as 56 and nothing
    // differs.
    QTest::newRow("three axes write no bits of A, B, C")
        << 3 << "56" << QStringList { "X:", "Y:", "Z:" } << QStringList { "$376=0" };
    QTest::newRow("six axes keep them")
        << 6 << "56" << QStringList { "X:", "Y:", "Z:", "A:*", "B:*", "C:*" } << QStringList();
    // 5 = 1 + 4: bits 0 and 2.
    QTest::newRow("X and Z") << 3 << "5" << QStringList { "X:*", "Y:", "Z:*" } << QStringList();
    // Read and written as integers: 0 over "5.0" is no change.
    QTest::newRow("not an integer clears all")
        << 6 << "5.0" << QStringList { "X:", "Y:", "Z:", "A:", "B:", "C:" } << QStringList();
    // 64 is bit 6, one past C, so no box is checked and 0 is stored over it.
    QTest::newRow("bits beyond the boxes ignored")
        << 6 << "64" << QStringList { "X:", "Y:", "Z:", "A:", "B:", "C:" }
        << QStringList { "$376=0" };
    // -1 has all bits set, but the six boxes give back 1 + 2 + 4 + 8 + 16 + 32 = 63.
    QTest::newRow("all bits") << 6 << "-1"
                              << QStringList { "X:*", "Y:*", "Z:*", "A:*", "B:*", "C:*" }
                              << QStringList { "$376=63" };
}

void TestAxesWidgets::lineFollowsMaskAndAxes()
{
    QFETCH(int, axesCount);
    QFETCH(QString, loaded);
    QFETCH(QStringList, columns);
    QFETCH(QStringList, difference);
    AxesBoard board(axesCount, QString(), 0, { { 376, loaded } });
    Page page;
    AxesCbsLine<ConfigKeys::ROTARY_AXIS_BITMAP> line(page.layout, 40, false);
    line.updateAxes(&board.provider);
    line.load(board.config.get());
    QCOMPARE(shownColumns(page.layout), columns);
    QCOMPARE(board.storedDifference(line), difference);
}

void TestAxesWidgets::secondMotorsShowWhenSquared_data()
{
    QTest::addColumn<QString>("squared");
    QTest::addColumn<QStringList>("columns");
    QTest::addColumn<QString>("stored");
    // The second motors follow from bit 8 on: 768 = 256 + 512 is X2 and Y2. A second box shows
    // just for a squared axis, and the bit of one not shown is dropped, so with Y alone squared
    // 512 remains.
    QTest::newRow("X and Y squared")
        << "X,Y" << QStringList { "X1:", "X2:*", "Y1:", "Y2:*", "Z:" } << "$3=768";
    // A null string leaves the autosquaring mask of the board unset.
    QTest::newRow("no autosquaring") << QString() << QStringList { "X:", "Y:", "Z:" } << "$3=0";
    QTest::newRow("Y squared") << "Y" << QStringList { "X:", "Y1:", "Y2:*", "Z:" } << "$3=512";
}

void TestAxesWidgets::secondMotorsShowWhenSquared()
{
    QFETCH(QString, squared);
    QFETCH(QStringList, columns);
    QFETCH(QString, stored);
    AxesBoard board(3, squared, 0, { { 3, "768" } });
    Page page;
    InvertStepDirCbs line(page.layout, 40, false);
    line.updateAxes(&board.provider);
    line.load(board.config.get());
    QCOMPARE(shownColumns(page.layout), columns);
    // Read from an empty target, so $3=768 is listed even where it equals the loaded value.
    QCOMPARE(AxesBoard::written(line), QStringList { stored });
}

void TestAxesWidgets::autosquaringEditableForSquaredAxes()
{
    // 3 = 1 + 2 loads X and Y as checked, while the squared axes are X and Z. The disabled boxes
    // are therefore Y, which is checked, and A, which is not.
    AxesBoard board(4, "X,Z", 0, { { 451, "3" } });
    Page page;
    AutosquaringCbs line(page.layout, 60, false);
    line.updateAxes(&board.provider);
    line.load(board.config.get());
    QList<bool> enabled;
    for (int axis = 0; axis < 4; ++axis)
        enabled << line.checkBoxes().at(axis)->isEnabled();
    QCOMPARE(enabled, (QList<bool> { true, false, true, false }));
    // Y cannot be edited, yet it keeps its bit.
    QCOMPARE(AxesBoard::written(line), QStringList { "$451=3" });
}

void TestAxesWidgets::hiddenContainerIsNeitherAdaptedNorStored()
{
    AxesBoard board(3, "X");
    QDialog dialog;
    auto *container = new QWidget(&dialog);
    auto *layout = new QHBoxLayout(container);
    AutosquaringCbs line(layout, 60, true);
    QCOMPARE(line.container(), container);
    container->hide();
    // Has no effect while the container is hidden: Y is not squared, yet its box stays enabled.
    line.updateAxes(&board.provider);
    QVERIFY(line.isHidden());
    QVERIFY(line.checkBoxes().at(1)->isEnabled());
    QVERIFY(line.checkBoxes().at(5)->isVisibleTo(&dialog) == false);
    // storeIfShown() writes nothing for a hidden line, not even a zero.
    QCOMPARE(AxesBoard::written(line), QStringList());
    // Shown again, without the dialog on screen, it is a line like any other.
    container->show();
    QVERIFY(!line.isHidden());
    // Needed again, since the call made while hidden was skipped; now Y is disabled.
    line.updateAxes(&board.provider);
    QVERIFY(!line.checkBoxes().at(1)->isEnabled());
    // Nothing was loaded, so the boxes are unchecked and the mask is 0.
    QCOMPARE(AxesBoard::written(line), QStringList { "$451=0" });
}

void TestAxesWidgets::homingPassesPerAxis_data()
{
    QTest::addColumn<int>("axesCount");
    QTest::addColumn<QStringList>("titles");
    QTest::addColumn<QStringList>("written");
    // Z is not the controller's: the first pass loses it.
    QTest::newRow("two axes") << 2 << QStringList { "First pass", "Second pass" }
                              << QStringList { "$44=0", "$45=1" };
    // There are as many passes as axes, and pass n is stored under $44 + n - 1. The values are
    // axis masks: 4 is Z, 1 is X, 2 is Y, 3 is X and Y, and 17 = 16 + 1 is B and X.
    QTest::newRow("three axes") << 3 << QStringList { "First pass", "Second pass", "Third pass" }
                                << QStringList { "$44=4", "$45=1", "$46=2" };
    QTest::newRow("six axes") << 6
                              << QStringList { "First pass", "Second pass", "Third pass",
                                     "Fourth pass", "Fifth pass", "Sixth pass" }
                              << QStringList { "$44=4", "$45=1", "$46=2", "$47=3", "$48=17",
                                     "$49=3" };
}

void TestAxesWidgets::homingPassesPerAxis()
{
    QFETCH(int, axesCount);
    QFETCH(QStringList, titles);
    QFETCH(QStringList, written);
    AxesBoard board(axesCount, QString(), 0,
        { { 44, "4" }, { 45, "1" }, { 46, "2" }, { 47, "3" }, { 48, "17" }, { 49, "3" } });
    Page page;
    auto *passesLayout = new QVBoxLayout;
    // Nesting makes the dialog an ancestor of the labels, which the isVisibleTo() check below
    // relies on.
    page.layout->addLayout(passesLayout);
    HomingPasses passes(passesLayout);
    // Without a parent, this stack object is destroyed by its scope alone.
    QVERIFY(!passes.parent());
    passes.updateAxes(&board.provider);
    passes.load(board.config.get());
    QStringList shownTitles;
    for (QLabel *label : passes.container()->findChildren<QLabel *>()) {
        if (label->isVisibleTo(&page.dialog))
            shownTitles << label->text();
    }
    QCOMPARE(shownTitles, titles);
    QCOMPARE(AxesBoard::written(passes), written);
}

void TestAxesWidgets::storedAsLoadedChangesNothing()
{
    // The loaded texts differ in form on purpose: "80", "80.000" and "400.0" all have to compare
    // as numbers with what the table writes. Both squared axes keep their second motor bits in
    // 768.
    AxesBoard board(6, "X,Y", 0,
        { { 3, "768" }, { 100, "80" }, { 101, "80.000" }, { 102, "400.0" }, { 103, "1" },
            { 104, "2.5" }, { 105, "3" }, { 230, "0" }, { 231, "0" }, { 232, "0" }, { 233, "0" },
            { 234, "0" }, { 235, "0" } });
    Page page;
    InvertStepDirCbs line(page.layout, 40, false);
    AxesCoordTable<ConfigKeys::AXIS_TRAVEL_RESOLUTION_X> table(page.layout, 40, false);
    // The range has to cover the loaded values: the default maximum of a QDoubleSpinBox is 99.99,
    // which would clamp the 400 of $102.
    table.setRange(0, 9999);
    AxesComboLine<ConfigKeys::HOMING_SEARCH_TYPE_X> combo(page.layout, { { "Limit switch", 0 } });
    for (AxesWidget *widget : std::initializer_list<AxesWidget *> { &line, &table, &combo }) {
        widget->updateAxes(&board.provider);
        widget->load(board.config.get());
        QCOMPARE(board.storedDifference(*widget), QStringList());
    }
    // Rewritten in the station's own form all the same.
    QCOMPARE(AxesBoard::written(table).first(), QStringLiteral("$100=80.000000"));
}

void TestAxesWidgets::typedValuesStoredFixed_data()
{
    QTest::addColumn<int>("firstKey");
    QTest::addColumn<int>("decimals");
    QTest::addColumn<double>("maximum");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("stored");
    QTest::newRow("max rate") << 110 << 0 << 999999.0 << "500"
                              << "500.000000";
    // The stored text has six decimals whatever the box shows, so the accepted 80.123 becomes
    // 80.123000.
    QTest::newRow("resolution") << 100 << 3 << 9999.0 << "80.12345"
                                << "80.123000";
}

void TestAxesWidgets::typedValuesStoredFixed()
{
    QFETCH(int, firstKey);
    QFETCH(int, decimals);
    QFETCH(double, maximum);
    QFETCH(QString, typed);
    QFETCH(QString, stored);
    // All six axes start at 7, so a key that shows up in the difference comes from the typing
    // alone.
    Values values;
    for (int axis = 0; axis < 6; ++axis)
        values.insert(firstKey + axis, QStringLiteral("7.000"));
    AxesBoard board(4, QString(), 0, values);
    Page page;
    // The first key is a template argument, fixed at compile time, so the data row picks one of
    // two instantiations and the test goes on through their common base.
    std::unique_ptr<BaseAxesCoordTable> table;
    if (firstKey == 110)
        table.reset(new AxesCoordTable<ConfigKeys::AXIS_MAX_RATE_X>(page.layout, 40, false));
    else
        table.reset(
            new AxesCoordTable<ConfigKeys::AXIS_TRAVEL_RESOLUTION_X>(page.layout, 40, false));
    table->setDecimals(decimals);
    table->setRange(decimals ? 1 : 0, maximum);
    page.dialog.show();
    table->updateAxes(&board.provider);
    table->load(board.config.get());
    retype(table->spinBoxes().at(1), typed);

    // Box 1 is Y, hence the first key plus one: typing 500 into the max rates gives
    // $111=500.000000. The untouched 7.000 is rewritten as 7.000000, which is no change.
    QStringList expected { QStringLiteral("$%1=%2").arg(firstKey + 1).arg(stored) };
    QCOMPARE(board.storedDifference(*table), expected);
    // Rows E and F are not the controller's: the four shown rows are written.
    const QStringList written = AxesBoard::written(*table);
    QCOMPARE(written.size(), 4);
    QCOMPARE(written.last(), QStringLiteral("$%1=7.000000").arg(firstKey + 3));
}

void TestAxesWidgets::unitsFollowTheAxisType()
{
    AxesBoard board(6, QString(), 0, { { 376, "0" } });
    Page page;
    AxesCoordTable<ConfigKeys::AXIS_MAX_RATE_X> rate(page.layout, 40, false);
    rate.setUnitFormat(QStringLiteral("%1/min"));
    AxesCoordTable<ConfigKeys::AXIS_TRAVEL_RESOLUTION_X> resolution(page.layout, 40, false);
    resolution.setUnitFormat(QStringLiteral("step/%1"));
    AxesCoordTable<ConfigKeys::MAX_TRAVEL_VALUE_X> travel(page.layout, 40, false);
    controller::Axis *a = board.axes->a();
    // Counted before the first updateAxes(), as the axis may already have receivers of its own.
    const int before = receiverCount(a, SIGNAL(typeChanged()));
    // Repeated on the same widgets: a table that connected anew on each call would add five
    // connections, and the three tables fifteen in place of three.
    for (int shown = 0; shown < 5; ++shown) {
        for (BaseAxesCoordTable *table :
            std::initializer_list<BaseAxesCoordTable *> { &rate, &resolution, &travel })
            table->updateAxes(&board.provider);
    }
    QCOMPARE(receiverCount(a, SIGNAL(typeChanged())), before + 3);
    QCOMPARE(rate.unitLabels().at(3)->text(), QStringLiteral("mm/min"));

    QSignalSpy typeChanged(a, &controller::Axis::typeChanged);
    // 8 is bit 3, the A axis. The labels have to follow from the axis's signal, as updateAxes() is
    // not called again.
    board.config->set(376, 8);
    QCOMPARE(typeChanged.count(), 1);
    // No unit format was set for this table, so the bare unit is shown.
    QCOMPARE(travel.unitLabels().at(3)->text(), QStringLiteral("deg"));
    QCOMPARE(rate.unitLabels().at(3)->text(), QStringLiteral("deg/min"));
    QCOMPARE(resolution.unitLabels().at(3)->text(), QStringLiteral("step/deg"));
    // Z, whose bit is still 0, keeps its linear unit.
    QCOMPARE(resolution.unitLabels().at(2)->text(), QStringLiteral("step/mm"));
}

void TestAxesWidgets::secondPullOffForSquaredAxes_data()
{
    QTest::addColumn<QString>("squared");
    QTest::addColumn<QStringList>("firstLabels");
    QTest::addColumn<QStringList>("secondShown");
    QTest::addColumn<QStringList>("written");
    // The first motors are stored from $190 and the second ones from $200, in axis order: X2 goes
    // to $200 and Y2 to $201. Squaring an axis also renames its first label from X to X1.
    QTest::newRow("X squared") << "X" << QStringList { "X1:", "Y:", "Z:" } << QStringList { "X2:" }
                               << QStringList { "$190=5.000000", "$191=5.000000", "$192=5.000000",
                                      "$200=6.000000" };
    QTest::newRow("none squared") << QString() << QStringList { "X:", "Y:", "Z:" } << QStringList()
                                  << QStringList { "$190=5.000000", "$191=5.000000",
                                         "$192=5.000000" };
    // C is beyond the controller's axes: squared or not, it is not written.
    QTest::newRow("Y and C squared")
        << "Y,C" << QStringList { "X:", "Y1:", "Z:" } << QStringList { "Y2:" }
        << QStringList { "$190=5.000000", "$191=5.000000", "$192=5.000000", "$201=6.000000" };
}

void TestAxesWidgets::secondPullOffForSquaredAxes()
{
    QFETCH(QString, squared);
    QFETCH(QStringList, firstLabels);
    QFETCH(QStringList, secondShown);
    QFETCH(QStringList, written);
    Values values;
    for (int axis = 0; axis < 6; ++axis) {
        values.insert(190 + axis, QStringLiteral("5"));
        values.insert(200 + axis, QStringLiteral("6"));
    }
    AxesBoard board(3, squared, 0, values);
    Page page;
    AxesCoordTable<ConfigKeys::HOMING_SWITCH_PULL_OFF_DISTANCE_X1> first(page.layout, 60, false);
    first.setRange(0, 9999);
    // Built on the first table, so it is declared after it and destroyed before it.
    HomePullOff2Tbl second(&first);
    second.setRange(0, 9999);
    first.updateAxes(&board.provider);
    second.updateAxes(&board.provider);
    first.load(board.config.get());
    second.load(board.config.get());

    QCOMPARE(texts(first.axisLabels(), 3), firstLabels);
    QStringList shown;
    // The second table has labels for axes that are not squared too, so the shown ones have to be
    // picked out.
    for (QLabel *label : second.axisLabels()) {
        if (label->isVisibleTo(&page.dialog))
            shown << label->text();
    }
    QCOMPARE(shown, secondShown);
    QCOMPARE(AxesBoard::written(first) + AxesBoard::written(second), written);
}

void TestAxesWidgets::searchTypeFromEncoders_data()
{
    QTest::addColumn<int>("encoders");
    QTest::addColumn<QString>("loaded");
    QTest::addColumn<QStringList>("offered");
    QTest::addColumn<QString>("stored");
    // The box stores the value of its current item. A loaded 2 or 1 without a matching item falls
    // back to the limit switch, 0; with encoders 2 has its item and is kept.
    QTest::newRow("no encoders") << 0 << "2" << QStringList { "Limit switch" } << "$230=0";
    QTest::newRow("value 1 has no item") << 0 << "1" << QStringList { "Limit switch" } << "$230=0";
    QTest::newRow("encoders") << 2 << "2" << QStringList { "Limit switch", "Z label" } << "$230=2";
}

void TestAxesWidgets::searchTypeFromEncoders()
{
    QFETCH(int, encoders);
    QFETCH(QString, loaded);
    QFETCH(QStringList, offered);
    QFETCH(QString, stored);
    // One axis: the 2 under $231 belongs to Y, which is neither shown nor written.
    AxesBoard board(1, QString(), encoders, { { 230, loaded }, { 231, "2" } });
    BaseAxesComboLine::Items items { { "Limit switch", 0 } };
    // The choice of items is made here, not in the line, which offers what it is given.
    if (board.info.encodersCount() > 0)
        items.append({ "Z label", 2 });
    Page page;
    AxesComboLine<ConfigKeys::HOMING_SEARCH_TYPE_X> line(page.layout, items);
    line.updateAxes(&board.provider);
    line.load(board.config.get());
    QStringList texts;
    for (int i = 0; i < line.comboBoxes().at(0)->count(); ++i)
        texts << line.comboBoxes().at(0)->itemText(i);
    QCOMPARE(texts, offered);
    QCOMPARE(AxesBoard::written(line), QStringList { stored });
    QVERIFY(!line.comboBoxes().at(1)->isVisibleTo(&page.dialog));
}

QTEST_MAIN(TestAxesWidgets)
#include "tst_axeswidgets.moc"
