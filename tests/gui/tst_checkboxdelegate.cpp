/*
 * Clicks on and paints Boolean cells and header sections of a real QTableView, then compares the
 * check state left in the model or the pixels drawn. Each test builds its own fixture, prepares
 * the model, shows the view and sends the click to a viewport, because the positions come from the
 * view's layout. Painting needs no shown window, since the fixture calls the delegate's paint()
 * directly on an image.
 */
#include "gui/checkboxdelegate.h"
#include "gui/checkboxheaderview.h"

#include <QPainter>
#include <QStandardItemModel>
#include <QTableView>
#include <QTest>

namespace {

// A table of one wide Boolean column.
struct Table
{
    // Must stay above the view: members are destroyed in reverse order, so the view goes before
    // the model it points to.
    QStandardItemModel model { 2, 2 };
    QTableView view;

    Table()
    {
        view.setModel(&model);
        view.setItemDelegateForColumn(0, new CheckBoxDelegate(&view));
        // At 200 pixels the centre of a cell is near x 100, so an offset of -80 lands near x 20,
        // off the indicator but still inside the cell.
        view.setColumnWidth(0, 200);
        view.resize(400, 200);
        for (int row = 0; row < 2; ++row) {
            auto *item = new QStandardItem;
            item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsUserCheckable | Qt::ItemIsSelectable);
            item->setData(Qt::Checked, Qt::CheckStateRole);
            model.setItem(row, 0, item);
        }
    }

    QPoint cellCentre(int row) const { return view.visualRect(model.index(row, 0)).center(); }

    // Overwrites the state of row 0, so a click test that follows needs another row or has to set
    // the state again.
    QImage renderCell(const QVariant &state)
    {
        model.setData(model.index(0, 0), state, Qt::CheckStateRole);
        QStyleOptionViewItem option;
        option.initFrom(&view);
        // Replaces the rectangle that initFrom() took from the whole view with one of the image's
        // size.
        option.rect = QRect(0, 0, 40, 20);
        QImage image(40, 20, QImage::Format_ARGB32);
        // A new QImage has uninitialised pixels; without the fill two equal renderings could
        // differ.
        image.fill(Qt::white);
        QPainter painter(&image);
        view.itemDelegateForColumn(0)->paint(&painter, option, model.index(0, 0));
        return image;
    }
};

} // namespace

class TestCheckBoxDelegate : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void onlyALeftReleaseOnTheIndicatorToggles_data()
    {
        QTest::addColumn<int>("button");
        QTest::addColumn<int>("offset");
        QTest::addColumn<bool>("userCheckable");
        QTest::addColumn<QVariant>("state");
        // The cells start as Qt::Checked, so a toggle shows as false and an ignored click leaves
        // Qt::Checked.
        QTest::newRow("left on the indicator")
            << int(Qt::LeftButton) << 0 << true << QVariant(false);
        QTest::newRow("left beside the indicator")
            << int(Qt::LeftButton) << -80 << true << QVariant(Qt::Checked);
        QTest::newRow("right on the indicator")
            << int(Qt::RightButton) << 0 << true << QVariant(Qt::Checked);
        QTest::newRow("not user-checkable")
            << int(Qt::LeftButton) << 0 << false << QVariant(Qt::Checked);
    }

    void onlyALeftReleaseOnTheIndicatorToggles()
    {
        QFETCH(int, button);
        QFETCH(int, offset);
        QFETCH(bool, userCheckable);
        QFETCH(QVariant, state);
        Table table;
        // The cell stays enabled, so a refused click is not due to a disabled item.
        if (!userCheckable)
            table.model.item(0, 0)->setFlags(Qt::ItemIsEnabled);
        table.view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&table.view));

        QTest::mouseClick(table.view.viewport(), Qt::MouseButton(button), Qt::NoModifier,
            table.cellCentre(0) + QPoint(offset, 0));
        QCOMPARE(table.model.data(table.model.index(0, 0), Qt::CheckStateRole), state);
        // indexWidget() would return an open editor, so null means the click was handled without
        // one.
        QVERIFY(!table.view.indexWidget(table.model.index(0, 0)));
    }

    void partiallyCheckedIsCheckedAndAClickClearsIt()
    {
        Table table;
        const QImage checked = table.renderCell(Qt::Checked);
        QCOMPARE(table.renderCell(Qt::PartiallyChecked), checked);
        QVERIFY(table.renderCell(Qt::Unchecked) != checked);

        table.view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&table.view));
        // Row 1 is clicked because the last rendering left row 0 unchecked.
        table.model.setData(table.model.index(1, 0), Qt::PartiallyChecked, Qt::CheckStateRole);
        QTest::mouseClick(
            table.view.viewport(), Qt::LeftButton, Qt::NoModifier, table.cellCentre(1));
        QCOMPARE(table.model.data(table.model.index(1, 0), Qt::CheckStateRole), QVariant(false));
    }

    void headerSectionWithACheckBoxToggles_data()
    {
        QTest::addColumn<bool>("checkable");
        QTest::addColumn<QVariant>("state");
        QTest::newRow("marked section") << true << QVariant(true);
        QTest::newRow("plain section") << false << QVariant();
    }

    void headerSectionWithACheckBoxToggles()
    {
        QFETCH(bool, checkable);
        QFETCH(QVariant, state);
        Table table;
        table.view.setHorizontalHeader(new CheckBoxHeaderView(Qt::Horizontal, &table.view));
        // The value under Qt::UserRole + 1 marks the section as having a check box. The check
        // state itself is still unset here, and the first click turns it to true.
        if (checkable)
            table.model.setHeaderData(0, Qt::Horizontal, true, Qt::UserRole + 1);
        table.view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&table.view));

        QHeaderView *header = table.view.horizontalHeader();
        const QPoint nearEdge(header->sectionViewportPosition(0) + 3, header->height() / 2);
        QTest::mouseClick(header->viewport(), Qt::LeftButton, Qt::NoModifier, nearEdge);
        // For the plain section nothing has written a check state, so the role reads as an invalid
        // QVariant.
        QCOMPARE(table.model.headerData(0, Qt::Horizontal, Qt::CheckStateRole), state);
    }
};

QTEST_MAIN(TestCheckBoxDelegate)
#include "tst_checkboxdelegate.moc"
