/*
 * Checks a delegate that fills cells with whole widgets: how it paints them, when a click turns a
 * cell into a live editor, and how the row height follows the widget. A small subclass supplies
 * the widget and a table fixture hosts it. The delegate paints from a template widget that exists
 * only after the event loop has turned, so the tests run one turn before they render or click. A
 * last test covers the key sequence delegate through its editor functions alone.
 */
#include "gui/hotkeydelegate.h"
#include "support/eventloop.h"

#include <QCheckBox>
#include <QHeaderView>
#include <QKeySequenceEdit>
#include <QPainter>
#include <QStandardItemModel>
#include <QTableView>
#include <QTest>
#include <QVBoxLayout>

namespace {

// Cells that hold a check box over a spacer whose height a test can change.
class CheckDelegate : public DelegateWidget
{
public:
    using DelegateWidget::DelegateWidget;

    QWidget *createWidget(QWidget *parent) const override
    {
        auto *widget = new QWidget(parent);
        auto *layout = new QVBoxLayout(widget);
        // Without margins the check box starts at the cell's top left corner, where the click at
        // offset (8, 8) is meant to hit it.
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(new QCheckBox(QStringLiteral("On"), widget));
        // A plain QWidget ignores mouse presses, so this also serves as the child that lets a
        // click pass.
        auto *spacer = new QWidget(widget);
        spacer->setObjectName(QStringLiteral("spacer"));
        layout->addWidget(spacer);
        return widget;
    }

    void setWidgetData(QWidget *widget, const QModelIndex &index) const override
    {
        widget->findChild<QCheckBox *>()->setChecked(index.data().toBool());
    }
};

struct Table
{
    QStandardItemModel model { 1, 1 };
    QTableView view;
    // The initialiser uses the view, so this member must stay below it.
    CheckDelegate *delegate = new CheckDelegate(&view);

    Table()
    {
        view.setModel(&model);
        view.setItemDelegate(delegate);
        view.setColumnWidth(0, 200);
        view.verticalHeader()->setDefaultSectionSize(40);
        view.resize(300, 200);
    }

    // Paints the cell through the delegate alone, without showing the view. The given state is
    // added to the one initFrom() set, and the highlight is pure red so that a selected background
    // can be compared exactly.
    QImage render(QStyle::State state = QStyle::State_None)
    {
        QStyleOptionViewItem option;
        option.initFrom(&view);
        option.rect = QRect(0, 0, 100, 30);
        option.state |= state;
        option.palette.setColor(QPalette::Highlight, Qt::red);
        QImage image(100, 30, QImage::Format_ARGB32);
        image.fill(Qt::white);
        QPainter painter(&image);
        delegate->paint(&painter, option, model.index(0, 0));
        return image;
    }
};

// Counts the mouse presses that reach the watched object. Returning false lets each event go on to
// its target, so counting doesn't alter the behaviour under test.
struct PressCounter : QObject
{
    int count = 0;
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::MouseButtonPress)
            ++count;
        return false;
    }
};

// Has the size, format and fill that render() starts from, so equality means that nothing was
// painted.
QImage blank()
{
    QImage image(100, 30, QImage::Format_ARGB32);
    image.fill(Qt::white);
    return image;
}

} // namespace

class TestDelegateWidget : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void cellsArePaintedOnceTheTemplateExists()
    {
        Table table;
        QCOMPARE(table.render(), blank());
        support::runOneTurn();
        const QImage painted = table.render();
        QVERIFY(painted != blank());
        // The widget's own background is left out.
        QCOMPARE(painted.pixelColor(99, 29), QColor(Qt::white));
        // The bottom right corner lies away from the check box, so it shows the bare background:
        // white normally, the highlight when selected.
        QCOMPARE(table.render(QStyle::State_Selected).pixelColor(99, 29), QColor(Qt::red));
    }

    void oneLeftClickWorksTheControl_data()
    {
        QTest::addColumn<int>("button");
        QTest::addColumn<bool>("editing");
        QTest::addColumn<bool>("checked");
        QTest::newRow("left") << int(Qt::LeftButton) << true << true;
        QTest::newRow("right") << int(Qt::RightButton) << false << false;
    }

    void oneLeftClickWorksTheControl()
    {
        QFETCH(int, button);
        QFETCH(bool, editing);
        QFETCH(bool, checked);
        Table table;
        table.model.setData(table.model.index(0, 0), false);
        table.view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&table.view));
        support::runOneTurn();

        const QRect cell = table.view.visualRect(table.model.index(0, 0));
        QTest::mouseClick(table.view.viewport(), Qt::MouseButton(button), Qt::NoModifier,
            cell.topLeft() + QPoint(8, 8));
        QWidget *editor = table.view.indexWidget(table.model.index(0, 0));
        QCOMPARE(editor != nullptr, editing);
        // Polls, because the press may reach the check box only after further turns of the event
        // loop. A right click opens no editor, so there is nothing to read.
        if (editor)
            QTRY_COMPARE(editor->findChild<QCheckBox *>()->isChecked(), checked);
    }

    void aClickBesideTheControlsReachesTheViewOnce_data()
    {
        QTest::addColumn<QPoint>("offset");
        // With rows 80 high, y 32 lies below the check box, on the spacer. In the next row x 190
        // is still inside the 200 wide column but far right of the label.
        QTest::newRow("on a child that ignores it") << QPoint(8, 32);
        QTest::newRow("beside every child") << QPoint(190, 8);
    }

    void aClickBesideTheControlsReachesTheViewOnce()
    {
        QFETCH(QPoint, offset);
        Table table;
        table.view.verticalHeader()->setDefaultSectionSize(80);
        table.view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&table.view));
        support::runOneTurn();
        PressCounter presses;
        // Installed once the window is up, so that just the click below is counted.
        table.view.viewport()->installEventFilter(&presses);

        const QRect cell = table.view.visualRect(table.model.index(0, 0));
        QTest::mouseClick(
            table.view.viewport(), Qt::LeftButton, Qt::NoModifier, cell.topLeft() + offset);
        QVERIFY(table.view.indexWidget(table.model.index(0, 0)));
        // A press passed back to the view could arrive late and be passed on again; the extra
        // turns give such a repeat time to show up in the count.
        for (int turn = 0; turn < 5; ++turn)
            support::runOneTurn();
        QCOMPARE(presses.count, 1);
    }

    void rowHeightFollowsAGrowingTemplate()
    {
        Table table;
        table.delegate->setAdjustRowHeight(true);
        table.view.show();
        support::runOneTurn();
        auto *spacer = table.view.findChild<QWidget *>(QStringLiteral("spacer"));
        QVERIFY(spacer);

        // Well above the default of 40, so the new row height can come only from the template. The
        // layout passes the change on through events, hence the polling below.
        spacer->setMinimumHeight(120);
        QTRY_VERIFY(table.view.verticalHeader()->defaultSectionSize() >= 120);
    }

    void hotKeyCellsShowTheirSequence_data()
    {
        QTest::addColumn<QVariant>("data");
        QTest::addColumn<QKeySequence>("sequence");
        QTest::newRow("sequence") << QVariant(QKeySequence(QStringLiteral("Ctrl+S")))
                                  << QKeySequence(QStringLiteral("Ctrl+S"));
        QTest::newRow("text") << QVariant(QStringLiteral("Alt+F4"))
                              << QKeySequence(QStringLiteral("Alt+F4"));
        // A QSize can't be converted to a key sequence, so the editor has to end up empty.
        QTest::newRow("no sequence") << QVariant(QSize(2, 3)) << QKeySequence();
    }

    void hotKeyCellsShowTheirSequence()
    {
        QFETCH(QVariant, data);
        QFETCH(QKeySequence, sequence);
        QStandardItemModel model(1, 1);
        model.setData(model.index(0, 0), data);
        QTableView view;
        view.setModel(&model);
        HotKeyDelegate delegate(&view);
        QWidget parent;
        std::unique_ptr<QWidget> editor(
            delegate.createEditor(&parent, QStyleOptionViewItem(), model.index(0, 0)));
        delegate.setEditorData(editor.get(), model.index(0, 0));
        // The cast also relies on createEditor() returning a QKeySequenceEdit itself and not a
        // wrapper around one.
        QCOMPARE(qobject_cast<QKeySequenceEdit *>(editor.get())->keySequence(), sequence);
    }
};

QTEST_MAIN(TestDelegateWidget)
#include "tst_delegatewidget.moc"
