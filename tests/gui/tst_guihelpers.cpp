/*
 * Tests free helper functions for widgets: style classes kept as words in the "class" property,
 * row operations on a QTableWidget, grid layout rearrangement, and icon colouring. The style and
 * table tests use label texts or row names such as "r2" to see which item ended up where. Slots
 * share their names with some of the helpers, so those helpers are called with a leading "::".
 * Icons are judged by single pixels of the rendered result.
 */
#include "gui/guihelpers.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPointer>
#include <QProxyStyle>
#include <QTableWidget>
#include <QToolButton>
#include <QtTest>

namespace {

// Counts the polishes of widgets, to tell a re-polish from none.
class CountingStyle : public QProxyStyle
{
public:
    using QProxyStyle::polish;
    void polish(QWidget *widget) override
    {
        // The base class is still called below, so the widget is styled as usual while being
        // counted.
        ++polishes;
        QProxyStyle::polish(widget);
    }
    int polishes = 0;
};

// A table of rows "r0".."r<n-1>" in column 0 and "c0".."c<n-1>" in column 1.
void fill(QTableWidget &table, int rows)
{
    table.setColumnCount(2);
    table.setRowCount(rows);
    for (int row = 0; row < rows; ++row) {
        table.setItem(row, 0, new QTableWidgetItem(QStringLiteral("r%1").arg(row)));
        table.setItem(row, 1, new QTableWidgetItem(QStringLiteral("c%1").arg(row)));
    }
}

// Reads one column from top to bottom. A cell without an item gives an empty string, so a freshly
// added row can be seen in the list too.
QStringList column(const QTableWidget &table, int column)
{
    QStringList texts;
    for (int row = 0; row < table.rowCount(); ++row)
        texts << (table.item(row, column) ? table.item(row, column)->text() : QString());
    return texts;
}

// Turns { "0", "2" } into { "r0", "r2" }, the texts that fill() gives column 0.
QStringList rows(const QStringList &names)
{
    QStringList texts;
    for (const QString &name : names)
        texts << QStringLiteral("r") + name;
    return texts;
}

} // namespace

class TestGuiHelpers : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void addStyleClass_data();
    void addStyleClass();
    void removeStyleClass_data();
    void removeStyleClass();
    void styleClassesAreWholeWords();
    void styleSheetFollowsTheClass();

    void tableRowMoves_data();
    void tableRowMoves();
    void appendAndRemoveRows();
    void cellCheckBox();

    void gridLayouts();
    void tintKeepsTheShape();
    void invertAndVector();
};

void TestGuiHelpers::addStyleClass_data()
{
    QTest::addColumn<QVariant>("before");
    QTest::addColumn<QString>("word");
    QTest::addColumn<QString>("after");
    QTest::addColumn<bool>("repolished");
    QTest::newRow("added") << QVariant(QStringLiteral("btn")) << QStringLiteral("danger")
                           << QStringLiteral("btn danger") << true;
    // A word that is present already must cause no second entry and also no polish, which would
    // restyle the widget for nothing.
    QTest::newRow("already there")
        << QVariant(QStringLiteral("btn danger")) << QStringLiteral("danger")
        << QStringLiteral("btn danger") << false;
    // "btn" is contained in "btn-floating" but is not a word of its own there, so it has to be
    // added.
    QTest::newRow("part of another word")
        << QVariant(QStringLiteral("btn-floating")) << QStringLiteral("btn")
        << QStringLiteral("btn-floating btn") << true;
    // An unset property counts as an empty list, and the result has no leading space.
    QTest::newRow("no property") << QVariant() << QStringLiteral("btn") << QStringLiteral("btn")
                                 << true;
}

void TestGuiHelpers::addStyleClass()
{
    QFETCH(QVariant, before);
    QFETCH(QString, word);
    QFETCH(QString, after);
    QFETCH(bool, repolished);
    // Declared before the label because setStyle() doesn't take ownership; the style must outlive
    // the widget that uses it.
    CountingStyle style;
    QLabel label;
    label.setStyle(&style);
    label.setProperty("class", before);
    // Setting up the label may already have polished it, so counting starts here.
    style.polishes = 0;
    ::addStyleClass(&label, word);
    QCOMPARE(label.property("class").toString(), after);
    QCOMPARE(style.polishes > 0, repolished);
}

void TestGuiHelpers::removeStyleClass_data()
{
    QTest::addColumn<QString>("before");
    QTest::addColumn<QString>("word");
    QTest::addColumn<QString>("after");
    QTest::newRow("removed") << QStringLiteral("btn danger") << QStringLiteral("danger")
                             << QStringLiteral("btn");
    QTest::newRow("first") << QStringLiteral("danger btn") << QStringLiteral("danger")
                           << QStringLiteral("btn");
    // A plain text replacement would cut "text-danger" to "text-"; only whole words may go.
    QTest::newRow("part of another word")
        << QStringLiteral("btn text-danger") << QStringLiteral("danger")
        << QStringLiteral("btn text-danger");
    // Both copies go and the remaining word is left without stray spaces.
    QTest::newRow("every occurrence")
        << QStringLiteral("danger btn danger") << QStringLiteral("danger") << QStringLiteral("btn");
    QTest::newRow("last word") << QStringLiteral("danger") << QStringLiteral("danger") << QString();
}

void TestGuiHelpers::removeStyleClass()
{
    QFETCH(QString, before);
    QFETCH(QString, word);
    QFETCH(QString, after);
    QLabel label;
    setStyleClass(&label, before);
    ::removeStyleClass(&label, word);
    QCOMPARE(label.property("class").toString(), after);
}

void TestGuiHelpers::styleClassesAreWholeWords()
{
    QLabel label;
    // Leading, trailing and repeated spaces and the tab all act as separators and yield no empty
    // words.
    label.setProperty("class", QStringLiteral("  btn \t  success "));
    QCOMPARE(
        styleClasses(&label), (QStringList { QStringLiteral("btn"), QStringLiteral("success") }));
    QVERIFY(hasStyleClass(&label, QStringLiteral("success")));
    // The comparison respects upper and lower case.
    QVERIFY(!hasStyleClass(&label, QStringLiteral("Success")));
    setStyleClass(&label, QStringLiteral("btn-floating"));
    QVERIFY(!hasStyleClass(&label, QStringLiteral("btn")));
    clearStyleClass(&label);
    QVERIFY(styleClasses(&label).isEmpty());

    QLineEdit edit;
    markInlineLineEdits({ &edit });
    QCOMPARE(edit.property("inlineLineEdit"), QVariant(true));
}

// Changing the property alone doesn't make Qt evaluate the style sheet again. The font size shows
// that the helpers trigger this, both on setting and on removing the class.
void TestGuiHelpers::styleSheetFollowsTheClass()
{
    QWidget parent;
    parent.setStyleSheet(QStringLiteral(".big { font-size: 31px }"));
    QLabel label(&parent);
    const int natural = label.fontInfo().pixelSize();
    // If the default font were 31 pixels high, the comparisons below would prove nothing.
    QVERIFY(natural != 31);
    setStyleClass(&label, QStringLiteral("big"));
    QCOMPARE(label.fontInfo().pixelSize(), 31);
    ::removeStyleClass(&label, QStringLiteral("big"));
    QCOMPARE(label.fontInfo().pixelSize(), natural);
}

void TestGuiHelpers::tableRowMoves_data()
{
    QTest::addColumn<int>("current");
    QTest::addColumn<bool>("up");
    QTest::addColumn<QStringList>("order");
    QTest::addColumn<int>("newCurrent");
    // Row 2 moved up swaps with row 1, giving r0, r2, r1, r3, and the current row follows it to 1.
    QTest::newRow("up") << 2 << true << rows({ "0", "2", "1", "3" }) << 1;
    QTest::newRow("down") << 1 << false << rows({ "0", "2", "1", "3" }) << 2;
    // At either end, or with no current row, the order and the current row must stay as they are.
    QTest::newRow("first row up") << 0 << true << rows({ "0", "1", "2", "3" }) << 0;
    QTest::newRow("last row down") << 3 << false << rows({ "0", "1", "2", "3" }) << 3;
    QTest::newRow("no current row up") << -1 << true << rows({ "0", "1", "2", "3" }) << -1;
    QTest::newRow("no current row down") << -1 << false << rows({ "0", "1", "2", "3" }) << -1;
}

void TestGuiHelpers::tableRowMoves()
{
    QFETCH(int, current);
    QFETCH(bool, up);
    QFETCH(QStringList, order);
    QFETCH(int, newCurrent);
    QTableWidget table;
    fill(table, 4);
    // Column 1 is made current so that keeping the column can be told from falling back to 0. A
    // negative row clears the current cell.
    table.setCurrentCell(current, current < 0 ? -1 : 1);
    up ? moveTableRowUp(&table) : moveTableRowDown(&table);
    QCOMPARE(column(table, 0), order);
    QCOMPARE(table.rowCount(), 4);
    QCOMPARE(table.currentRow(), newCurrent);
    if (newCurrent >= 0)
        QCOMPARE(table.currentColumn(), 1);
}

void TestGuiHelpers::appendAndRemoveRows()
{
    QTableWidget table;
    fill(table, 6);
    int filled = -1;
    // The function gets the index of the new row: six rows are numbered 0 to 5, so it is 6.
    appendTableRow(&table, [&filled](QTableWidget *t, int row) {
        filled = row;
        t->setItem(row, 0, new QTableWidgetItem(QStringLiteral("r6")));
    });
    QCOMPARE(filled, 6);
    QCOMPARE(column(table, 0).last(), QStringLiteral("r6"));
    // The row is there before the fill function is called.
    QVERIFY_EXCEPTION_THROWN(appendTableRow(&table, {}), std::bad_function_call);
    // Six rows, one appended with a text and one left by the call that threw, which is not rolled
    // back.
    QCOMPARE(table.rowCount(), 8);

    table.setSelectionMode(QAbstractItemView::MultiSelection);
    // The arguments are top, left, bottom, right: rows 1 and 2 here and row 5 next, so the
    // selection has a gap.
    table.setRangeSelected(QTableWidgetSelectionRange(1, 0, 2, 1), true);
    table.setRangeSelected(QTableWidgetSelectionRange(5, 0, 5, 1), true);
    QList<int> removed;
    connect(table.model(), &QAbstractItemModel::rowsRemoved, this,
        [&removed](const QModelIndex &, int first) { removed << first; });
    removeSelectedTableRows(&table);
    // Rows go one at a time from the bottom. Removing row 1 first would shift the others up, and
    // the indexes 2 and 5 would then hit the wrong rows.
    QCOMPARE(removed, (QList<int> { 5, 2, 1 }));
    // The empty string at the end is the row left over from the call that threw, which never got
    // an item.
    QCOMPARE(column(table, 0), (rows({ "0", "3", "4", "6" }) << QString()));
}

void TestGuiHelpers::cellCheckBox()
{
    QTableWidget table(2, 2);
    table.setCellWidget(0, 1, createCenteredCheckBox(true));
    table.setCellWidget(1, 1, createCenteredCheckBox(false));
    QVERIFY(isCellCheckBoxChecked(&table, 0, 1));
    QVERIFY(!isCellCheckBoxChecked(&table, 1, 1));
    // The check box sits inside a container that centres it, so it has to be looked up as a child
    // of the cell widget.
    table.cellWidget(1, 1)->findChild<QCheckBox *>()->setChecked(true);
    QVERIFY(isCellCheckBoxChecked(&table, 1, 1));
    // A cell without such a widget reads as unchecked.
    QVERIFY(!isCellCheckBoxChecked(&table, 0, 0));
    // A cell widget that holds no check box must read as unchecked too, not just a missing widget.
    table.setCellWidget(0, 0, new QLabel);
    QVERIFY(!isCellCheckBoxChecked(&table, 0, 0));
}

void TestGuiHelpers::gridLayouts()
{
    QWidget parent;
    auto *grid = new QGridLayout(&parent);
    // A QPointer becomes null when its label is deleted, which shows later whether clearing a row
    // destroys the widgets.
    QList<QPointer<QLabel>> labels;
    const QStringList names { "A", "B", "C", "D", "E", "F" };
    for (int i = 0; i < names.size(); ++i) {
        labels << new QLabel(names.at(i));
        // Fills two rows of three: "D" with i = 3 goes to row 1, column 0. Stacking then moves
        // each label to row i of column 0.
        grid->addWidget(labels.last(), i / 3, i % 3);
    }
    stackGridLayoutInColumn(grid);
    // A null layout must be accepted and ignored.
    stackGridLayoutInColumn(nullptr);
    for (int i = 0; i < names.size(); ++i) {
        QLayoutItem *item = grid->itemAtPosition(i, 0);
        QVERIFY(item);
        QCOMPARE(static_cast<QLabel *>(item->widget())->text(), names.at(i));
    }
    QCOMPARE(grid->count(), 6);

    // Gives row 2 an item that is no widget beside the label "C", so clearing has to handle both
    // kinds.
    grid->addItem(new QSpacerItem(1, 1), 2, 1);
    clearGridLayoutRow(grid, 2);
    QVERIFY(!grid->itemAtPosition(2, 0));
    QVERIFY(!grid->itemAtPosition(2, 1));
    // Six labels plus the spacer make seven items; the cleared row takes two away.
    QCOMPARE(grid->count(), 5);
    // Nothing lies at this position, so the call must change nothing.
    removeGridItem(grid, 7, 0);
    QCOMPARE(grid->count(), 5);
    // Polls because the label may be deleted only once the event loop runs. The label of the next
    // row must survive.
    QTRY_VERIFY(labels.at(2).isNull());
    QVERIFY(!labels.at(3).isNull());
}

void TestGuiHelpers::tintKeepsTheShape()
{
    QVERIFY(tintIcon(QIcon(), Qt::red).isNull());

    // A white disc on a transparent square.
    QPixmap pixmap(128, 128);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setBrush(Qt::white);
    painter.setPen(Qt::NoPen);
    painter.drawEllipse(pixmap.rect());
    // Painting must be finished before the pixmap is copied into an icon.
    painter.end();
    QToolButton button;
    button.setIcon(QIcon(pixmap));
    // Each pass tints the result of the one before, so a new colour must replace the old one and
    // not blend with it. The last colour is half transparent.
    for (const QColor &color : { QColor(Qt::red), QColor(Qt::blue), QColor(0, 255, 0, 128) }) {
        setButtonIconColor(&button, color);
        const QList<QSize> sizes = button.icon().availableSizes();
        // The icon is rendered at a fixed size of 64 by 64, although the source has 128.
        QCOMPARE(sizes, (QList<QSize> { QSize(64, 64) }));
        const QImage image = button.icon().pixmap(QSize(64, 64)).toImage();
        // rgb() leaves the transparency out, so alpha needs its own comparison.
        QCOMPARE(image.pixelColor(32, 32).rgb(), color.rgb());
        QCOMPARE(image.pixelColor(32, 32).alpha(), color.alpha());
        // The disc has a radius of 32 around (32, 32), and (1, 1) is about 44 away, so this corner
        // must stay transparent.
        QCOMPARE(image.pixelColor(1, 1).alpha(), 0);
    }
}

void TestGuiHelpers::invertAndVector()
{
    QPixmap pixmap(16, 16);
    pixmap.fill(QColor(255, 0, 51));
    QToolButton button;
    button.setIcon(QIcon(pixmap));
    // Each channel becomes 255 minus its value: (255, 0, 51) turns into (0, 255, 204).
    invertButtonIcon(&button);
    QCOMPARE(button.icon().pixmap(QSize(16, 16)).toImage().pixelColor(8, 8).rgb(),
        QColor(0, 255, 204).rgb());
    QVERIFY(invertIcon(QIcon()).isNull());

    // Channels are scaled to the range 0 to 1, so 51 / 255 gives 0.2; the alpha of 10 has no
    // effect.
    QCOMPARE(colorToVector3D(QColor(255, 0, 51, 10)), QVector3D(1.0f, 0.0f, 0.2f));
}

QTEST_MAIN(TestGuiHelpers)
#include "tst_guihelpers.moc"
