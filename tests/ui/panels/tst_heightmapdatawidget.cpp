#include "gcode/gcodeprogramdata.h"
#include "gcode/programline.h"
#include "gcode/programs/activeprogramholder.h"
#include "gcode/programs/gcodeprogram.h"
#include "logger/qtdebugswitch.h"
#include "machine/heightmapdata.h"
#include "machine/heightmapprobeprogram.h"
#include "machine/heightmapsettings.h"
#include "machine/imainexecutor.h"
#include "machine/selectedpoints.h"
#include "panelboard.h"
#include "support/gantryprogram.h"
#include "support/messagelog.h"
#include "ui/mainview/mainview.h"
#include "ui/panels/heightmapdatawidget.h"
#include "util/doubletable.h"

#include "support/heightmapgrid.h"
#include "support/programtext.h"
#include "support/waitbound.h"
#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QHeaderView>
#include <QMenu>
#include <QPushButton>
#include <QTabWidget>
#include <QTableView>
#include <QTemporaryDir>
#include <QToolButton>
#include <QWheelEvent>

#include <memory>

namespace {

MainSettings *settings() { return Managers::mainSettings(); }
IMainExecutor *executor() { return mainWindow()->mainExecutor(); }
ActiveProgramHolder *programs() { return mainWindow()->activeProgramHolder(); }
HeightMapProbeProgram *probeProgram()
{
    return qobject_cast<HeightMapProbeProgram *>(programs()->probeProgram());
}
HeightMapData *heightMap() { return &probeProgram()->heightMapData(); }

// The descendant of that name, which the form must have.
template <class W> W *part(const QObject *parent, const char *name)
{
    W *widget = parent->findChild<W *>(QLatin1String(name));
    Q_ASSERT(widget);
    return widget;
}

const QString resetQuestion
    = QStringLiteral("Changing grid settings will reset probe data. Continue?");

// What a ".map" file holds, by line.
struct MapFile
{
    QRectF border { 0, 0, 40, 20 };
    int columns = 5;
    int rows = 3;
    int coordType = 0;
    QPointF refPoint;
    bool measured = true;

    QByteArray text() const
    {
        QByteArray out = QStringLiteral("%1;%2;%3;%4\r\n%5;%6;-1;1;%7;%8;%9\r\n0;2;2\r\n")
                             .arg(border.x())
                             .arg(border.y())
                             .arg(border.width())
                             .arg(border.height())
                             .arg(columns)
                             .arg(rows)
                             .arg(coordType)
                             .arg(refPoint.x())
                             .arg(refPoint.y())
                             .toLatin1();
        for (int row = 0; row < rows; ++row) {
            QByteArrayList cells;
            for (int column = 0; column < columns; ++column)
                cells << (measured ? QByteArray::number(0.25 * (row + column)) : "nan");
            out += cells.join(';') + "\r\n";
        }
        return out;
    }
};

} // namespace

// The height-map editor on the main window's probe program and its map,
// against the fake controller (its travel for the Auto border, its replies
// for a probe run): the question before measurements are thrown away, the
// Auto border, the file load, the point table and the remembered fields.
class tst_HeightMapDataWidget : public QObject
{
    Q_OBJECT

    std::unique_ptr<PanelBoard> m_board;
    std::unique_ptr<HeightMapDataWidget> m_widget;
    QTemporaryDir m_folder;
    int m_files = 0;

    template <class W = QDoubleSpinBox> W *field(const char *name) const
    {
        return part<W>(m_widget.get(), name);
    }
    QList<QMessageBox *> openQuestions() const
    {
        QList<QMessageBox *> open;
        for (QMessageBox *box : m_widget->findChildren<QMessageBox *>()) {
            if (box->isVisible())
                open << box;
        }
        return open;
    }
    // Types the text into the box and finishes the edit as the operator does.
    static void enter(QDoubleSpinBox *box, const QString &text)
    {
        box->selectAll();
        QTest::keyClicks(box, text);
        QTest::keyClick(box, Qt::Key_Return);
    }
    // Lets every posted call run: the widget's applies and the map's
    // grouped change that lays out its grid.
    static void settle()
    {
        for (int i = 0; i < 3; ++i)
            QCoreApplication::sendPostedEvents();
    }
    QString writeMap(const MapFile &map)
    {
        const QString path = m_folder.filePath(QStringLiteral("map%1.map").arg(++m_files));
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly) || file.write(map.text()) < 0)
            return QString();
        return path;
    }
    // The map loaded through the widget, its grouped change done.
    bool load(const MapFile &map = MapFile())
    {
        const QString path = writeMap(map);
        if (path.isEmpty() || !m_widget->loadFile(path))
            return false;
        settle();
        return heightMap()->grid().columnCount() == map.columns
            && heightMap()->grid().hasValues() == map.measured;
    }

private Q_SLOTS:
    void initTestCase()
    {
        QTRY_VERIFY(mainWindow());
        m_board = std::make_unique<PanelBoard>(
            QList<QByteArray> { "$23=0", "$32=0", "$130=300.000", "$131=200.000", "$132=100.000" });
        QVERIFY(m_board->connect());
    }

    void init()
    {
        // The map's feed follows the setting, as after the main view's apply.
        heightMap()->probeSettings().feed.setValue(settings()->heightmapProbingFeed.value());
        m_widget = std::make_unique<HeightMapDataWidget>();
        serve(m_widget.get());
        m_widget->resize(400, 500);
        m_widget->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_widget.get()));
    }

    void cleanup()
    {
        if (executor()->isExecuting())
            executor()->abort();
        m_board->releaseHeld();
        QTRY_VERIFY_WITH_TIMEOUT(!executor()->isExecuting(), support::waitBoundMs);
        QVERIFY(m_board->reportState("Idle"));
        programs()->setProbeBackgroundProgram(nullptr);
        programs()->setProbeMode(false);
        m_widget.reset();
        settle();
        heightMap()->clear();
        settle();
    }

    void numberBoxesOfTheForm_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("decimals");
        QTest::addColumn<double>("minimum");
        QTest::addColumn<double>("maximum");
        QTest::addColumn<double>("value");
        const double far = 99999.999;
        const QList<std::pair<const char *, double>> coordinates { { "txtRefPointX", 0 },
            { "txtRefPointY", 0 }, { "txtHeightMapBorderX", 0 }, { "txtHeightMapBorderY", 0 },
            { "txtHeightMapBorderWidth", 10 }, { "txtHeightMapBorderHeight", 10 },
            { "txtHeightMapGridZTop", 1 }, { "txtHeightMapGridZBottom", -1 } };
        for (const auto &[name, value] : coordinates)
            QTest::newRow(name) << name << 3 << -far << far << value;
        for (const char *name : { "txtHeightMapGridX", "txtHeightMapGridY",
                 "txtHeightMapInterpolationStepX", "txtHeightMapInterpolationStepY" })
            QTest::newRow(name) << name << 0 << 2.0 << 1000.0 << 2.0;
    }

    // Centred, without arrows, the wheel blocked; ranges and form defaults
    // as the operator knows them.
    void numberBoxesOfTheForm()
    {
        QFETCH(QString, name);
        QFETCH(int, decimals);
        QFETCH(double, minimum);
        QFETCH(double, maximum);
        QFETCH(double, value);
        HeightMapDataWidget widget;
        auto *box = part<QDoubleSpinBox>(&widget, name.toLatin1().constData());
        QCOMPARE(box->decimals(), decimals);
        QCOMPARE(box->minimum(), minimum);
        QCOMPARE(box->maximum(), maximum);
        QCOMPARE(box->value(), value);
        QCOMPARE(box->buttonSymbols(), QAbstractSpinBox::NoButtons);
        QCOMPARE(box->alignment(), Qt::Alignment(Qt::AlignCenter));
        QWheelEvent wheel(QPointF(5, 5), QPointF(box->mapToGlobal(QPoint(5, 5))), QPoint(),
            QPoint(0, 120), Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(box, &wheel);
        QCOMPARE(box->value(), value);
    }

    // One ring through the whole form. The tab widget leads by nesting: named
    // first among the form's tab stops, ahead of the scroll area inside it,
    // it would split the focus chain in two.
    void tabOrderOfTheForm()
    {
        HeightMapDataWidget widget;
        const QStringList order { "tabWidget", "scrollArea", "cboCoordType", "txtRefPointX",
            "txtRefPointY", "txtHeightMapBorderX", "txtHeightMapBorderY", "txtHeightMapBorderWidth",
            "txtHeightMapBorderHeight", "chkHeightMapBorderShow", "cmdHeightMapBorderAuto",
            "txtHeightMapGridX", "txtHeightMapGridY", "txtHeightMapGridZTop",
            "txtHeightMapGridZBottom", "chkHeightMapGridShow", "txtHeightMapInterpolationStepX",
            "txtHeightMapInterpolationStepY", "cboHeightMapInterpolationType",
            "chkHeightMapInterpolationShow", "tblHeightMap" };
        QStringList chain;
        QWidget *start = part<QWidget>(&widget, "tabWidget");
        QWidget *next = start;
        do {
            if (order.contains(next->objectName()) && !chain.contains(next->objectName()))
                chain << next->objectName();
            next = next->nextInFocusChain();
        } while (next != start);
        QCOMPARE(chain, order);
        QVERIFY(!part<QComboBox>(&widget, "cboHeightMapInterpolationType")->isEnabled());
        QCOMPARE(part<QTabWidget>(&widget, "tabWidget")->currentWidget()->objectName(),
            QStringLiteral("tabSettings"));
    }

    // The main view's widget is loaded and stored with the view's adapter.
    void mainViewLoadsAndStoresTheFields()
    {
        auto *viewWidget = mainWindow()->findChild<HeightMapDataWidget *>();
        QVERIFY(viewWidget);
        auto *gridY = part<QDoubleSpinBox>(viewWidget, "txtHeightMapGridY");
        settings()->heightmapGridY.setValue(7);
        mainWindow()->load();
        QCOMPARE(gridY->value(), 7.0);
        gridY->setValue(9);
        mainWindow()->save();
        QCOMPARE(settings()->heightmapGridY.value(), 9.0);
    }

    // Every bound field shows its state and stores it back; the stored
    // defaults outside a box's range show as its nearest bound.
    void fieldsLoadAndStoreTheirStates()
    {
        const std::unique_ptr<MainSettings> states(MainSettings::defaults());
        HeightMapDataWidget widget;
        widget.init(states.get());
        widget.load();
        const auto box
            = [&widget](const char *name) { return part<QDoubleSpinBox>(&widget, name)->value(); };
        QCOMPARE(box("txtHeightMapGridX"), 2.0);
        QCOMPARE(box("txtHeightMapGridY"), 2.0);
        QCOMPARE(box("txtHeightMapInterpolationStepX"), 2.0);
        QCOMPARE(box("txtHeightMapInterpolationStepY"), 2.0);
        QCOMPARE(box("txtHeightMapBorderWidth"), 1.0);
        QCOMPARE(box("txtHeightMapGridZBottom"), -1.0);
        QVERIFY(!part<QCheckBox>(&widget, "chkHeightMapBorderShow")->isChecked());
        QVERIFY(!part<QCheckBox>(&widget, "chkHeightMapGridShow")->isChecked());

        part<QDoubleSpinBox>(&widget, "txtRefPointX")->setValue(12.5);
        part<QDoubleSpinBox>(&widget, "txtHeightMapBorderHeight")->setValue(30);
        part<QComboBox>(&widget, "cboCoordType")->setCurrentIndex(1);
        part<QCheckBox>(&widget, "chkHeightMapInterpolationShow")->setChecked(true);
        widget.save();
        QCOMPARE(states->heightmapRefPointX.value(), 12.5);
        QCOMPARE(states->heightmapBorderHeight.value(), 30.0);
        QCOMPARE(states->heightmapCoordType.value(), 1);
        QVERIFY(states->heightmapInterpolationShow.value());
        QCOMPARE(states->heightmapGridX.value(), 2.0);

        // An index that names no item keeps the box's choice.
        states->heightmapCoordType.setValue(5);
        widget.load();
        QCOMPARE(part<QComboBox>(&widget, "cboCoordType")->currentIndex(), 1);
    }

    void gridChangeOverMeasurementsAsksFirst_data()
    {
        QTest::addColumn<int>("answer");
        QTest::newRow("no keeps the measurements") << int(QMessageBox::No);
        QTest::newRow("yes gives an empty grid") << int(QMessageBox::Yes);
    }

    void gridChangeOverMeasurementsAsksFirst()
    {
        QFETCH(int, answer);
        QVERIFY(load());
        const QList<double> measured = support::gridValues(*heightMap());
        QCOMPARE(field("txtHeightMapGridX")->value(), 5.0);

        enter(field("txtHeightMapGridX"), QStringLiteral("6"));
        QTRY_COMPARE(openQuestions().size(), 1);
        QMessageBox *box = openQuestions().first();
        QCOMPARE(box->text(), resetQuestion);
        QCOMPARE(
            static_cast<QAbstractButton *>(box->defaultButton()), box->button(QMessageBox::Yes));
        QCOMPARE(box->escapeButton(), box->button(QMessageBox::No));
        QVERIFY(m_widget->property("change_dialog_visible").toBool());
        QTest::mouseClick(box->button(QMessageBox::StandardButton(answer)), Qt::LeftButton);
        QTRY_VERIFY(!m_widget->property("change_dialog_visible").toBool());
        settle();

        if (answer == QMessageBox::No) {
            QCOMPARE(field("txtHeightMapGridX")->value(), 5.0);
            QCOMPARE(heightMap()->grid().columnCount(), 5);
            QCOMPARE(support::gridValues(*heightMap()), measured);
        } else {
            QCOMPARE(field("txtHeightMapGridX")->value(), 6.0);
            QCOMPARE(heightMap()->grid().columnCount(), 6);
            QCOMPARE(heightMap()->grid().rowCount(), 3);
            QVERIFY(!heightMap()->grid().hasValues());
        }
    }

    void gridChangeWithoutMeasurementsAppliesAtOnce()
    {
        MapFile empty;
        empty.measured = false;
        QVERIFY(load(empty));
        enter(field("txtHeightMapGridX"), QStringLiteral("6"));
        QTRY_COMPARE(heightMap()->grid().columnCount(), 6);
        QVERIFY(openQuestions().isEmpty());
        QCOMPARE(heightMap()->probeSettings().gridX.value(), 6.0);
    }

    void unchangedFieldsAskAndChangeNothing()
    {
        QVERIFY(load());
        const QList<double> measured = support::gridValues(*heightMap());
        QSignalSpy changes(heightMap()->probeSettings().events(), &AttrEvents::changed);
        enter(field("txtHeightMapGridX"), QStringLiteral("5"));
        enter(field("txtHeightMapBorderWidth"), QStringLiteral("40"));
        {
            logger::setQtDebugEnabled(true);
            const support::MessageLog log;
            m_widget->applyProbeSettings();
            logger::setQtDebugEnabled(false);
            QVERIFY(log.messages().contains(QStringLiteral("debug: applyProbeSettings")));
        }
        settle();
        QVERIFY(openQuestions().isEmpty());
        QCOMPARE(changes.count(), 0);
        QCOMPARE(support::gridValues(*heightMap()), measured);
    }

    void editsWhileTheQuestionIsOpenShareIt()
    {
        QVERIFY(load());
        enter(field("txtHeightMapGridX"), QStringLiteral("6"));
        QTRY_COMPARE(openQuestions().size(), 1);
        enter(field("txtHeightMapGridY"), QStringLiteral("4"));
        m_widget->findChild<QComboBox *>(QStringLiteral("cboCoordType"))->setCurrentIndex(1);
        settle();
        QCOMPARE(openQuestions().size(), 1);
        QCOMPARE(m_widget->findChildren<QMessageBox *>().size(), 1);

        QTest::mouseClick(openQuestions().first()->button(QMessageBox::No), Qt::LeftButton);
        QTRY_VERIFY(!m_widget->property("change_dialog_visible").toBool());
        QCOMPARE(field("txtHeightMapGridX")->value(), 5.0);
        QCOMPARE(field("txtHeightMapGridY")->value(), 3.0);
        QCOMPARE(field<QComboBox>("cboCoordType")->currentIndex(), 0);
        settle();
        QVERIFY(openQuestions().isEmpty());
        QVERIFY(heightMap()->grid().hasValues());
    }

    // A loaded map of the other coordinate kind runs the check while its
    // fields are shown; the reference point still differs then.
    void loadOfAnotherKindAsksOnceAndYesKeepsTheMeasurements()
    {
        field("txtRefPointX")->setValue(5);
        MapFile machine;
        machine.coordType = 1;
        QVERIFY(load(machine));
        QTRY_COMPARE(openQuestions().size(), 1);
        QCOMPARE(field("txtRefPointX")->value(), 0.0);
        QTest::mouseClick(openQuestions().first()->button(QMessageBox::Yes), Qt::LeftButton);
        QTRY_VERIFY(!m_widget->property("change_dialog_visible").toBool());
        settle();
        QVERIFY(heightMap()->grid().hasValues());
        QCOMPARE(heightMap()->probeSettings().coordType.value(), 1);
    }

    void showGridChangesOnlyTheDrawSettings()
    {
        QVERIFY(load());
        auto *show = field<QCheckBox>("chkHeightMapGridShow");
        QSignalSpy probeChanges(heightMap()->probeSettings().events(), &AttrEvents::changed);
        for (bool checked : { !show->isChecked(), show->isChecked() }) {
            show->setChecked(checked);
            QCOMPARE(heightMap()->drawSettings().showGrid.value(), checked);
        }
        enter(field("txtHeightMapInterpolationStepX"), QStringLiteral("7"));
        QCOMPARE(heightMap()->drawSettings().interpolationStepX.value(), 7.0);
        QCOMPARE(heightMap()->drawSettings().interpolationType.value(), 0);
        settle();
        QVERIFY(openQuestions().isEmpty());
        QCOMPARE(probeChanges.count(), 0);
        QVERIFY(heightMap()->grid().hasValues());
    }

    // Nothing reaches the probe program while it runs: its fields are
    // disabled and an apply waits for the end of the run.
    void probeRunKeepsItsSettings()
    {
        MapFile grid;
        grid.columns = 2;
        grid.rows = 2;
        grid.measured = false;
        QVERIFY(load(grid));
        m_widget->applyProbeSettings();
        QTRY_VERIFY(!support::programLines(probeProgram()->data()).isEmpty());
        m_widget->updateState();
        QVERIFY(m_widget->isHidden());
        programs()->setProbeMode(true);
        m_widget->updateState();
        QVERIFY(m_widget->isVisible());
        QVERIFY(field<QWidget>("tabSettings")->isEnabled());

        m_board->hold = [](const QByteArray &line) { return line.startsWith("G38.2"); };
        executor()->start(probeProgram());
        QTRY_VERIFY(executor()->isExecutingProgram());
        QVERIFY(m_board->waitForLine("G38.2Z-1.000"));
        m_widget->updateState();
        QVERIFY(!field<QWidget>("tabSettings")->isEnabled());
        QVERIFY(!field("txtHeightMapGridX")->isEnabled());
        const QStringList text = support::programLines(probeProgram()->data());

        field("txtHeightMapGridX")->setValue(3);
        m_widget->applyProbeSettings();
        settle();
        QCOMPARE(heightMap()->probeSettings().gridX.value(), 2.0);
        QCOMPARE(support::programLines(probeProgram()->data()), text);

        executor()->abort();
        m_board->releaseHeld();
        QTRY_VERIFY_WITH_TIMEOUT(!executor()->isExecuting(), support::waitBoundMs);
        m_widget->updateState();
        QVERIFY(field<QWidget>("tabSettings")->isEnabled());
        // The apply held back runs once the run is over.
        QTRY_COMPARE(heightMap()->grid().columnCount(), 3);
        QTRY_VERIFY(support::programLines(probeProgram()->data()) != text);
    }

    void autoBorder_data()
    {
        QTest::addColumn<int>("coordType");
        QTest::addColumn<QString>("program");
        QTest::addColumn<bool>("measured");
        QTest::addColumn<QRectF>("border");
        QTest::addColumn<bool>("asks");
        const QRectF before(1, 2, 3, 4);
        QTest::newRow("work, no program")
            << 0 << QString() << false << QRectF(0, 0, 100, 100) << false;
        QTest::newRow("work, loaded program not drawn")
            << 0 << QStringLiteral("G1 X10 Y20") << true << QRectF(0, 0, 0, 0) << true;
        QTest::newRow("work, program without points")
            << 0 << QStringLiteral("G21") << true << before << false;
        QTest::newRow("machine") << 1 << QString() << false << QRectF(-300, -200, 300, 200)
                                 << false;
    }

    void autoBorder()
    {
        QFETCH(int, coordType);
        QFETCH(QString, program);
        QFETCH(bool, measured);
        QFETCH(QRectF, border);
        QFETCH(bool, asks);
        MapFile map;
        map.coordType = coordType;
        map.border = QRectF(1, 2, 3, 4);
        map.measured = measured;
        field<QComboBox>("cboCoordType")->setCurrentIndex(coordType);
        QVERIFY(load(map));
        programs()->setProbeMode(true);
        GCodeProgram background;
        if (program.startsWith("G1")) {
            // The 3D view draws only what was loaded when it was shown.
            auto *data = new GCodeProgramData(&background, &background);
            background.setData(data);
            programs()->setProbeBackgroundProgram(&background);
            data->loadText(program);
            QTRY_VERIFY(background.hasLoadedLines());
            QVERIFY(!data->findChild<VisualizerProgramData *>());
        } else if (!program.isEmpty()) {
            // Drawn, as the 3D view draws it, without a single piece.
            auto *data = support::loadGantryProgram(&background, program);
            QTRY_VERIFY(background.hasLoadedLines());
            QVERIFY(data->findChild<VisualizerProgramData *>()->geometry());
            programs()->setProbeBackgroundProgram(&background);
        } else {
            programs()->setProbeBackgroundProgram(&background);
            QVERIFY(!programs()->probeBackgroundProgram()->hasLoadedLines());
        }

        QTest::mouseClick(field<QToolButton>("cmdHeightMapBorderAuto"), Qt::LeftButton);
        const QRectF shown(field("txtHeightMapBorderX")->value(),
            field("txtHeightMapBorderY")->value(), field("txtHeightMapBorderWidth")->value(),
            field("txtHeightMapBorderHeight")->value());
        QCOMPARE(shown, border);
        if (asks) {
            QTRY_COMPARE(openQuestions().size(), 1);
            QTest::mouseClick(openQuestions().first()->button(QMessageBox::No), Qt::LeftButton);
            QTRY_VERIFY(!m_widget->property("change_dialog_visible").toBool());
        } else {
            // Without measurements the border is applied at once.
            QTRY_COMPARE(heightMap()->probeSettings().border.value(), border);
            QVERIFY(openQuestions().isEmpty());
        }
        programs()->setProbeBackgroundProgram(nullptr);
    }

    void missingFileIsReportedAndNotLoaded()
    {
        QVERIFY(load());
        const QString missing = m_folder.filePath(QStringLiteral("missing.map"));
        QString text;
        answerNextQuestion(QMessageBox::Ok, &text);
        QVERIFY(!m_widget->loadFile(missing));
        QCOMPARE(text, QStringLiteral("Can't open file:\n") + missing);
        QCOMPARE(field("txtHeightMapGridX")->value(), 5.0);
        QVERIFY(heightMap()->grid().hasValues());
    }

    void selectionAndExclusionReachTheMap()
    {
        QVERIFY(load());
        auto *table = field<QTableView>("tblHeightMap");
        QCOMPARE(table->model()->rowCount(), 3);
        QVERIFY(table->property("inlineLineEdit").toBool());
        // Table row 0 shows the grid's top row.
        table->selectionModel()->select(
            QItemSelection(table->model()->index(0, 1), table->model()->index(1, 2)),
            QItemSelectionModel::Select);
        const SelectedPoints &selection = heightMap()->selection();
        QVERIFY(selection.contains(2, 1) && selection.contains(1, 2));
        QVERIFY(!selection.contains(0, 1));
        table->selectionModel()->select(table->model()->index(0, 1), QItemSelectionModel::Deselect);
        QVERIFY(!selection.contains(2, 1));

        Q_EMIT table->customContextMenuRequested(QPoint(5, 5));
        auto *menu = m_widget->findChild<QMenu *>();
        QVERIFY(menu);
        QTRY_VERIFY(menu->isVisible());
        QCOMPARE(menu->actions().size(), 2);
        QCOMPARE(menu->actions().at(0)->text(), QStringLiteral("Exclude points"));
        QCOMPARE(menu->actions().at(1)->text(), QStringLiteral("Include points"));
        menu->actions().at(0)->trigger();
        menu->hide();
        QVERIFY(heightMap()->skippedPoints().contains(1, 2));
        QVERIFY(!heightMap()->skippedPoints().contains(2, 1));

        Q_EMIT table->customContextMenuRequested(QPoint(5, 5));
        QCOMPARE(m_widget->findChildren<QMenu *>().size(), 1);
        menu->actions().at(1)->trigger();
        menu->hide();
        QVERIFY(!heightMap()->skippedPoints().contains(1, 2));
    }

    void columnsStretchWhileTheyFit_data()
    {
        QTest::addColumn<int>("columns");
        QTest::addColumn<int>("width");
        QTest::addColumn<QHeaderView::ResizeMode>("mode");
        QTest::newRow("just fits") << 10 << 601 << QHeaderView::Stretch;
        QTest::newRow("one pixel short") << 10 << 600 << QHeaderView::Interactive;
        QTest::newRow("wide") << 4 << 400 << QHeaderView::Stretch;
        QTest::newRow("many columns") << 100 << 400 << QHeaderView::Interactive;
    }

    void columnsStretchWhileTheyFit()
    {
        QFETCH(int, columns);
        QFETCH(int, width);
        QFETCH(QHeaderView::ResizeMode, mode);
        QHeaderView *header = field<QTableView>("tblHeightMap")->horizontalHeader();
        const QHeaderView::ResizeMode other
            = mode == QHeaderView::Stretch ? QHeaderView::Interactive : QHeaderView::Stretch;

        // Resized first, then the column count changes.
        m_widget->resize(width, 400);
        MapFile map;
        map.columns = columns;
        map.measured = false;
        QVERIFY(load(map));
        QTRY_COMPARE(header->sectionResizeMode(0), mode);

        // The other way round: the columns stay, the width changes.
        m_widget->resize(mode == QHeaderView::Stretch ? 60 * columns : 60 * columns + 1, 400);
        QTRY_COMPARE(header->sectionResizeMode(0), other);
        m_widget->resize(width, 400);
        QTRY_COMPARE(header->sectionResizeMode(0), mode);
    }
};

int main(int argc, char *argv[]) { return runInApplication<tst_HeightMapDataWidget>(argc, argv); }

#include "tst_heightmapdatawidget.moc"
