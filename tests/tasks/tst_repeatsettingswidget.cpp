/*
 * Checks the form for repeating tasks: which rows each mode shows, what repeat count results, and
 * how the machine's travel and position feed the inputs. Each test builds its own widget from an
 * optional Config and CncStatus, so none depends on another. Inputs are read both through the
 * widget's own getters and through its child controls, looked up by object name. Travel is taken
 * once at construction and again on later config changes, with different rounding in the two
 * cases.
 */
#include "controller/config/config.h"
#include "controller/status/cncstatus.h"
#include "tasks/repeatsettingswidget.h"

#include <QDoubleSpinBox>
#include <QLabel>
#include <QPushButton>
#include <QSpinBox>
#include <QTest>

#include <memory>

using controller::config::Config;

namespace {

// Key 130 limits the X inputs and 131 the Y inputs. Key 132 is filled in as well but limits
// neither. Values are strings, so a test can also pass text that is no number.
Config::Values travel(const QString &x, const QString &y)
{
    return { { 130, x }, { 131, y }, { 132, QStringLiteral("100.000") } };
}

} // namespace

class TestRepeatSettingsWidget : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void modeShowsItsRowsAndCount_data();
    void modeShowsItsRowsAndCount();
    void travelLimitsTheInputs_data();
    void travelLimitsTheInputs();
    void laterTravelChangeGivesWholeMillimetres();
    void originFromTheMachine_data();
    void originFromTheMachine();
    void scopeNamesTheMode();
    void withoutAControllerTheFormStays();

private:
    // The lookup needs both the object name and the type to match and gives null otherwise.
    // Callers use the result directly, so renaming a control in the form means changing the names
    // here too.
    template <class T> T *child(const QWidget &widget, const char *name)
    {
        return widget.findChild<T *>(QLatin1String(name));
    }
};

// The count depends on the mode, with the same inputs in each row: off gives 1, cyclic gives the
// entered 5, and the grid gives 3 x 4 = 12.
void TestRepeatSettingsWidget::modeShowsItsRowsAndCount_data()
{
    QTest::addColumn<int>("mode");
    QTest::addColumn<bool>("settings");
    QTest::addColumn<bool>("cyclic");
    QTest::addColumn<bool>("grid");
    QTest::addColumn<int>("count");
    QTest::newRow("off") << 0 << false << false << false << 1;
    QTest::newRow("cyclic") << 1 << true << true << false << 5;
    QTest::newRow("by grid") << 2 << true << false << true << 12;
}

void TestRepeatSettingsWidget::modeShowsItsRowsAndCount()
{
    QFETCH(int, mode);
    QFETCH(bool, settings);
    QFETCH(bool, cyclic);
    QFETCH(bool, grid);
    QFETCH(int, count);
    RepeatSettingsWidget widget(nullptr, nullptr);
    // isVisible() is true only when all parents are shown too, so without this every visibility
    // check would read false.
    widget.show();
    // From another mode, so the change itself shows the rows.
    widget.setRepeatMode(mode == 2 ? 1 : 2);
    // Entered while another mode is active. The values must survive the switch, and in mode 0 the
    // 5 must be ignored.
    widget.setRepeatCount(5);
    widget.setGridSizeX(3);
    widget.setGridSizeY(4);
    widget.setRepeatMode(mode);
    QCOMPARE(widget.repeatMode(), mode);
    QVERIFY(child<QWidget>(widget, "cb_repeadMode")->isVisible());
    QCOMPARE(child<QWidget>(widget, "w_settings")->isVisible(), settings);
    QCOMPARE(child<QWidget>(widget, "w_cyclic")->isVisible(), cyclic);
    QCOMPARE(child<QWidget>(widget, "w_byGrid")->isVisible(), grid);
    QCOMPARE(widget.repeatCount(), count);
}

// At construction a decimal travel is kept as it is. Text that does not parse, or parses to
// infinity, gives a limit of 0, which leaves only 0 to enter. Y keeps its own limit of 300 in each
// row.
void TestRepeatSettingsWidget::travelLimitsTheInputs_data()
{
    QTest::addColumn<QString>("x");
    QTest::addColumn<double>("limitX");
    QTest::addColumn<double>("limitY");
    QTest::newRow("decimal travel kept") << "420.7" << 420.7 << 300.0;
    QTest::newRow("no number closes the inputs") << "abc" << 0.0 << 300.0;
    QTest::newRow("not finite closes the inputs") << "inf" << 0.0 << 300.0;
}

void TestRepeatSettingsWidget::travelLimitsTheInputs()
{
    QFETCH(QString, x);
    QFETCH(double, limitX);
    QFETCH(double, limitY);
    Config config(true, nullptr, travel(x, QStringLiteral("300.000")));
    RepeatSettingsWidget widget(&config, nullptr);
    QCOMPARE(child<QDoubleSpinBox>(widget, "dsb_cellSizeX")->maximum(), limitX);
    QCOMPARE(child<QDoubleSpinBox>(widget, "dsb_originX")->minimum(), -limitX);
    QCOMPARE(child<QDoubleSpinBox>(widget, "dsb_originX")->maximum(), limitX);
    QCOMPARE(child<QDoubleSpinBox>(widget, "dsb_cellSizeY")->maximum(), limitY);
    QCOMPARE(child<QDoubleSpinBox>(widget, "dsb_originY")->minimum(), -limitY);
    // Setters clamp instead of rejecting: 1000 ends at the upper limit and the origin -1000 at the
    // lower one. With travel 420.7 they give 420.7 and -420.7.
    widget.setCellSizeX(1000);
    QCOMPARE(widget.cellSizeX(), limitX);
    widget.setGridOriginX(-1000);
    QCOMPARE(widget.gridOriginX(), -limitX);
}

// A change after construction drops the decimals: 420.7 becomes 420 and 150.9 becomes 150, while
// the constructor would keep 420.7. Each key updates its own axis only, for cell size and origin
// alike.
void TestRepeatSettingsWidget::laterTravelChangeGivesWholeMillimetres()
{
    Config config(true, nullptr, travel(QStringLiteral("300.000"), QStringLiteral("200.000")));
    RepeatSettingsWidget widget(&config, nullptr);
    auto *cellX = child<QDoubleSpinBox>(widget, "dsb_cellSizeX");
    auto *originX = child<QDoubleSpinBox>(widget, "dsb_originX");
    auto *cellY = child<QDoubleSpinBox>(widget, "dsb_cellSizeY");

    // A change that touches neither travel changes no limit.
    config.set(132, 55.5);
    QCOMPARE(cellX->maximum(), 300.0);
    QCOMPARE(cellY->maximum(), 200.0);

    config.set(130, 420.7);
    QCOMPARE(cellX->maximum(), 420.0);
    QCOMPARE(originX->minimum(), -420.0);
    QCOMPARE(originX->maximum(), 420.0);
    QCOMPARE(cellY->maximum(), 200.0);

    config.set(131, 150.9);
    QCOMPARE(cellY->maximum(), 150.0);
    QCOMPARE(child<QDoubleSpinBox>(widget, "dsb_originY")->minimum(), -150.0);
    QCOMPARE(cellX->maximum(), 420.0);
}

// The origin is clamped to the travel of 300 per axis: X 350 becomes 300 while Y 120.5 fits and
// stays. The work zero row has different MPos and WCO values, so taking the wrong field of the
// report would show.
void TestRepeatSettingsWidget::originFromTheMachine_data()
{
    QTest::addColumn<QString>("report");
    QTest::addColumn<QString>("button");
    QTest::addColumn<QPointF>("origin");
    QTest::newRow("current, beyond the travel") << "<Idle|MPos:350.000,120.500,0.000>"
                                                << "btn_current" << QPointF(300, 120.5);
    QTest::newRow("current, below the travel") << "<Idle|MPos:-350.000,-10.000,0.000>"
                                               << "btn_current" << QPointF(-300, -10);
    QTest::newRow("work zero") << "<Idle|MPos:350.000,120.000,0.000|WCO:10.000,20.250,-3.000>"
                               << "btn_workZero" << QPointF(10, 20.25);
}

void TestRepeatSettingsWidget::originFromTheMachine()
{
    QFETCH(QString, report);
    QFETCH(QString, button);
    QFETCH(QPointF, origin);
    Config config(true, nullptr, travel(QStringLiteral("300.000"), QStringLiteral("300.000")));
    controller::CncStatus status;
    QVERIFY(status.handleResponseLine(report));
    RepeatSettingsWidget widget(&config, &status);
    // click() runs the connected slots before it returns, so the origin can be read right away.
    widget.findChild<QPushButton *>(button)->click();
    QCOMPARE(QPointF(widget.gridOriginX(), widget.gridOriginY()), origin);
}

// The label starts with a colon that the texts set by setRepeatScope() do not have. Going back to
// scope 0 therefore does not restore the first text. Scopes 1 and 2 share one wording.
void TestRepeatSettingsWidget::scopeNamesTheMode()
{
    RepeatSettingsWidget widget(nullptr, nullptr);
    auto *label = child<QLabel>(widget, "lbl_repeatMode");
    QCOMPARE(label->text(), QStringLiteral("Repeat task list mode:"));
    widget.setRepeatScope(1);
    QCOMPARE(label->text(), QStringLiteral("Repeat task mode"));
    widget.setRepeatScope(2);
    QCOMPARE(label->text(), QStringLiteral("Repeat task mode"));
    widget.setRepeatScope(0);
    QCOMPARE(label->text(), QStringLiteral("Repeat task list mode"));
}

// With no travel known, the cell size limit stays at 1000000. Clicking the button for the current
// position must be harmless without a status and leave the origin at its initial 100.
void TestRepeatSettingsWidget::withoutAControllerTheFormStays()
{
    // No application here: no controller to take limits or a position from.
    RepeatSettingsWidget widget;
    QCOMPARE(child<QDoubleSpinBox>(widget, "dsb_cellSizeX")->maximum(), 1000000.0);
    QCOMPARE(widget.cellSizeX(), 100.0);
    widget.findChild<QPushButton *>(QStringLiteral("btn_current"))->click();
    QCOMPARE(widget.gridOriginX(), 100.0);
    QCOMPARE(child<QSpinBox>(widget, "sb_repeatCount")->value(), 1);
    QCOMPARE(widget.strategy(), 0);
}

// Creates the Qt application object the widgets need, but no AApplication, which the last test
// depends on.
QTEST_MAIN(TestRepeatSettingsWidget)
#include "tst_repeatsettingswidget.moc"
