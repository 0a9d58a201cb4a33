/*
 * Checks two panel pages in one window, in both directions. Each test connects a fake board with
 * chosen settings, then either clicks a switch and compares the bytes the board received, or
 * changes the board's report fields and waits for the rows to follow. Rows are found by grid name,
 * column and pin id, because a configuration change replaces their widgets. Bench, window and
 * pages are made anew for each test, and the window goes before the bench its pages were handed.
 */
#include "pagebench.h"

#include "controller/config/config.h"
#include "gui/labelindicator.h"
#include "gui/toggleswitch.h"
#include "ui/panels/extentionboardstatus.h"
#include "ui/panels/iostatus.h"

#include <QLineEdit>
#include <QTest>

#include <memory>

// The "I/O" and "Extention board" pages over the application's controller,
// with the fake controller's reports reaching their rows and their switches'
// clicks reaching its wire.
class TestIOPages : public QObject
{
    Q_OBJECT

    std::unique_ptr<ControlBench> m_bench;
    // Owns both pages through its layout, so the two raw pointers below are valid only between
    // init() and cleanup().
    std::unique_ptr<QWidget> m_window;
    IOStatus *m_io = nullptr;
    ExtentionBoardStatus *m_board = nullptr;

    QGridLayout *grid(const QWidget *page, const char *name) const
    {
        return field<QGridLayout>(page, name);
    }
    // Looks in column 2, where each row keeps its switch or lamp. Returns null when no widget
    // there has the pin, as before a device is known. A result must not be kept over a rebuild of
    // the grid, which deletes the widget.
    template <class Widget> Widget *pinWidget(const QWidget *page, const char *gridName, int pin)
    {
        for (Widget *widget : gridColumn<Widget>(grid(page, gridName), 2)) {
            if (widget->id() == pin)
                return widget;
        }
        return nullptr;
    }
    ToggleSwitch *outputSwitch(const QWidget *page, int pin)
    {
        return pinWidget<ToggleSwitch>(page, "gl_outputGrid", pin);
    }
    LabelIndicator *inputLamp(const QWidget *page, int pin)
    {
        return pinWidget<LabelIndicator>(page, "gl_inputGrid", pin);
    }
    // Column 0 gives the port names and column 2 the texts of the input lamps, from the first row
    // down.
    QStringList texts(const QWidget *page, const char *gridName, int column)
    {
        QStringList result;
        for (const QLabel *label : gridColumn<QLabel>(grid(page, gridName), column))
            result << label->text();
        return result;
    }
    QList<QWidget *> switches(const QWidget *page)
    {
        return gridColumn<QWidget>(grid(page, "gl_outputGrid"), 2);
    }
    // What reached the wire besides the status polls.
    QByteArray wire() const
    {
        QByteArray bytes = m_bench->board->peer.received();
        // '?' is the status poll, sent at times no test controls. Taking it out lets the tests
        // compare the rest exactly.
        return bytes.replace('?', QByteArray());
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
        m_window = std::make_unique<QWidget>();
        // A layout set on the window makes it the parent of each widget added, so the pages need
        // no delete.
        auto *layout = new QHBoxLayout(m_window.get());
        m_io = new IOStatus;
        m_board = new ExtentionBoardStatus;
        layout->addWidget(m_io);
        layout->addWidget(m_board);
        m_bench->hand(m_io);
        m_bench->hand(m_board);
        m_window->resize(1400, 900);
        m_window->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
    }
    void cleanup()
    {
        // The pages die here, while the bench they work with is still alive.
        m_window.reset();
        m_bench.reset();
    }

    // Before the device is known the page holds the empty lists.
    void unknownDeviceListsNoPins()
    {
        QCOMPARE(texts(m_io, "gl_inputGrid", 0), QStringList());
        QCOMPARE(texts(m_io, "gl_outputGrid", 0), QStringList());
        QVERIFY(connectBoard(pageBoardSettings()));
        QCOMPARE(texts(m_io, "gl_outputGrid", 0).mid(0, 2),
            QStringList({ "Output1 (SPEN)", "Output2 (SPD)" }));
    }

    void portLabelsShowTheNameWhenThereIsOne()
    {
        QVERIFY(connectBoard(pageBoardSettings()));
        // value(0) gives an empty string for an empty list, so a page without rows fails the
        // comparison instead of asserting.
        QCOMPARE(texts(m_io, "gl_inputGrid", 0).value(0), QStringLiteral("Input1 (XLIM)"));
        QCOMPARE(texts(m_board, "gl_inputGrid", 0).value(0), QStringLiteral("IN1"));
        QCOMPARE(texts(m_board, "gl_inputGrid", 0).size(), 16);
    }

    void controllerSwitchSendsItsByteAndWaitsForTheReport_data()
    {
        QTest::addColumn<int>("invert");
        QTest::addColumn<int>("byte");
        // The switch is off at the click in both rows, so only the invert bit decides the byte:
        // 0x9E with the bit clear, 0xAB with it set.
        QTest::newRow("not inverted: the off byte") << 0 << 0x9E;
        QTest::newRow("inverted: the on byte") << 1 << 0xAB;
    }

    void controllerSwitchSendsItsByteAndWaitsForTheReport()
    {
        QFETCH(int, invert);
        QFETCH(int, byte);
        // Bit 0 of setting 372 belongs to output 1, so the value 1 inverts just the output clicked
        // below.
        QVERIFY(connectBoard(withSetting(pageBoardSettings(), 372, invert)));
        ToggleSwitch *spindle = outputSwitch(m_io, 1);
        QVERIFY(spindle);
        QTest::mouseClick(spindle, Qt::LeftButton);
        // The byte crosses the connection after the click returns, hence the wait. The cast to
        // char gives 0x9E the form a QByteArray stores.
        QTRY_COMPARE(wire(), QByteArray(1, char(byte)));
        // The click alone must not turn the switch on: its position shows what the controller
        // reported, not what was asked for.
        QVERIFY(!spindle->isChecked());

        // Fields added here go out with the following status reports.
        m_bench->board->fields += "|Op:S";
        QTRY_VERIFY(spindle->isChecked());
    }

    void boardSwitchSendsItsByteWhateverItsInvertBit_data()
    {
        QTest::addColumn<int>("invert");
        QTest::newRow("not inverted") << 0;
        // 0x10 is 1 << 4, the bit of output 5, which is the output clicked below.
        QTest::newRow("inverted") << 0x10;
    }

    void boardSwitchSendsItsByteWhateverItsInvertBit()
    {
        QFETCH(int, invert);
        QVERIFY(connectBoard(withSetting(pageBoardSettings(), 372, invert)));
        ToggleSwitch *output = outputSwitch(m_board, 5);
        QVERIFY(output);
        QTest::mouseClick(output, Qt::LeftButton);
        // The same byte is expected with the bit clear and set, unlike on the controller's page.
        QTRY_COMPARE(wire(), QByteArray(1, char(0xC5)));

        m_bench->board->fields += "|Xs:Idle|Xo:O5";
        QTRY_VERIFY(output->isChecked());
        // Only the output named in the report turns on, not its neighbour.
        QVERIFY(!outputSwitch(m_board, 4)->isChecked());
    }

    void homingDisablesEverySwitch()
    {
        QVERIFY(connectBoard(pageBoardSettings()));
        // Without these two checks the loops below would pass on empty lists.
        QVERIFY(!switches(m_io).isEmpty());
        QVERIFY(!switches(m_board).isEmpty());
        m_bench->board->state = "Home";
        // Waits until the application has taken in the state. The loop after it does not wait, so
        // the pages must have followed by then.
        QTRY_COMPARE(m_bench->cncStatus()->status(), controller::DeviceStatus::HOME);
        for (const QWidget *toggle : switches(m_io) + switches(m_board))
            QVERIFY(!toggle->isEnabled());
        // A disabled switch sends nothing.
        QTest::mouseClick(outputSwitch(m_io, 1), Qt::LeftButton);

        m_bench->board->state = "Idle";
        QTRY_COMPARE(m_bench->cncStatus()->status(), controller::DeviceStatus::IDLE);
        for (const QWidget *toggle : switches(m_io) + switches(m_board))
            QVERIFY(toggle->isEnabled());
        QTest::mouseClick(outputSwitch(m_io, 3), Qt::LeftButton);
        // An exact match, so a byte from the click made during homing would fail it.
        QTRY_COMPARE(wire(), QByteArray(1, char(0xA1)));
    }

    // Its own switches would send the controller's bytes to a board.
    void directlyConnectedBoardSwitchesNothing()
    {
        ControlBoard board(pageBoardSettings());
        // The scripted answer to $459 is what sets this board apart.
        board.script.answers.insert("$459", { "$459=12", "ok" });
        QVERIFY(m_bench->connectTo(board));
        const QList<QWidget *> ioSwitches = switches(m_io);
        // Makes sure the loop below has switches to look at.
        QCOMPARE(ioSwitches.size(), 16);
        for (const QWidget *toggle : ioSwitches)
            QVERIFY(!toggle->isEnabled());
        // A change of state updates the switches, and none may become enabled by it. They are
        // looked up again in case the rows were rebuilt.
        board.state = "Run";
        QTRY_COMPARE(m_bench->cncStatus()->status(), controller::DeviceStatus::RUN);
        for (const QWidget *toggle : switches(m_io))
            QVERIFY(!toggle->isEnabled());
    }

    void analogInputsFollowTheReport()
    {
        // Three channels give three analog rows, which stand last in the input grid.
        QVERIFY(connectBoard(pageBoardSettings(), { "[ADC_CHAN:3]" }));
        const QStringList names = texts(m_io, "gl_inputGrid", 0);
        QCOMPARE(names.mid(names.size() - 3), QStringList({ "AIN1", "AIN2", "AIN3" }));
        const QStringList values = texts(m_io, "gl_inputGrid", 2);
        QCOMPARE(values.mid(values.size() - 3), QStringList({ "0.0", "0.0", "0.0" }));
        // The board page has no analog rows.
        QVERIFY(!texts(m_board, "gl_inputGrid", 0).contains(QStringLiteral("AIN1")));

        // Two values for three channels: the first two rows get their value and unit, and AIN3
        // keeps its "0.0".
        m_bench->board->fields += "|Adc:3.3,1.25";
        QTRY_COMPARE(texts(m_io, "gl_inputGrid", 2).mid(values.size() - 3),
            QStringList({ "3.3 V", "1.25 V", "0.0" }));
    }

    void inputLampsFollowTheReportAndSurviveARebuild()
    {
        QVERIFY(connectBoard(pageBoardSettings()));
        // X lights input 1 and P input 11, each lamp showing its letter. Input 2 is not named and
        // stays empty.
        m_bench->board->fields += "|Pn:XP";
        QTRY_COMPARE(inputLamp(m_io, 1)->text(), QStringLiteral("X"));
        QCOMPARE(inputLamp(m_io, 11)->text(), QStringLiteral("P"));
        QCOMPARE(inputLamp(m_io, 2)->text(), QString());
        // Reads one pixel of the lamp as painted, so the drawing is checked as well as the text.
        // The point counts in image pixels, not scaled ones.
        const auto colourOf
            = [](LabelIndicator *lamp) { return lamp->grab().toImage().pixelColor(15, 6); };
        QCOMPARE(colourOf(inputLamp(m_io, 1)), QColor(Qt::blue));
        QCOMPARE(colourOf(inputLamp(m_io, 2)), QColor(Qt::gray));
        m_bench->board->fields.replace("|Pn:XP", "|Pn:P");
        QTRY_COMPARE(inputLamp(m_io, 1)->text(), QString());
        QCOMPARE(colourOf(inputLamp(m_io, 1)), QColor(Qt::gray));
        m_bench->board->fields.replace("|Pn:P", "|Pn:XP");
        QTRY_COMPARE(inputLamp(m_io, 1)->text(), QStringLiteral("X"));

        // Any configuration change rebuilds both grids from scratch and puts
        // the pins' states back at once.
        const QPointer<LabelIndicator> before = inputLamp(m_io, 1);
        m_bench->config()->set(5, 1);
        QTRY_VERIFY(!before);
        QCOMPARE(inputLamp(m_io, 1)->text(), QStringLiteral("X"));
        // A count of one shows that the old rows went away and were not joined by new ones.
        QCOMPARE(texts(m_io, "gl_inputGrid", 0).count(QStringLiteral("Input1 (XLIM)")), 1);
    }

    void boardStateLineShowsTheStateInItsColours()
    {
        QVERIFY(connectBoard(pageBoardSettings()));
        const auto *line = field<QLineEdit>(m_board, "line_state");
        // What the line shows while no report has carried an Xs field.
        QCOMPARE(line->text(), QStringLiteral("Disconected"));
        QCOMPARE(line->styleSheet(), QStringLiteral("background-color: red; color: white;"));

        m_bench->board->fields += "|Xs:Run";
        QTRY_COMPARE(line->text(), QStringLiteral("Run"));
        QCOMPARE(line->styleSheet(), QStringLiteral("background-color: lime; color: black;"));
    }
};

// The .moc include below is needed because the Q_OBJECT class is defined in this source file.
QTEST_MAIN(TestIOPages)
#include "tst_iopages.moc"
