/*
 * Tests a scroll area, a table view, a group box, a colour picker and a file dialog, one widget at
 * a time. Mouse drags are sent straight to the viewport, so their effect can be compared at once.
 * A modal dialog blocks its caller, so its answer is armed with whenModal before the call that
 * opens it. The file tests start from fresh default settings and watch the change signals of the
 * stored folder and filter.
 */
#include "gui/colorpicker.h"
#include "gui/filedialog.h"
#include "gui/groupbox.h"
#include "gui/scrollarea.h"
#include "gui/tableview.h"
#include "settings/mainsettings.h"
#include "support/modalanswers.h"

#include <QApplication>
#include <QColorDialog>
#include <QMouseEvent>
#include <QScrollBar>
#include <QSignalSpy>
#include <QStandardItemModel>
#include <QStyle>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include <functional>
#include <memory>

namespace {

// Runs answer on the next modal dialog of type D once it is open, from the
// dialog's own event loop.
template <class D> void whenModal(const std::function<void(D *)> &answer)
{
    // The timer lives on the heap because this function returns before the dialog opens; it
    // deletes itself after the first match. It is stopped before answer runs, so an answer that
    // spins the event loop is not started twice. A dialog of type D must follow each call: until
    // one appears the timer keeps polling, and it would answer a later dialog meant for another
    // call.
    auto *poll = new QTimer;
    poll->setInterval(0);
    QObject::connect(poll, &QTimer::timeout, [poll, answer] {
        if (auto *dialog = qobject_cast<D *>(QApplication::activeModalWidget())) {
            poll->stop();
            poll->deleteLater();
            answer(dialog);
        }
    });
    poll->start();
}

void sendMouse(QWidget *target, QEvent::Type type, const QPoint &position)
{
    // Follows Qt's convention for mouse events: a move has no button that caused it but reports
    // the left one as held, and a release reports none as held any more.
    const Qt::MouseButtons buttons
        = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::MouseButtons(Qt::LeftButton);
    QMouseEvent event(type, position, target->mapToGlobal(position),
        type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton, buttons, Qt::NoModifier);
    QApplication::sendEvent(target, &event);
}

// An area 100 pixels high over content of the given height, scrolled to the
// bottom.
struct ScrollFixture
{
    ScrollArea area;
    explicit ScrollFixture(int contentHeight)
    {
        auto *content = new QWidget;
        content->setMinimumSize(80, contentHeight);
        area.setWidget(content);
        area.resize(120, 100);
        area.show();
        // Comes after resize and show, because the range of the bar depends on the laid-out
        // viewport; set earlier, the maximum could still be that of another size.
        area.verticalScrollBar()->setValue(area.verticalScrollBar()->maximum());
    }
    // The finger travel that should move the bar over its whole range. Zero or negative means that
    // there is nothing to drag.
    int hiddenHeight() const { return area.sizeHint().height() - area.height(); }
    int value() const { return area.verticalScrollBar()->value(); }
};

} // namespace

class TestSmallWidgets : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // A failure here makes Qt Test skip the test functions, so they can rely on the folder.
    void initTestCase() { QVERIFY(m_dir.isValid()); }

    void scrollAreaDragScrollsTheWholeRange_data();
    void scrollAreaDragScrollsTheWholeRange();
    void scrollAreaIgnoresDragsItCannotScroll();
    void scrollAreaFitsTheContentWidth();
    void tableViewTakesItsPreferredWidth();
    void groupBoxLeavesRoomForTheTitle_data();
    void groupBoxLeavesRoomForTheTitle();
    void colorPickerSignalsOnlyAChoice();
    void fileDialogRemembersFolderAndFilter();
    void cancelledFileDialogChangesNothing();

private:
    QString touch(const QString &name);

    QTemporaryDir m_dir;
};

QString TestSmallWidgets::touch(const QString &name)
{
    QFile file(m_dir.filePath(name));
    file.open(QIODevice::WriteOnly);
    // The absolute path is returned so that it can be compared with the paths the dialog delivers.
    return QFileInfo(file).absoluteFilePath();
}

void TestSmallWidgets::scrollAreaDragScrollsTheWholeRange_data()
{
    QTest::addColumn<bool>("dragScroll");
    QTest::addColumn<QPoint>("press");
    QTest::addColumn<bool>("scrolls");
    QTest::newRow("drag scroll on") << true << QPoint(20, 5) << true;
    QTest::newRow("drag scroll off") << false << QPoint(20, 5) << false;
    // A press position of (0, 0) counts as no press, so the drag that follows it has no starting
    // point and leaves the bar where it is.
    QTest::newRow("press at the origin is no press") << true << QPoint(0, 0) << false;
}

void TestSmallWidgets::scrollAreaDragScrollsTheWholeRange()
{
    QFETCH(bool, dragScroll);
    QFETCH(QPoint, press);
    QFETCH(bool, scrolls);
    ScrollFixture fixture(300);
    fixture.area.setDragScroll(dragScroll);
    const int bottom = fixture.value();
    QVERIFY(bottom > 0);
    QVERIFY(fixture.hiddenHeight() > 0);

    QWidget *viewport = fixture.area.viewport();
    sendMouse(viewport, QEvent::MouseButtonPress, press);
    // Down by the hidden height: from the bottom to the top.
    sendMouse(viewport, QEvent::MouseMove, press + QPoint(0, fixture.hiddenHeight()));
    // The bar's range and the hidden height may be different numbers; the drag has to be scaled so
    // that the full hidden height ends exactly at 0.
    QCOMPARE(fixture.value(), scrolls ? 0 : bottom);

    // After the release a move scrolls nothing.
    sendMouse(viewport, QEvent::MouseButtonRelease, press);
    // A drag that scrolled has left the bar at 0, where moving further down could not show. From
    // the bottom, 40 pixels would be visible if the press were still held.
    fixture.area.verticalScrollBar()->setValue(bottom);
    sendMouse(viewport, QEvent::MouseMove, press + QPoint(0, 40));
    QCOMPARE(fixture.value(), bottom);
}

void TestSmallWidgets::scrollAreaIgnoresDragsItCannotScroll()
{
    // Content shorter than the area: the hidden height is not positive.
    ScrollFixture fixture(20);
    fixture.area.setDragScroll(true);
    // Guards the premise of the test: with a positive hidden height the drag below would be an
    // ordinary one.
    QVERIFY(fixture.hiddenHeight() <= 0);
    const int before = fixture.value();
    sendMouse(fixture.area.viewport(), QEvent::MouseButtonPress, QPoint(20, 5));
    sendMouse(fixture.area.viewport(), QEvent::MouseMove, QPoint(20, 60));
    QCOMPARE(fixture.value(), before);
}

void TestSmallWidgets::scrollAreaFitsTheContentWidth()
{
    ScrollArea area;
    auto *content = new QWidget;
    content->setMinimumWidth(150);
    content->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    area.setWidget(content);
    area.setFitContentWidth(true);
    QVERIFY(area.widgetResizable());
    QCOMPARE(content->sizePolicy().horizontalPolicy(), QSizePolicy::Ignored);
    QCOMPARE(content->sizePolicy().verticalPolicy(), QSizePolicy::Fixed);
    // The content has no layout, so its minimumSizeHint() is invalid with a width of -1, and the
    // expected minimum is -1 + 12 = 11. The minimum width of 150 set above does not enter this
    // hint.
    QCOMPARE(area.minimumWidth(), content->minimumSizeHint().width() + 12);

    // Turning the fit off does not undo it: the area stays resizable and the horizontal policy
    // stays Ignored.
    area.setFitContentWidth(false);
    QVERIFY(area.widgetResizable());
    QCOMPARE(content->sizePolicy().horizontalPolicy(), QSizePolicy::Ignored);
}

void TestSmallWidgets::tableViewTakesItsPreferredWidth()
{
    // Declared before the views so that it outlives them; a view does not own its model.
    QStandardItemModel model(30, 8);
    TableView view;
    QTableView plain;
    view.setModel(&model);
    plain.setModel(&model);
    // The stored 256 is not used until a width is given.
    QCOMPARE(view.sizeHint(), plain.sizeHint());

    view.setPreferredWidth(300);
    QCOMPARE(view.sizeHint().width(), 300);
    QCOMPARE(view.sizeAdjustPolicy(), QAbstractScrollArea::AdjustToContents);
}

void TestSmallWidgets::groupBoxLeavesRoomForTheTitle_data()
{
    QTest::addColumn<bool>("checkable");
    QTest::newRow("plain") << false;
    QTest::newRow("checkable") << true;
}

void TestSmallWidgets::groupBoxLeavesRoomForTheTitle()
{
    QFETCH(bool, checkable);
    GroupBox box(QStringLiteral("A rather long group box title for the settings"));
    box.setCheckable(checkable);
    // The title's width plus a fixed 20 pixels, and for a checkable box also the check mark and
    // its spacing. Font and style are asked of the box itself, so the bound holds for whichever
    // style the test runs under.
    int needed = box.fontMetrics().horizontalAdvance(box.title()) + 20;
    if (checkable)
        needed += box.style()->pixelMetric(QStyle::PM_IndicatorWidth)
            + box.style()->pixelMetric(QStyle::PM_CheckBoxLabelSpacing);
    QVERIFY2(box.minimumSizeHint().width() >= needed,
        qPrintable(QStringLiteral("%1 < %2").arg(box.minimumSizeHint().width()).arg(needed)));
    QVERIFY(box.minimumSizeHint().width() >= box.QGroupBox::minimumSizeHint().width());
}

void TestSmallWidgets::colorPickerSignalsOnlyAChoice()
{
    ColorPicker picker;
    QVERIFY(!picker.color().isValid());
    QSignalSpy selected(&picker, &ColorPicker::colorSelected);
    picker.setColor(QColor(Qt::blue));
    QCOMPARE(picker.color(), QColor(Qt::blue));
    QCOMPARE(selected.count(), 0);
    auto *button = picker.findChild<QToolButton *>();
    QVERIFY(button);
    QCOMPARE(button->text(), QStringLiteral("..."));

    // Armed before click(), which does not return until the dialog is closed. Rejecting must keep
    // the blue and emit nothing, just as setColor above emitted nothing.
    whenModal<QColorDialog>([](QColorDialog *dialog) { dialog->reject(); });
    button->click();
    QCOMPARE(picker.color(), QColor(Qt::blue));
    QCOMPARE(selected.count(), 0);

    whenModal<QColorDialog>([](QColorDialog *dialog) {
        dialog->setCurrentColor(QColor(Qt::red));
        dialog->accept();
    });
    button->click();
    QCOMPARE(picker.color(), QColor(Qt::red));
    QCOMPARE(selected.count(), 1);
    // The count covers the whole test, so this single signal belongs to the accepted dialog.
    QCOMPARE(selected.at(0).at(0).value<QColor>(), QColor(Qt::red));
}

void TestSmallWidgets::fileDialogRemembersFolderAndFilter()
{
    std::unique_ptr<MainSettings> settings(MainSettings::defaults());
    const QString first = touch(QStringLiteral("a.dxf"));
    const QString second = touch(QStringLiteral("b.dxf"));
    // Both values are stored before the spies exist, so these writes are not counted as changes.
    settings->lastFolder.setValue(m_dir.path());
    settings->taskLastExtension.setValue(QString());
    QSignalSpy folderChanged(settings->lastFolder.events(), &AttrEvents::changed);
    QSignalSpy filterChanged(settings->taskLastExtension.events(), &AttrEvents::changed);

    const QString dxfFilter = QStringLiteral("DXF files (*.dxf)");
    QStringList offered;
    // Capturing by reference works because the answer runs inside getOpenProgramFiles, while these
    // locals are still alive.
    whenModal<QFileDialog>([&](QFileDialog *dialog) {
        offered = dialog->nameFilters();
        dialog->selectNameFilter(dxfFilter);
        support::nameFiles(dialog, QStringLiteral("\"a.dxf\" \"b.dxf\""));
        // accept() is protected in QFileDialog, so it is called by name through the meta-object.
        QMetaObject::invokeMethod(dialog, "accept");
    });
    const QStringList files = FileDialog::getOpenProgramFiles(nullptr, settings.get(), true);
    QCOMPARE(offered,
        (QStringList { QStringLiteral("G-Code files (*.gcode *.nc *.ncc *.cnc *.ngc *.tap *.txt)"),
            dxfFilter, QStringLiteral("All files (*.*)") }));
    QCOMPARE(files, (QStringList { first, second }));
    // The folder was the stored one already.
    QCOMPARE(folderChanged.count(), 0);
    QCOMPARE(settings->taskLastExtension.value(), dxfFilter);
    QCOMPARE(filterChanged.count(), 1);

    // Without DXF the filter is not offered; the stored filter is preselected.
    whenModal<QFileDialog>([&](QFileDialog *dialog) {
        offered = dialog->nameFilters();
        dialog->reject();
    });
    QVERIFY(FileDialog::getOpenProgramFiles(nullptr, settings.get(), false).isEmpty());
    QVERIFY(!offered.contains(dxfFilter));
    QCOMPARE(offered.size(), 2);
}

void TestSmallWidgets::cancelledFileDialogChangesNothing()
{
    std::unique_ptr<MainSettings> settings(MainSettings::defaults());
    // A folder that cannot be opened shows that cancelling writes nothing back: whatever folder
    // the dialog falls back to, the stored path has to survive.
    settings->lastFolder.setValue(QStringLiteral("/nonexistent/folder"));
    settings->taskLastExtension.setValue(QStringLiteral("All files (*.*)"));
    QSignalSpy folderChanged(settings->lastFolder.events(), &AttrEvents::changed);
    QSignalSpy filterChanged(settings->taskLastExtension.events(), &AttrEvents::changed);
    whenModal<QFileDialog>([](QFileDialog *dialog) { dialog->reject(); });
    QVERIFY(FileDialog::getOpenProgramFiles(nullptr, settings.get(), true).isEmpty());
    QCOMPARE(settings->lastFolder.value(), QStringLiteral("/nonexistent/folder"));
    QCOMPARE(settings->taskLastExtension.value(), QStringLiteral("All files (*.*)"));
    // Counts cannot be negative, so a sum of 0 means that neither setting changed.
    QCOMPARE(folderChanged.count() + filterChanged.count(), 0);
}

QTEST_MAIN(TestSmallWidgets)
#include "tst_smallwidgets.moc"
