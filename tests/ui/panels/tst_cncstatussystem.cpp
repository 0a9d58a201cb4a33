/*
 * Checks what a status page shows for given board settings and status reports. Each row gets a new
 * bench and page; the test connects a fake board, changes its report fields or the station's
 * configuration, and reads the page's widgets by object name or grid cell. Values that travel in a
 * report arrive with a later poll and are waited for, while most configuration changes are
 * compared at once. Tests that use the bench's board connect it first.
 */
#include "pagebench.h"

#include "controller/config/config.h"
#include "ui/panels/cncstatussystem.h"

#include <QDoubleSpinBox>
#include <QPixmap>
#include <QSpinBox>
#include <QTest>

#include <memory>

// The "Status" page over the application's controller, fed by the fake
// controller's reports and settings.
class TestCncStatusSystem : public QObject
{
    Q_OBJECT

    std::unique_ptr<ControlBench> m_bench;
    // Declared after the bench, whose services it is handed, so it is destroyed first even without
    // cleanup().
    std::unique_ptr<CncStatusSystem> m_page;

    // Null when the page has no child of that name and type; most callers use the result
    // unchecked, so a renamed widget crashes the test rather than failing a comparison.
    template <class Child> Child *child(const char *name) const
    {
        return field<Child>(m_page.get(), name);
    }
    // isHidden() reads the widget's own flag, so a widget inside a hidden parent still counts as
    // shown here.
    bool shown(const char *name) const { return !child<QWidget>(name)->isHidden(); }
    QGridLayout *encoders() const { return child<QGridLayout>("gl_encoderGreed"); }
    QString encoderText(int channel, int column) const
    {
        const QLabel *label = gridWidget<QLabel>(encoders(), channel, column);
        return label ? label->text() : QStringLiteral("<none>");
    }
    // One name for each row that exists, so the list also proves how many rows there are.
    QStringList encoderNames() const
    {
        QStringList names;
        for (const QLabel *label : gridColumn<QLabel>(encoders(), 0))
            names << label->text();
        return names;
    }
    // Turned into an image because pixmaps offer no comparison of their contents. A missing label
    // gives a null image.
    QImage alarmImage(int channel) const
    {
        const QLabel *label = gridWidget<QLabel>(encoders(), channel, 8);
        return label ? label->pixmap(Qt::ReturnByValue).toImage() : QImage();
    }
    bool connectBoard(const QList<QByteArray> &settings, const QList<QByteArray> &info = {})
    {
        return m_bench->connectBoard(settings, info);
    }

private Q_SLOTS:
    void init()
    {
        m_bench = std::make_unique<ControlBench>();
        QVERIFY(m_bench->start());
        m_page = std::make_unique<CncStatusSystem>();
        // The page gets its services before it is shown and before any board connects, so it sees
        // the whole session start.
        m_bench->hand(m_page.get());
        m_page->resize(900, 700);
        m_page->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_page.get()));
    }
    void cleanup()
    {
        // The page goes before the bench that serves it.
        m_page.reset();
        m_bench.reset();
    }

    void speedsAreTruncated()
    {
        QVERIFY(connectBoard(pageBoardSettings()));
        // The order is feed, spindle speed, measured speed. Rounding would give 1501, 1235 and
        // 901; the page must show 1500, 1234 and 900. The measured one is visible because the page
        // settings hold $345=1.
        m_bench->board->fields += "|FS:1500.9,1234.9,900.99";
        QTRY_COMPARE(child<QSpinBox>("sb_spindleSpeed")->value(), 1234);
        // Needs no wait of its own, since the feed came in the same report as the spindle speed.
        QCOMPARE(child<QSpinBox>("sb_feedRate")->value(), 1500);
        QTRY_VERIFY(shown("sb_realSpindleSpeed"));
        QCOMPARE(child<QSpinBox>("sb_realSpindleSpeed")->value(), 900);
    }

    void measuredSpeedShownOnlyWithSyncAndTheThirdValue_data()
    {
        QTest::addColumn<int>("sync");
        QTest::addColumn<QByteArray>("speeds");
        QTest::addColumn<bool>("shown");
        QTest::newRow("sync, measured") << 1 << QByteArray("100,200,190") << true;
        QTest::newRow("sync, no third value") << 1 << QByteArray("100,200") << false;
        QTest::newRow("no sync, measured") << 0 << QByteArray("100,200,190") << false;
    }

    void measuredSpeedShownOnlyWithSyncAndTheThirdValue()
    {
        QFETCH(int, sync);
        QFETCH(QByteArray, speeds);
        QFETCH(bool, shown);
        QVERIFY(connectBoard(withSetting(pageBoardSettings(), 345, sync)));
        // First a report with the measured speed, then the one of the row.
        m_bench->board->fields += "|FS:100,200,150";
        QTRY_COMPARE(m_bench->cncStatus()->realSpindleSpeed(), std::optional<double>(150));
        m_bench->board->fields.replace("|FS:100,200,150", "|FS:" + speeds);
        // Two commas mean three values: "100,200,190" must leave a measured speed, while "100,200"
        // must clear the 150 taken from the report before.
        QTRY_COMPARE(m_bench->cncStatus()->realSpindleSpeed().has_value(), speeds.count(',') == 2);
        // The fetched column shown hides the member function of that name, hence this->.
        QCOMPARE(this->shown("sb_realSpindleSpeed"), shown);
    }

    void feedUnitFollowsTheAxisThatMoved()
    {
        QVERIFY(connectBoard(pageBoardSettings()));
        const QLabel *unit = child<QLabel>("lbl_feedRateUnits");
        // A known starting point: the unit depends on which coordinate differs from the report
        // before, so the wait for feed 100 makes sure this position was taken in.
        m_bench->board->position = "0.000,0.000,0.000,0.000";
        m_bench->board->fields += "|FS:100,0";
        QTRY_COMPARE(child<QSpinBox>("sb_feedRate")->value(), 100);
        // Only A moves, from 0 to 10, and $376=8 makes A rotary, so the feed reads in degrees.
        m_bench->board->position = "0.000,0.000,0.000,10.000";
        QTRY_COMPARE(unit->text(), QStringLiteral("deg/min"));
        // A stays at 10 while X moves from 0 to 5, which brings the unit back to millimetres.
        m_bench->board->position = "5.000,0.000,0.000,10.000";
        QTRY_COMPARE(unit->text(), QStringLiteral("mm/min"));
    }

    // The mode is the value of $32. Title and units are compared only where the row is shown, so
    // they are left empty for the hidden modes; the laser's empty units are a real expectation.
    void toolModeDecidesTheSpindleRow_data()
    {
        QTest::addColumn<int>("mode");
        QTest::addColumn<bool>("shown");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("units");
        QTest::newRow("milling") << 0 << true << "Spindle:"
                                 << "rpm";
        QTest::newRow("laser") << 1 << true << "Laser:"
                               << "";
        QTest::newRow("lathe") << 2 << true << "Spindle:"
                               << "rpm";
        QTest::newRow("blade") << 3 << false << ""
                               << "";
        QTest::newRow("plasma") << 4 << false << ""
                                << "";
        QTest::newRow("none") << 5 << false << ""
                              << "";
    }

    void toolModeDecidesTheSpindleRow()
    {
        QFETCH(int, mode);
        QFETCH(bool, shown);
        QFETCH(QString, title);
        QFETCH(QString, units);
        QVERIFY(connectBoard(withSetting(pageBoardSettings(), 32, mode)));
        QTRY_COMPARE(this->shown("w_toolUnits"), shown);
        if (shown) {
            QCOMPARE(child<QLabel>("lbl_tool")->text(), title);
            QCOMPARE(child<QLabel>("lbl_units")->text(), units);
        }
        // A change of the mode alone follows at once.
        m_bench->config()->set(32, shown ? 4 : 0);
        QCOMPARE(this->shown("w_toolUnits"), !shown);
    }

    void moreThanFourShownAxesShowTheBAndCRows_data()
    {
        QTest::addColumn<int>("mask");
        QTest::addColumn<bool>("shown");
        QTest::newRow("XYZA") << 0x0f << false;
        QTest::newRow("XYZAB") << 0x1f << true;
        QTest::newRow("all six") << 0x3f << true;
        // 0x27 sets bits 0, 1, 2 and 5, which are X, Y, Z and C. The number of axes decides, not
        // whether B or C is among them.
        QTest::newRow("four of them, C among them") << 0x27 << false;
        // 0xcf sets bits 0 to 3 and bits 6 and 7. Only the first four stand for axes, so the count
        // is four and the rows stay hidden.
        QTest::newRow("five, bits above C ignored") << 0xcf << false;
    }

    void moreThanFourShownAxesShowTheBAndCRows()
    {
        QFETCH(int, mask);
        QFETCH(bool, shown);
        // No board is connected: the mask is a setting of the station, and applySettings() makes
        // the page take it up.
        m_bench->settings.gantryShowAxis.setValue(mask);
        m_page->applySettings();
        QCOMPARE(this->shown("w_axis2"), shown);
    }

    void encoderRowsFollowTheChannelCount()
    {
        QVERIFY(!shown("w_encoders"));
        QVERIFY(connectBoard(pageBoardSettings()));
        // Connected, but the board has not named any encoders, so the block stays hidden.
        QVERIFY(!shown("w_encoders"));
        QVERIFY(connectBoard(pageBoardSettings(), { "[ENCODERS:3]" }));
        QTRY_VERIFY(shown("w_encoders"));
        QCOMPARE(encoderNames(), QStringList({ "Encoder 1:", "Encoder 2:", "Encoder 3:" }));
        // Connecting again with a smaller count must remove the third row, not just leave it
        // without values.
        QVERIFY(connectBoard(pageBoardSettings(), { "[ENCODERS:2]" }));
        QCOMPARE(encoderNames(), QStringList({ "Encoder 1:", "Encoder 2:" }));
        // The rows gone took their connections with them; those left follow.
        m_bench->config()->set(502, 2);
        m_bench->config()->set(500, 2);
        QCOMPARE(encoderText(1, 1), QStringLiteral("Sp."));
        QCOMPARE(encoderText(3, 1), QStringLiteral("<none>"));
    }

    void encoderBindingAndUnits_data()
    {
        QTest::addColumn<int>("function");
        QTest::addColumn<QString>("binding");
        QTest::addColumn<QString>("unit");
        QTest::addColumn<QString>("velocityUnit");
        QTest::newRow("disabled") << 0 << "-"
                                  << ""
                                  << "";
        QTest::newRow("axis track") << 1 << "Y Axis"
                                    << "mm"
                                    << "mm/min";
        // Following the spindle needs no axis, so the bound Y is not named and the units are those
        // of a rotation.
        QTest::newRow("spindle track") << 2 << "Sp."
                                       << "deg"
                                       << "rpm";
        QTest::newRow("spindle axis track") << 3 << "Sp. (Y)"
                                            << "mm"
                                            << "mm/min";
        QTest::newRow("MPG") << 4 << "MPG (Y)"
                             << "mm"
                             << "mm/min";
        // A function the page does not know names no binding, yet keeps the units of the bound
        // axis, unlike function 0, which empties them.
        QTest::newRow("unknown function") << 7 << "-"
                                          << "mm"
                                          << "mm/min";
    }

    void encoderBindingAndUnits()
    {
        QFETCH(int, function);
        QFETCH(QString, binding);
        QFETCH(QString, unit);
        QFETCH(QString, velocityUnit);
        QList<QByteArray> settings = withSetting(pageBoardSettings(), 500, function);
        // $510=1 binds channel 1 to Y in every row, so only the function differs between them.
        QVERIFY(connectBoard(withSetting(settings, 510, 1), { "[ENCODERS:1]" }));
        QCOMPARE(encoderText(1, 1), binding);
        // Columns 3 and 5 stand beside the position and the error and share one unit; column 7
        // belongs to the velocity.
        QCOMPARE(encoderText(1, 3), unit);
        QCOMPARE(encoderText(1, 5), unit);
        QCOMPARE(encoderText(1, 7), velocityUnit);
    }

    void encoderUnitsFollowTheBoundAxisType()
    {
        QList<QByteArray> settings = withSetting(pageBoardSettings(), 500, 1);
        QVERIFY(connectBoard(withSetting(settings, 510, 1), { "[ENCODERS:1]" }));
        QCOMPARE(encoderText(1, 7), QStringLiteral("mm/min"));
        // Y turns rotary beside A.
        m_bench->config()->set(376, 8 | 2);
        QTRY_COMPARE(encoderText(1, 3), QStringLiteral("deg"));
        QCOMPARE(encoderText(1, 7), QStringLiteral("rpm"));
        // Bound to X, a change of Y no longer concerns the row.
        m_bench->config()->set(510, 0);
        QCOMPARE(encoderText(1, 1), QStringLiteral("X Axis"));
        // Y is still rotary at this point, so millimetres prove that the row now reads the type of
        // X.
        QCOMPARE(encoderText(1, 3), QStringLiteral("mm"));
        m_bench->config()->set(376, 8);
        QCOMPARE(encoderText(1, 3), QStringLiteral("mm"));
    }

    void encoderValuesAndAlarmImages()
    {
        QVERIFY(connectBoard(pageBoardSettings(), { "[ENCODERS:3]" }));
        // Each list holds one value per channel in order. The alarm is a bit mask: 4 is bit 2,
        // which is channel 3 alone.
        m_bench->board->fields
            += "|EncPos:1.5,2.25,-3|EncErr:0.1,0.2,0.3|EncVel:10.4,20,30|EncAlm:4";
        const auto *third = gridWidget<QDoubleSpinBox>(encoders(), 3, 2);
        // Once the third position has arrived the rest of the same report is in as well, so the
        // checks below do not wait.
        QTRY_COMPARE(third->value(), -3.0);
        QCOMPARE(gridWidget<QDoubleSpinBox>(encoders(), 1, 2)->value(), 1.5);
        QCOMPARE(gridWidget<QDoubleSpinBox>(encoders(), 2, 4)->value(), 0.2);
        // The text is read, as the point is what the operator sees: 10.4 appears without decimals.
        QCOMPARE(gridWidget<QDoubleSpinBox>(encoders(), 1, 6)->text(), QStringLiteral("10"));
        const QImage good = QPixmap(QStringLiteral("://images/good.png")).toImage();
        const QImage bad = QPixmap(QStringLiteral("://images/bad.png")).toImage();
        // A missing label yields a null image too, and two null images compare equal, so the
        // pictures must be known to load.
        QVERIFY(!good.isNull());
        QVERIFY(!bad.isNull());
        QCOMPARE(alarmImage(1), good);
        QCOMPARE(alarmImage(2), good);
        QCOMPARE(alarmImage(3), bad);
    }

    void positionsOfBothGrids()
    {
        QVERIFY(connectBoard(pageBoardSettings()));
        m_bench->board->position = "1.000,2.000,3.500,45.000";
        const QGridLayout *first = child<QGridLayout>("gridLayoutAxis1");
        // Rows 1 to 4 are X, Y, Z and A, and column 1 is the machine position, so row 3 shows the
        // third number, 3.5.
        QTRY_COMPARE(gridWidget<QDoubleSpinBox>(first, 3, 1)->value(), 3.5);
        QCOMPARE(gridWidget<QLabel>(first, 4, 0)->text(), QStringLiteral("A:"));
        // A is in degrees because of the $376=8 in the page settings.
        QCOMPARE(gridWidget<QLabel>(first, 4, 3)->text(), QStringLiteral("deg"));
        QCOMPARE(gridWidget<QDoubleSpinBox>(first, 4, 1)->value(), 45.0);
        QCOMPARE(gridWidget<QLabel>(first, 0, 1)->text(), QStringLiteral("Machine"));
    }

    void directlyConnectedBoardShowsOnlyItsState()
    {
        ControlBoard board(pageBoardSettings());
        // Scripted before the connection, so that the answer is in place when the session starts.
        board.script.answers.insert("$459", { "$459=12", "ok" });
        QVERIFY(m_bench->connectTo(board));
        QVERIFY(!shown("w_feedRate"));
        QVERIFY(!shown("w_toolUnits"));
        QVERIFY(!shown("w_coordinates"));
        // The line with the state has to remain, which tells this case from a page that hides
        // everything.
        QVERIFY(shown("line_state"));
    }
};

// Creates the QApplication that widgets and pixmaps need before the first slot runs.
QTEST_MAIN(TestCncStatusSystem)
#include "tst_cncstatussystem.moc"
