/*
 * Opens the delegates' editors in a shown table, works them with clicks, keys or direct calls, and
 * then reads the model back to see what was stored. Table joins one delegate to a small model and
 * view, FakeChanger tells the position editors what kind of changer they serve, and TextRecorder
 * takes the place of a screen so that painted text can be compared. The tests of travel limits and
 * machine position first call connectBoard, which connects a simulated board. That board and the
 * configuration it delivers then stay for the tests that follow, so the order of the slots
 * matters.
 */
#include "app/managers.h"
#include "controller/axes.h"
#include "controller/status/cncstatus.h"
#include "scripting/scriptitemdelegate.h"
#include "services/nodetestboard.h"
#include "tools/atcparamsprovider.h"
#include "tools/celldelegates.h"
#include "tools/dialogtoolchangeposition.h"
#include "tools/toolchangepositiondialogdelegate.h"
#include "tools/widgettoolchangeposition.h"
#include "util/vector.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QLineEdit>
#include <QPaintEngine>
#include <QPushButton>
#include <QSignalSpy>
#include <QStandardItemModel>
#include <QTableView>
#include <QtTest>

#include <memory>

namespace {

// The position editors ask this object for the kind of changer and its rotary axis. A test sets
// the two public fields before it builds an editor; left alone they describe a linear changer with
// no rotary axis.
class FakeChanger : public AtcParamsProvider
{
public:
    int atcType() const override { return 1; }
    controller::Axis *rotaryAxis() const override
    {
        // The name is looked up at the moment of the call, not when axisName is set, so the axes
        // need to exist only once an editor asks for them. An empty name gives null without
        // touching the axes.
        return axisName.isEmpty() ? nullptr : Managers::axes()->byName(axisName);
    }
    bool isCarousel() const override { return carousel; }

    bool carousel = false;
    QString axisName;
};

// A table of one column over a model the test fills, with a delegate on it.
struct Table
{
    // Takes over the delegate, which the tests pass as a bare "new". The view must be exposed
    // before a test goes on, because editors and key events need a window that is really shown.
    explicit Table(QAbstractItemDelegate *delegate, int rows = 1, int columns = 1)
        : model(rows, columns)
    {
        view.setModel(&model);
        for (int column = 0; column < columns; ++column)
            view.setItemDelegateForColumn(column, delegate);
        // A view does not own the delegates set on it; making it the parent ties the delegate's
        // life to the table's.
        delegate->setParent(&view);
        view.resize(400, 300);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
    }

    // Starts editing as the view itself would and returns the editor found among the view's
    // children, or null if no editor of that type was made. That is why tests check the result or
    // use it to prove the type.
    template <class Editor> Editor *open(int row = 0, int column = 0)
    {
        view.setCurrentIndex(model.index(row, column));
        view.edit(model.index(row, column));
        return view.findChild<Editor *>();
    }

    // Declared before the view, so it is destroyed after it: the view never outlives the model it
    // shows.
    QStandardItemModel model;
    QTableView view;
};

// Keeps the lines that a painter writes, one entry per line drawn, empty
// lines left out.
class TextRecorder : public QPaintDevice
{
public:
    // One entry per text item drawn, in drawing order. A line that the painter splits into several
    // items gives several entries, so a test of a single line joins them.
    QStringList lines;

    QPaintEngine *paintEngine() const override { return &m_engine; }

protected:
    // Describes a fixed device of 400 by 400 at 96 dpi, so that the device's measures do not vary
    // with the screen the test runs on.
    int metric(PaintDeviceMetric metric) const override
    {
        switch (metric) {
        case PdmWidth:
            return 400;
        case PdmHeight:
            return 400;
        case PdmDpiX:
        case PdmDpiY:
        case PdmPhysicalDpiX:
        case PdmPhysicalDpiY:
            return 96;
        case PdmDevicePixelRatio:
            return 1;
        case PdmDevicePixelRatioScaled:
            // Qt divides this value by the same scale to get the real pixel ratio, so returning
            // the bare scale yields 1.0. A plain 1 here would give a ratio near zero.
            return int(devicePixelRatioFScale());
        case PdmDepth:
            return 32;
        default:
            return 1;
        }
    }

private:
    class Engine : public QPaintEngine
    {
    public:
        // With every feature claimed the painter has nothing to emulate, and text arrives at
        // drawTextItem as text, not as paths or pixmaps.
        explicit Engine(TextRecorder *device)
            : QPaintEngine(AllFeatures)
            , m_device(device)
        { }
        // The painter becomes active only if this returns true; with false nothing would reach the
        // recorder.
        bool begin(QPaintDevice *) override { return true; }
        bool end() override { return true; }
        void updateState(const QPaintEngineState &) override { }
        void drawPixmap(const QRectF &, const QPixmap &, const QRectF &) override { }
        void drawTextItem(const QPointF &, const QTextItem &item) override
        {
            if (!item.text().isEmpty())
                m_device->lines << item.text();
        }
        Type type() const override { return User; }

    private:
        // Not owned: the engine is a member of the recorder it points to, so the pointer is valid
        // for as long as the engine lives.
        TextRecorder *m_device;
    };
    // Mutable because paintEngine is const by Qt's signature and yet must hand out a pointer to a
    // changeable engine.
    mutable Engine m_engine { this };
};

QStringList comboTexts(const QComboBox *box)
{
    QStringList texts;
    for (int i = 0; i < box->count(); ++i)
        texts << box->itemText(i);
    return texts;
}

} // namespace

class TestCellDelegates : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Must stay ahead of the slots that call connectBoard. Qt Test runs slots in the order of
    // their declaration, and once a board has connected its configuration would replace the form's
    // own ranges.
    void positionEditorOpensWithoutConfiguration();
    void positionRanges_data();
    void positionRanges();
    void positionText_data();
    void positionText();
    void positionOkAndCancel_data();
    void positionOkAndCancel();
    void positionWidgetTakesTheCheckedAxes();

    void toolChoiceCommitsAtOnce();
    void toolListNeverSetOffersNone();
    void numberIsClampedAndTypedTextCounts();
    void longStoredNameStaysWhole();
    void comboWritesIdAndName_data();
    void comboWritesIdAndName();
    void scriptCellShowsItsFirstLines_data();
    void scriptCellShowsItsFirstLines();
    void scriptEditorsAnnounceThemselves();

private:
    void connectBoard();

    std::unique_ptr<NodeTestBoard> m_board;
};

// Connects the simulated board the first time and does nothing afterwards, so a test may call it
// without knowing which one ran before, and any test can be run alone.
void TestCellDelegates::connectBoard()
{
    if (m_board)
        return;
    m_board = std::make_unique<NodeTestBoard>();
    // Settings 130 to 135 are the travels of X, Y, Z, A, B and C. Here X has 300, Y 400, Z 100 and
    // B 360, while A and C have none; positionRanges expects these same numbers.
    m_board->setSettings({ "$30=24000", "$31=0", "$32=0", "$130=300.000", "$131=400.000",
        "$132=100.000", "$133=0.000", "$134=360.000", "$135=0.000" });
    QVERIFY(m_board->connect());
    // The settings arrive after the connection is made. Number 134 is the travel of B, which the
    // carousel row needs, so waiting for it keeps an editor from being built too early.
    QTRY_VERIFY(Managers::config() && Managers::config()->contains(134));
}

// Before any configuration the editor opens with the form's ranges.
void TestCellDelegates::positionEditorOpensWithoutConfiguration()
{
    FakeChanger changer;
    Table table(
        new ToolChangePositionDialogDelegate(nullptr, Managers::cncDataProvider(), &changer));
    table.model.setData(table.model.index(0, 0), QVariant::fromValue(Vector4D(1, 2, 3, 0)));
    auto *dialog = table.open<DialogToolChangePosition>();
    QVERIFY(dialog);
    // The maximum of 1000 is the form's own. The value 1 is the X of the stored vector, which
    // shows that the cell is loaded into the editor even when no travel is known.
    auto *x = dialog->findChild<QDoubleSpinBox *>(QStringLiteral("doubleSpinBoxToolChangeX"));
    QCOMPARE(x->maximum(), 1000.0);
    QCOMPARE(x->value(), 1.0);
}

// The maxima stand in the order X, Y, Z, A. The fourth is 360 only when the carousel names axis B;
// without a rotary axis it stays at the form's 1000 and the label has no letter.
void TestCellDelegates::positionRanges_data()
{
    QTest::addColumn<bool>("carousel");
    QTest::addColumn<QString>("axis");
    QTest::addColumn<QList<double>>("maxima");
    QTest::addColumn<QString>("label");
    QTest::newRow("linear") << false << "" << QList<double> { 300, 400, 100, 1000 } << ": ";
    QTest::newRow("carousel on B") << true << "B" << QList<double> { 300, 400, 100, 360 } << "B: ";
    QTest::newRow("carousel without axis")
        << true << "" << QList<double> { 300, 400, 100, 1000 } << ": ";
}

void TestCellDelegates::positionRanges()
{
    QFETCH(bool, carousel);
    QFETCH(QString, axis);
    QFETCH(QList<double>, maxima);
    connectBoard();
    FakeChanger changer;
    changer.carousel = carousel;
    changer.axisName = axis;
    DialogToolChangePosition dialog(Managers::cncDataProvider(), &changer);
    WidgetToolChangePosition widget(Managers::cncDataProvider(), &changer);
    widget.setRanges();
    widget.updateAxisVisible();
    dialog.setRanges();
    dialog.updateAxisVisible();
    // The dialog and the widget use the same object names for their boxes, so one loop can hold
    // both to the same limits.
    for (QWidget *editor : { static_cast<QWidget *>(&dialog), static_cast<QWidget *>(&widget) }) {
        int i = 0;
        for (const char *axisBox : { "X", "Y", "Z", "A" }) {
            const auto *box = editor->findChild<QDoubleSpinBox *>(
                QStringLiteral("doubleSpinBoxToolChange") + QLatin1String(axisBox));
            QCOMPARE(box->maximum(), maxima.at(i));
            // The range is symmetric: a travel of 300 allows -300 to 300.
            QCOMPARE(box->minimum(), -maxima.at(i));
            ++i;
        }
        QTEST(editor->findChild<QLabel *>(QStringLiteral("labelToolChangeA"))->text(), "label");
        // Neither window is shown, so isVisible would be false for both groups. isHidden tells
        // which one was hidden on purpose.
        QCOMPARE(
            editor->findChild<QWidget *>(QStringLiteral("widgetLinear"))->isHidden(), carousel);
        QCOMPARE(
            editor->findChild<QWidget *>(QStringLiteral("widgetRotate"))->isHidden(), !carousel);
    }
}

// A linear changer shows X, Y and Z, a carousel just the fourth value. Numbers are written with
// six significant digits at most, so 1000000 becomes "1e+06".
void TestCellDelegates::positionText_data()
{
    QTest::addColumn<bool>("carousel");
    QTest::addColumn<Vector4D>("position");
    QTest::addColumn<QString>("text");
    QTest::newRow("linear") << false << Vector4D(12.5, 0, -3, 0) << "12.5; 0; -3";
    QTest::newRow("carousel") << true << Vector4D(0, 0, 0, 90) << "90";
    QTest::newRow("a million") << false << Vector4D(1000000, 1, 2, 0) << "1e+06; 1; 2";
}

void TestCellDelegates::positionText()
{
    QFETCH(bool, carousel);
    QFETCH(Vector4D, position);
    FakeChanger changer;
    changer.carousel = carousel;
    Table table(
        new ToolChangePositionDialogDelegate(nullptr, Managers::cncDataProvider(), &changer));
    table.model.setData(table.model.index(0, 0), QVariant::fromValue(position));
    const auto *delegate
        = static_cast<ToolChangePositionDialogDelegate *>(table.view.itemDelegateForColumn(0));
    QTEST(delegate->positionText(position), "text");

    // The same text must come out of paint, not just out of positionText, so the cell is drawn on
    // the recorder and the pieces are joined before comparing.
    TextRecorder recorder;
    QPainter painter(&recorder);
    QStyleOptionViewItem option;
    option.rect = QRect(0, 0, 300, 30);
    option.font = table.view.font();
    delegate->paint(&painter, option, table.model.index(0, 0));
    painter.end();
    QTEST(recorder.lines.join(QString()), "text");
}

// The cell starts as (1, 2, 3, 4). OK keeps the values of the changer's kind and zeroes the
// others: linear gives (10, 20, 30, 0), a carousel (0, 0, 0, 45). Cancel leaves the four numbers
// as they were.
void TestCellDelegates::positionOkAndCancel_data()
{
    QTest::addColumn<bool>("carousel");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<Vector4D>("stored");
    QTest::newRow("linear OK") << false << true << Vector4D(10, 20, 30, 0);
    QTest::newRow("carousel OK") << true << true << Vector4D(0, 0, 0, 45);
    QTest::newRow("linear Cancel") << false << false << Vector4D(1, 2, 3, 4);
    QTest::newRow("carousel Cancel") << true << false << Vector4D(1, 2, 3, 4);
}

void TestCellDelegates::positionOkAndCancel()
{
    QFETCH(bool, carousel);
    QFETCH(bool, ok);
    FakeChanger changer;
    changer.carousel = carousel;
    Table table(
        new ToolChangePositionDialogDelegate(nullptr, Managers::cncDataProvider(), &changer));
    table.model.setData(table.model.index(0, 0), QVariant::fromValue(Vector4D(1, 2, 3, 4)));
    // Created after the cell is filled, so it counts just the writes that come from the dialog:
    // one for OK, none for Cancel.
    QSignalSpy written(&table.model, &QAbstractItemModel::dataChanged);
    auto *dialog = table.open<DialogToolChangePosition>();
    QVERIFY(dialog);
    QTRY_VERIFY(dialog->isVisible());
    // The view deletes its editor later, from the event loop. The pointer turns null at that
    // moment, and the model is read only then, when a late write would already have happened.
    const QPointer<DialogToolChangePosition> alive(dialog);
    const auto box = [dialog](const char *axis) {
        return dialog->findChild<QDoubleSpinBox *>(
            QStringLiteral("doubleSpinBoxToolChange") + QLatin1String(axis));
    };
    if (carousel) {
        box("A")->setValue(45);
    } else {
        box("X")->setValue(10);
        box("Y")->setValue(20);
        box("Z")->setValue(30);
    }
    auto *buttons = dialog->findChild<QDialogButtonBox *>(QStringLiteral("buttonBox"));
    QTest::mouseClick(
        buttons->button(ok ? QDialogButtonBox::Ok : QDialogButtonBox::Cancel), Qt::LeftButton);
    QTRY_VERIFY(!alive);
    QTEST(table.model.index(0, 0).data().value<Vector4D>(), "stored");
    QCOMPARE(written.count(), ok ? 1 : 0);
}

void TestCellDelegates::positionWidgetTakesTheCheckedAxes()
{
    connectBoard();
    // The board puts this text in its next status reports, so the test has to wait until the new
    // position has come through before the widget may copy it.
    m_board->position = "11.000,22.000,33.000,44.000";
    QTRY_COMPARE(Managers::cncStatus()->machinePos()[0], 11.0f);
    FakeChanger changer;
    WidgetToolChangePosition widget(Managers::cncDataProvider(), &changer);
    widget.setRanges();
    // Just X is ticked, so of 11, 22, 33 and 44 the widget takes 11 and leaves zeros in the other
    // places. The ticks choose what is copied; the mask still comes back as four ones.
    widget.findChild<QCheckBox *>(QStringLiteral("checkBoxToolChangeX"))->setChecked(true);
    widget.fillFromMachinePosition();
    Vector4D position;
    Vector4D mask;
    widget.getValues(&position, &mask);
    QCOMPARE(position, Vector4D(11, 0, 0, 0));
    QCOMPARE(mask, Vector4D(1, 1, 1, 1));
    QVERIFY(widget.findChild<QCheckBox *>(QStringLiteral("checkBoxToolChangeA"))->isHidden());

    // The widget itself must remain enabled while its children are switched off, hence the two
    // checks that follow.
    widget.setChildrenEnabled(false);
    QVERIFY(widget.isEnabled());
    QVERIFY(!widget.findChild<QCheckBox *>(QStringLiteral("checkBoxToolChangeX"))->isEnabled());
}

void TestCellDelegates::toolChoiceCommitsAtOnce()
{
    auto *delegate = new ToolDelegate;
    delegate->setTools({ 3, 7 });
    Table table(delegate);
    // Tool 5 is not among the offered 3 and 7, so the editor opens on "-", its entry for no tool.
    table.model.setData(table.model.index(0, 0), 5);
    auto *box = table.open<QComboBox>();
    QVERIFY(box);
    QCOMPARE(comboTexts(box), (QStringList { "-", "3", "7" }));
    QCOMPARE(box->currentText(), QStringLiteral("-"));

    const QPointer<QComboBox> alive(box);
    // Index 2 is tool 7, after "-" and 3. Setting the index from code does not emit activated,
    // which Qt keeps for a user's choice, so the test emits it by hand; the model must hold 7 at
    // once, before the editor closes.
    box->setCurrentIndex(2);
    Q_EMIT box->activated(2);
    QCOMPARE(table.model.index(0, 0).data(), QVariant(7));
    QTRY_VERIFY(!alive);
}

void TestCellDelegates::toolListNeverSetOffersNone()
{
    Table table(new ToolDelegate);
    // With no tools set, the stored 4 cannot be offered and "-" is the single entry. Writing that
    // entry back stores 0, the number for no tool.
    table.model.setData(table.model.index(0, 0), 4);
    auto *box = table.open<QComboBox>();
    QCOMPARE(comboTexts(box), QStringList { "-" });
    table.view.setFocus();
    table.view.itemDelegateForColumn(0)->setModelData(box, &table.model, table.model.index(0, 0));
    QCOMPARE(table.model.index(0, 0).data(), QVariant(0));
}

void TestCellDelegates::numberIsClampedAndTypedTextCounts()
{
    // The second row is there to take the current cell away from the first, which makes the view
    // commit and close the editor.
    Table table(new DoubleSpinBoxDelegate(nullptr, -10000, 10000), 2);
    table.model.setData(table.model.index(0, 0), 20000.0);
    auto *box = table.open<QDoubleSpinBox>();
    QCOMPARE(box->value(), 10000.0);
    box->selectAll();
    // The box refuses the last digit as it is typed, so 12.345 is left. Rounding the whole text
    // would have given 12.346.
    QTest::keyClicks(box, QStringLiteral("12.3456"));
    const QPointer<QDoubleSpinBox> alive(box);
    table.view.setCurrentIndex(table.model.index(1, 0)); // focus elsewhere
    QTRY_VERIFY(!alive);
    // The box takes three decimals as they are typed.
    QCOMPARE(table.model.index(0, 0).data().toDouble(), 12.345);
}

// Other pages find the macro by this name: opening it must not rename it.
void TestCellDelegates::longStoredNameStaysWhole()
{
    // The limit of 8 applies to typing. The stored name has 23 characters and must survive being
    // opened and confirmed, while the new name typed below is cut after "a_new_lo".
    Table table(new StringItemDelegate(nullptr, 8));
    table.model.setData(table.model.index(0, 0), QStringLiteral("cylinder_center_outside"));
    auto *line = table.open<QLineEdit>();
    QCOMPARE(line->text(), QStringLiteral("cylinder_center_outside"));
    const QPointer<QLineEdit> alive(line);
    QTest::keyClick(line, Qt::Key_Return); // commits, then closes
    QTRY_VERIFY(!alive);
    QCOMPARE(table.model.index(0, 0).data().toString(), QStringLiteral("cylinder_center_outside"));

    Table fresh(new StringItemDelegate(nullptr, 8));
    line = fresh.open<QLineEdit>();
    QTest::keyClicks(line, QStringLiteral("a_new_long_name"));
    QTest::keyClick(line, Qt::Key_Return);
    QTRY_COMPARE(fresh.model.index(0, 0).data().toString(), QStringLiteral("a_new_lo"));
}

void TestCellDelegates::comboWritesIdAndName_data()
{
    QTest::addColumn<bool>("empty");
    QTest::newRow("two macros") << false;
    QTest::newRow("no macro") << true;
}

void TestCellDelegates::comboWritesIdAndName()
{
    QFETCH(bool, empty);
    // Column 0 of the source holds the id and column 1 the name. With no rows the combo box has
    // nothing to offer.
    QStandardItemModel source(empty ? 0 : 2, 2);
    if (!empty) {
        source.setData(source.index(0, 0), QStringLiteral("{u1}"));
        source.setData(source.index(0, 1), QStringLiteral("M6"));
        source.setData(source.index(1, 0), QStringLiteral("{u2}"));
        source.setData(source.index(1, 1), QStringLiteral("M7"));
    }
    // The editor opens on column 1 and writes two cells: the name there and the id in column 0.
    // The id put there beforehand shows whether it is really replaced.
    Table table(new ComboBoxItemDelegate(nullptr, &source), 1, 2);
    table.model.setData(table.model.index(0, 0), QStringLiteral("old id"));
    auto *box = table.open<QComboBox>(0, 1);
    QVERIFY(box);
    if (!empty)
        QTRY_VERIFY(box->view()->isVisible());
    QCOMPARE(comboTexts(box), empty ? QStringList() : (QStringList { "M6", "M7" }));
    // For an empty list findText gives -1, so no entry is current. The write must then clear the
    // old id to an invalid value and store an empty name.
    box->setCurrentIndex(box->findText(QStringLiteral("M7")));
    table.view.itemDelegateForColumn(1)->setModelData(box, &table.model, table.model.index(0, 1));
    if (empty) {
        QVERIFY(!table.model.index(0, 0).data().isValid());
        QCOMPARE(table.model.index(0, 1).data(), QVariant(QString()));
    } else {
        QCOMPARE(table.model.index(0, 0).data(), QVariant(QStringLiteral("{u2}")));
        QCOMPARE(table.model.index(0, 1).data(), QVariant(QStringLiteral("M7")));
    }
}

// The cell has room for four lines. Ten lines give the first three and "...", exactly four are
// shown whole, and an empty script draws nothing.
void TestCellDelegates::scriptCellShowsItsFirstLines_data()
{
    QTest::addColumn<int>("lines");
    QTest::addColumn<QStringList>("shown");
    QTest::newRow("ten lines") << 10 << QStringList { "line 1", "line 2", "line 3", "..." };
    QTest::newRow("four lines") << 4 << QStringList { "line 1", "line 2", "line 3", "line 4" };
    QTest::newRow("empty") << 0 << QStringList();
}

void TestCellDelegates::scriptCellShowsItsFirstLines()
{
    QFETCH(int, lines);
    QStringList script;
    for (int i = 1; i <= lines; ++i)
        script << QStringLiteral("line %1").arg(i);
    QStandardItemModel model(1, 1);
    model.setData(model.index(0, 0), script.join(QLatin1Char('\n')));
    ScriptItemDelegate delegate;
    QStyleOptionViewItem option;
    option.font = QFont();
    const int spacing = QFontMetrics(option.font).lineSpacing();
    // Four line heights plus 8 pixels. The height follows the font's line spacing, so the number
    // of lines that fit does not depend on the font in use.
    option.rect = QRect(0, 0, 300, 4 * spacing + 8);
    TextRecorder recorder;
    QPainter painter(&recorder);
    delegate.paint(&painter, option, model.index(0, 0));
    painter.end();
    QTEST(recorder.lines, "shown");
}

void TestCellDelegates::scriptEditorsAnnounceThemselves()
{
    auto *delegate = new ScriptItemDelegate;
    // Declared before the table so that it outlives the delegate, whose signals write into it.
    QStringList announced;
    connect(delegate, &ScriptItemDelegate::editorCreated, [&] { announced << "created"; });
    connect(delegate, &ScriptItemDelegate::editorDestroyed, [&] { announced << "destroyed"; });
    Table table(delegate, 2);
    for (int row = 0; row < 2; ++row) {
        table.view.edit(table.model.index(row, 0));
        QWidget *editor = table.view.indexWidget(table.model.index(row, 0));
        QVERIFY(editor);
        // Emitted by hand as a delegate does when editing ends; the view answers by removing the
        // editor.
        Q_EMIT delegate->closeEditor(editor);
        // Two messages are due per row, so the count goes to 2 and then 4. Waiting here lets the
        // first editor be destroyed before the second is created, which fixes the order compared
        // at the end.
        QTRY_COMPARE(announced.size(), 2 * (row + 1));
    }
    QCOMPARE(announced, (QStringList { "created", "destroyed", "created", "destroyed" }));
}

int main(int argc, char *argv[]) { return runInApplication<TestCellDelegates>(argc, argv); }
#include "tst_celldelegates.moc"
