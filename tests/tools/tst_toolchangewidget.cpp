/*
 * Drives the main tool change page with key presses and mouse clicks, and checks what lands in
 * tc_params and which signals are sent. The scripted board supplies the limits in settings 110,
 * 111, 112 and 132, which bound the rates and the safe height. A page reads the stored row, the
 * changer flag and the limits while it is built, so tests arrange these first. init() empties the
 * table, and cleanup() puts back the flag and the limits, which outlive a single test.
 */
#include "app/managers.h"
#include "controller/cncinfo.h"
#include "controller/config/config.h"
#include "settings/database/mainprovider.h"
#include "settings/database/settingsbase.h"
#include "settings/database/toolchangesettings.h"
#include "support/messagelog.h"
#include "support/modalanswers.h"
#include "tools/toolchangecommonwidget.h"
#include "tools/toolchangewidget.h"
#include "ui/panels/pagebench.h"
#include "ui/panels/panelboard.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QPushButton>
#include <QSignalSpy>
#include <QSpinBox>
#include <QSqlQuery>
#include <QtTest>

#include <memory>

namespace {

SettingsBase *database() { return applicationDatabase(); }

int controllerId() { return Managers::cncInfo()->controllerId(); }

// Rows by ascending id, each as controller id and type. Comparing the whole list also catches a
// second row where an update was expected.
QList<QPair<int, int>> storedRows()
{
    QList<QPair<int, int>> rows;
    const std::unique_ptr<QSqlQuery> query(database()->executeSelect(
        QStringLiteral("SELECT controller_id, tc_type FROM tc_params ORDER BY id")));
    while (query->next())
        rows << qMakePair(query->value(0).toInt(), query->value(1).toInt());
    return rows;
}

// Takes a copy so that the record can be filed under the connected controller's id, which is where
// the page looks for it.
void store(ToolChangeParams params)
{
    params.setControllerId(controllerId());
    QVERIFY(ToolChangeParamsSettings().save(params) > 0);
}

// Logs the name when nothing matches. Callers use the pointer as it comes, so this line in the
// output tells which child was not found.
template <class Child> Child *child(const QObject *parent, const char *name)
{
    Child *found = parent->findChild<Child *>(QLatin1String(name));
    if (!found)
        qWarning() << "no child" << name;
    return found;
}

// Picks the type as the operator does: the combo opened with the keyboard,
// moved to the item and confirmed.
void chooseType(ToolChangeWidget *page, int type)
{
    auto *combo = child<QComboBox>(page, "toolChangeTypeComboBox");
    const int target = combo->findData(type);
    // Must come before the loops. For an absent type the target is -1, and Up at index 0 stays at
    // 0, so the second loop would not end.
    QVERIFY(target >= 0);
    while (combo->currentIndex() < target)
        QTest::keyClick(combo, Qt::Key_Down);
    while (combo->currentIndex() > target)
        QTest::keyClick(combo, Qt::Key_Up);
}

void clickApply(ToolChangeWidget *page)
{
    QTest::mouseClick(child<QPushButton>(page, "applyButton"), Qt::LeftButton);
}

void choosePort(QWidget *page, const char *name, int port)
{
    auto *combo = child<QComboBox>(page, name);
    combo->setCurrentIndex(combo->findData(port));
    QVERIFY2(combo->currentIndex() >= 0, name);
}

// The nth general-purpose output (from 1) the combo offers.
int output(const QWidget *page, int nth)
{
    const auto *combo = child<QComboBox>(page, "toolCtrlOutputComboBox");
    for (int i = 0; i < combo->count(); ++i) {
        // Items with data of 0 or less are passed over and do not count, because --nth is reached
        // only when the first condition holds.
        if (combo->itemData(i).toInt() > 0 && --nth == 0)
            return combo->itemData(i).toInt();
    }
    return -100;
}

QPair<double, double> rangeOf(const QWidget *page, const char *name)
{
    // Integer and decimal boxes are separate classes, so the integer one is tried first and a miss
    // falls through to the decimal one. Both ranges come back as doubles, which lets one
    // comparison serve either kind.
    if (const auto *box = page->findChild<QSpinBox *>(QLatin1String(name)))
        return { box->minimum(), box->maximum() };
    const auto *box = child<QDoubleSpinBox>(page, name);
    return { box->minimum(), box->maximum() };
}

} // namespace

class TestToolChangeWidget : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();

    void typesOfferedFollowTheChanger();
    void noStoredRowInsertsOnceThenUpdates();
    void typeShowsItsSettings();
    void conflictsRefuseTheApply_data();
    void conflictsRefuseTheApply();
    void ratesAreBoundedByTheController();
    void maximumRateIsCutTowardZero();
    void saveKeepsTheChangerFields();
    void missingLimitsKeepStoredValues();

private:
    std::unique_ptr<PanelBoard> m_board;
    // The controller's values as first read. cleanup() takes the limits from here after a test has
    // changed or removed them.
    controller::config::Config::Values m_limits;
};

void TestToolChangeWidget::initTestCase()
{
    QTRY_VERIFY(Application::instance()->mainWindow());
    // Inputs 1 to 3 free for general use, as the changer's checks need.
    QList<QByteArray> settings = withSetting(pageBoardSettings(), 376, 5);
    settings = withSetting(withSetting(settings, 374, 7), 19, 4);
    // Four different values, so a range taken from the wrong setting shows up.
    settings << "$110=800.000"
             << "$111=600.000"
             << "$112=300.000"
             << "$132=150.000";
    m_board = std::make_unique<PanelBoard>(settings);
    m_board->script.answers["$I"].insert(1, "[ATC]");
    QVERIFY(m_board->connect());
    QVERIFY(Managers::cncInfo()->hasAtc());
    QVERIFY(controllerId() > 0);
    m_limits = Managers::config()->values();
}

void TestToolChangeWidget::init()
{
    QVERIFY(database()->executeCommand(QStringLiteral("DELETE FROM tc_params;")));
}

void TestToolChangeWidget::cleanup()
{
    // Cleanup runs after a failed test too, so a test that stops halfway does not hand its flag or
    // limits to the next one.
    Managers::cncInfo()->setAtc(true);
    controller::config::Config *config = Managers::config();
    for (int key : { 110, 111, 112, 132 })
        config->set(key, m_limits.value(key).toDouble());
}

// A stored automatic change on a controller without a changer shows and
// stores none.
void TestToolChangeWidget::typesOfferedFollowTheChanger()
{
    ToolChangeParams automatic;
    automatic.setTcType(1);
    store(automatic);
    // The row was stored as type 1 while the changer was present. The page built from here on has
    // no item for that type and falls back to 0.
    Managers::cncInfo()->setAtc(false);
    ToolChangeWidget page;
    auto *combo = child<QComboBox>(&page, "toolChangeTypeComboBox");
    QCOMPARE(combo->count(), 2);
    QCOMPARE(combo->itemText(0), QStringLiteral("Disable"));
    QCOMPARE(combo->itemText(1), QStringLiteral("Manual"));
    QCOMPARE(combo->currentText(), QStringLiteral("Disable"));

    // The combo is not touched, but the stored type 1 and the page's 0 differ, so the apply
    // rewrites the same row and signals the change.
    QSignalSpy typeChanged(&page, &ToolChangeWidget::toolChangeTypeChanged);
    clickApply(&page);
    QCOMPARE(storedRows(), (QList<QPair<int, int>> { { controllerId(), 0 } }));
    QCOMPARE(typeChanged.count(), 1);
    QCOMPARE(typeChanged.first().first(), QVariant(0));
}

void TestToolChangeWidget::noStoredRowInsertsOnceThenUpdates()
{
    ToolChangeWidget page;
    // Children of a page that is not on screen count as invisible, and the checks below would pass
    // for nothing.
    page.show();
    QCOMPARE(page.currentToolChangeType(), 0);
    QVERIFY(!page.findChild<ToolChangeCommonWidget *>()->isVisible());
    QVERIFY(!child<QWidget>(&page, "ToolChangeAutoWidget")->isVisible());
    QCOMPARE(child<QSpinBox>(&page, "probeSlowRateSpinBox")->value(), 10);
    QCOMPARE(child<QSpinBox>(&page, "spindleStopTimeoutSpinBox")->value(), 5);
    // 300 is also the top of this box, given by setting 112, so a larger default would read the
    // same.
    QCOMPARE(child<QSpinBox>(&page, "slowRateZSpinBox")->value(), 300);

    QSignalSpy typeChanged(&page, &ToolChangeWidget::toolChangeTypeChanged);
    QSignalSpy updated(&page, &ToolChangeWidget::updateToolChangeSettings);
    clickApply(&page);
    // The first click inserts and the second updates, which leaves one row. The type was 0 with
    // nothing stored and is still 0, so its signal stays quiet.
    clickApply(&page);
    QCOMPARE(storedRows(), (QList<QPair<int, int>> { { controllerId(), 0 } }));
    QCOMPARE(updated.count(), 2);
    QCOMPARE(typeChanged.count(), 0);
}

void TestToolChangeWidget::typeShowsItsSettings()
{
    ToolChangeWidget page;
    page.show();
    const auto *common = page.findChild<ToolChangeCommonWidget *>();
    const auto *automatic = child<QWidget>(&page, "ToolChangeAutoWidget");
    const auto *manualPosition = child<QWidget>(&page, "machinePodsWidget");
    const auto *tlo = child<QWidget>(&page, "w_tlo");
    QSignalSpy updated(&page, &ToolChangeWidget::updateToolChangeSettings);

    // Type 2 is the manual change, 1 the automatic one and 0 none. The common settings serve both
    // real types, while machinePodsWidget and w_tlo go with the manual one.
    chooseType(&page, 2);
    QVERIFY(common->isVisible() && manualPosition->isVisible() && tlo->isVisible());
    QVERIFY(!automatic->isVisible());
    chooseType(&page, 1);
    QVERIFY(automatic->isVisible() && common->isVisible());
    QVERIFY(!manualPosition->isVisible() && !tlo->isVisible());
    chooseType(&page, 0);
    QVERIFY(!automatic->isVisible() && !common->isVisible());
    // Choosing stores and tells nothing.
    QCOMPARE(updated.count(), 0);
    QVERIFY(storedRows().isEmpty());
}

void TestToolChangeWidget::conflictsRefuseTheApply_data()
{
    // An output clash is set up in both rows; true adds an input clash on top.
    QTest::addColumn<bool>("inputConflict");
    QTest::newRow("an output for two purposes") << false;
    QTest::newRow("an input and an output") << true;
}

void TestToolChangeWidget::conflictsRefuseTheApply()
{
    QFETCH(bool, inputConflict);
    ToolChangeWidget page;
    chooseType(&page, 2);
    // Stores type 2 first, so that a refused apply has a row whose survival can be checked.
    clickApply(&page);
    QCOMPARE(storedRows(), (QList<QPair<int, int>> { { controllerId(), 2 } }));

    chooseType(&page, 1);
    choosePort(&page, "toolCtrlOutputComboBox", output(&page, 1));
    child<QCheckBox>(&page, "enableBlowToolCheckBox")->setChecked(true);
    choosePort(&page, "blowToolOutputComboBox", output(&page, 1));
    if (inputConflict) {
        child<QCheckBox>(&page, "needCheckToolSensorsCheckBox")->setChecked(true);
        auto *catchInput = child<QComboBox>(&page, "toolCatchInputComboBox");
        catchInput->setCurrentIndex(catchInput->count() - 1);
        auto *release = child<QComboBox>(&page, "toolReleaseInputComboBox");
        // Takes over the data of the catch input, so both sides have the same port whatever the
        // list holds.
        release->setCurrentIndex(release->findData(catchInput->currentData()));
    }
    QSignalSpy typeChanged(&page, &ToolChangeWidget::toolChangeTypeChanged);
    QSignalSpy updated(&page, &ToolChangeWidget::updateToolChangeSettings);
    {
        support::ModalAnswers answers({ support::press(QMessageBox::Ok) });
        clickApply(&page);
        // One box even when both clashes are present, and then it is the one about inputs: the
        // outputs are not reported in the same apply.
        QCOMPARE(answers.texts.size(), 1);
        QCOMPARE(answers.texts.first().contains(QLatin1String("input")), inputConflict);
    }
    QCOMPARE(storedRows(), (QList<QPair<int, int>> { { controllerId(), 2 } }));
    QCOMPARE(typeChanged.count(), 0);
    QCOMPARE(updated.count(), 0);

    // Switching the two groups off is enough; the ports are still equal but no longer in use. The
    // type signal comes once, for 2 to 1, and the update signal with both calls.
    child<QCheckBox>(&page, "enableBlowToolCheckBox")->setChecked(false);
    child<QCheckBox>(&page, "needCheckToolSensorsCheckBox")->setChecked(false);
    QVERIFY(page.apply());
    QVERIFY(page.apply());
    QCOMPARE(typeChanged.count(), 1);
    QCOMPARE(typeChanged.first().first(), QVariant(1));
    QCOMPARE(updated.count(), 2);
    QCOMPARE(storedRows(), (QList<QPair<int, int>> { { controllerId(), 1 } }));
}

void TestToolChangeWidget::ratesAreBoundedByTheController()
{
    ToolChangeParams stored;
    stored.setTcType(2);
    stored.setFastRateXy(5000);
    store(stored);
    ToolChangeWidget page;
    using Range = QPair<double, double>;
    // The 800 is setting 110 and the 600 is 111; 112 caps the Z and probe rates at 300, and 132
    // makes the safe height span -150 to 150. The machine position is not tied to these limits.
    QCOMPARE(rangeOf(&page, "fastRateXySpinBox"), Range(1, 800));
    QCOMPARE(rangeOf(&page, "slowRateXySpinBox"), Range(1, 600));
    for (const char *name :
        { "probeFastRateSpinBox", "probeSlowRateSpinBox", "fastRateZSpinBox", "slowRateZSpinBox" })
        QCOMPARE(rangeOf(&page, name), Range(1, 300));
    QCOMPARE(rangeOf(&page, "safeZPosDoubleSpinBox"), Range(-150, 150));
    QCOMPARE(rangeOf(&page, "machinePosXDoubleSpinBox"), Range(-100000, 100000));
    QCOMPARE(child<QDoubleSpinBox>(&page, "probeZMposDoubleSpinBox")->decimals(), 3);
    // The stored 5000 lies above the range and is cut to 800 on loading. The apply below then
    // writes the cut value back.
    QCOMPARE(child<QSpinBox>(&page, "fastRateXySpinBox")->value(), 800);

    clickApply(&page);
    QCOMPARE(
        ToolChangeParamsSettings().selectByController(controllerId()).first().fastRateXy(), 800);
}

void TestToolChangeWidget::maximumRateIsCutTowardZero()
{
    // Both limits are set before the widget is built. The rate box holds integers, so 999.9
    // becomes 999 and not 1000, while the travel keeps its half.
    Managers::config()->set(112, 999.9);
    Managers::config()->set(132, 120.5);
    ToolChangeCommonWidget widget;
    QCOMPARE(rangeOf(&widget, "fastRateZSpinBox"), (QPair<double, double>(1, 999)));
    QCOMPARE(rangeOf(&widget, "safeZPosDoubleSpinBox"), (QPair<double, double>(-120.5, 120.5)));
}

void TestToolChangeWidget::saveKeepsTheChangerFields()
{
    ToolChangeParams record;
    record.setBasketType(1);
    record.setRotaryAxis(QStringLiteral("A"));
    record.setToolCtrlOutputId(3);
    record.setMoveWithToolOffsetY(-42);
    record.setBasketSize(6);
    record.setProbeSlowRate(20);
    ToolChangeCommonWidget widget;
    widget.load(record);
    child<QDoubleSpinBox>(&widget, "safeZPosDoubleSpinBox")->setValue(-12.5);
    child<QCheckBox>(&widget, "chb_tlo")->setChecked(true);
    // Starts as a copy of the record, so a changer field that save() touched would differ from
    // what was loaded. The edits made above in the widget's own fields must still come through.
    ToolChangeParams saved = record;
    widget.save(saved);
    QCOMPARE(saved.basketType(), 1);
    QCOMPARE(saved.rotaryAxis(), QStringLiteral("A"));
    QCOMPARE(saved.toolCtrlOutputId(), 3);
    QCOMPARE(saved.moveWithToolOffsetY(), -42.0);
    QCOMPARE(saved.basketSize(), 6);
    QCOMPARE(saved.probeSlowRate(), 20);
    QCOMPARE(saved.safeZPos(), -12.5);
    QVERIFY(saved.manualtcTloFromToolDb());
}

// Before the configuration is read the page opens all the same and keeps
// what was stored.
void TestToolChangeWidget::missingLimitsKeepStoredValues()
{
    controller::config::Config *config = Managers::config();
    // With these limits in place 5000 would be cut to 800 and -250 to -150. Without them the boxes
    // have to be wide enough for what was stored, or the apply would write a cut value.
    for (int key : { 110, 111, 112, 132 })
        config->remove(key);
    ToolChangeParams stored;
    stored.setTcType(2);
    stored.setFastRateXy(5000);
    stored.setSafeZPos(-250);
    store(stored);
    support::MessageLog log;
    ToolChangeWidget page;
    // Four keys are missing, yet building the page logs a single warning.
    QCOMPARE(log.warnings().size(), 1);
    QCOMPARE(child<QSpinBox>(&page, "fastRateXySpinBox")->value(), 5000);
    QCOMPARE(child<QDoubleSpinBox>(&page, "safeZPosDoubleSpinBox")->value(), -250.0);
    QVERIFY(page.apply());
    const ToolChangeParams saved
        = ToolChangeParamsSettings().selectByController(controllerId()).first();
    QCOMPARE(saved.fastRateXy(), 5000);
    QCOMPARE(saved.safeZPos(), -250.0);
}

int main(int argc, char *argv[]) { return runInApplication<TestToolChangeWidget>(argc, argv); }
#include "tst_toolchangewidget.moc"
