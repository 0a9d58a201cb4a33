/*
 * Drives the machine settings page and the Z-probe settings page through their widgets and checks
 * what they show, signal and save. A test writes values into the application's settings, opens a
 * page with openMachinePage or openProbePage, operates widgets found by object name, and reads the
 * settings back after save. The settings object is shared by the tests, so initTestCase takes a
 * copy and cleanup puts it back after each one. Order matters at the end: the last test connects a
 * board, while the earlier ones count on no valid controller data.
 */
#include "app/managers.h"
#include "controller/cncinfo.h"
#include "scripting/scriptitemdelegate.h"
#include "settings/mainsettings.h"
#include "ui/panels/panelboard.h"
#include "ui/settings/lathemachinesettings.h"
#include "ui/settings/machinesettingspage.h"
#include "ui/settings/settingsformprobe.h"
#include "ui/settings/zprobesettingspage.h"

#include <QAbstractSpinBox>
#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTableWidget>
#include <QWheelEvent>
#include <QtTest>

#include <memory>

using settingsform::ChangeLog;
using settingsform::control;

namespace {

MainSettings *settings() { return Managers::mainSettings(); }

// The qualified call is needed: it reaches the settingsform function that takes a widget, while an
// unqualified name would find this two-argument function and not compile.
QString shown(QWidget *page, const char *name) { return settingsform::shown(control(page, name)); }

// Tells whether the widget would be seen if the page were, so the answer depends on what is hidden
// between the two and not on the page being on screen.
bool visibleOn(QWidget *page, const char *name) { return control(page, name)->isVisibleTo(page); }

// Joins the letters of the ticked axis boxes in the fixed order X, Y, Z, A, B, C, whatever order
// they were clicked in: ticking Y on a page that gives "XZ" makes it "XYZ".
QString tickedAxes(QWidget *page)
{
    QString axes;
    for (const char *axis : { "X", "Y", "Z", "A", "B", "C" }) {
        // Held in a named variable because control gets a bare pointer into it; the bytes have to
        // live until the lookup is done.
        const QByteArray name = QByteArray("chb_axes") + axis;
        if (control<QCheckBox>(page, name.constData())->isChecked())
            axes += QLatin1String(axis);
    }
    return axes;
}

// A page bound to the application's settings and loaded as the dialog
// opens it.
std::unique_ptr<MachineSettingsPage> openMachinePage()
{
    auto page = std::make_unique<MachineSettingsPage>();
    page->init(settings());
    page->setAdvancedMode(false);
    // Copies the settings into the widgets, so a test has to write its starting values before it
    // opens the page.
    page->load();
    page->show();
    return page;
}

std::unique_ptr<ZProbeSettingsPage> openProbePage()
{
    auto page = std::make_unique<ZProbeSettingsPage>();
    page->init(settings());
    page->load();
    page->show();
    return page;
}

// Whether the next click opened a question box; answers No if it did.
class QuestionWatch
{
public:
    // Create the watch before the click. A message box runs its own event loop inside the click,
    // and the zero timer fires in that loop, where it finds the box as the active modal widget and
    // closes it. Without that the click would not return.
    QuestionWatch()
    {
        QTimer::singleShot(0, qApp, [this] {
            if (auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget())) {
                m_asked = true;
                QTest::mouseClick(box->button(QMessageBox::No), Qt::LeftButton);
            }
        });
    }
    bool asked()
    {
        // If the click opened no box, the timer is still waiting and runs here. The lambda holds a
        // pointer to this watch, so call asked before the watch goes out of scope.
        QCoreApplication::processEvents();
        return m_asked;
    }

private:
    bool m_asked = false;
};

// Sends one vertical wheel turn to the middle of the widget. Qt counts 120 as one notch of a
// common mouse wheel, positive away from the user. The event is handled before sendEvent returns,
// so the value can be compared right after the call.
void sendWheel(QWidget *widget, int delta)
{
    const QPointF centre(widget->width() / 2.0, widget->height() / 2.0);
    QWheelEvent event(centre, widget->mapToGlobal(centre.toPoint()), QPoint(), QPoint(0, delta),
        Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(widget, &event);
}

// Text form of an input's value, for comparing before and after. A combo box gives its index, so a
// move between two entries with equal text would still show. Any other widget passed here must be
// a spin box, as the cast is used directly.
QString valueText(QWidget *widget)
{
    if (const auto *box = qobject_cast<const QComboBox *>(widget))
        return QString::number(box->currentIndex());
    return qobject_cast<const QAbstractSpinBox *>(widget)->text();
}

// The probe script for the default values, written out line by line.
QString defaultProbeMacro()
{
    // The nine variable lines are entries 2 to 10 of this list, which is what the indexes in
    // probeMacroIsGeneratedFromThePage refer to. The two fromUtf8 lines are spelled as bytes, so
    // the expected text does not depend on the encoding the source is read in.
    const QStringList lines { QStringLiteral("{"),
        QString::fromUtf8(
            "// \xd0\x92\xd1\x81\xd0\xb5 \xd0\xbf\xd0\xb5\xd1\x80\xd0\xb5\xd0\xbc\xd0\xb5\xd0\xbd"
            "\xd0\xbd\xd1\x8b\xd0\xb5 \xd0\xb0\xd0\xb2\xd1\x82\xd0\xbe\xd0\xbc\xd0\xb0\xd1\x82"
            "\xd0\xb8\xd1\x87\xd0\xb5\xd1\x81\xd0\xba\xd0\xb8 \xd0\xb3\xd0\xb5\xd0\xbd\xd0\xb5"
            "\xd1\x80\xd0\xb8\xd1\x80\xd1\x83\xd1\x8e\xd1\x82\xd1\x81\xd1\x8f \xd0\xbf\xd0\xbe "
            "\xd0\xbd\xd0\xb0\xd1\x81\xd1\x82\xd1\x80\xd0\xbe\xd0\xb9\xd0\xba\xd0\xb0\xd0\xbc "
            "\xd0\xbc\xd0\xb5\xd0\xbd\xd1\x8e!"),
        "\tvar PROBE_HEIGHT = 19.35", "\tvar SEARCH_RATE = 150", "\tvar SLOW_RATE = 10",
        "\tvar SEARCH_DIST = 50", "\tvar OFFSET = 0.7", "\tvar USE_FIXED_PROBE_POS = 0",
        "\tvar PROBE_X_MPOS = 0", "\tvar PROBE_Y_MPOS = 0", "\tvar PROBE_Z_MPOS = 0",
        QString::fromUtf8(
            "// \xd0\x9a\xd0\xbe\xd0\xbd\xd0\xb5\xd1\x86 \xd0\xb0\xd0\xb2\xd1\x82\xd0\xbe\xd0\xbc"
            "\xd0\xb0\xd1\x82\xd0\xb8\xd1\x87\xd0\xb5\xd1\x81\xd0\xba\xd0\xb8 \xd0\xb3\xd0\xb5"
            "\xd0\xbd\xd0\xb5\xd1\x80\xd0\xb8\xd1\x80\xd1\x83\xd0\xb5\xd0\xbc\xd0\xbe\xd0\xb3"
            "\xd0\xbe \xd0\xba\xd0\xbe\xd0\xb4\xd0\xb0"),
        "}", "", "{", "\t$.send(\"G4P0.1\")", "\tvar start_z_mpos = $.mc.z", "",
        "\tif (USE_FIXED_PROBE_POS == 1) {", "\t\t$.send(\"G90\")", "\t\t$.send(\"G53G0Z0\")",
        "\t\t$.send(\"G53G0 X\" + String(PROBE_X_MPOS) + \" Y\" + String(PROBE_Y_MPOS))",
        "\t\t$.send(\"G53G0 Z\" + String(PROBE_Z_MPOS))", "\t\t$.send(\"G4P0.1\")", "\t}", "",
        "\t$.send(\"G91\")", "\t$.send(\"G21G17\")", "\t$.send(\"G4P0.1\")",
        "\t$.send(\"G38.2 Z-\" + String(SEARCH_DIST) +  \" F\" + String(SEARCH_RATE))",
        "\t$.send(\"G0Z\" + String(OFFSET))",
        "\t$.send(\"G38.2 Z-\" + String(OFFSET*2) + \" F\" + String(SLOW_RATE))",
        "\t$.send(\"G4P0.1\")", "\tvar edge_mpos = $.prb.z",
        "\t$.send(\"G53G0G90Z\" + String(edge_mpos.toFixed(3)))", "\t$.send(\"G4P0.1\")",
        "\t$.send(\"G10L20P0Z\" + String(PROBE_HEIGHT))", "",
        "\t$.send(\"G90G53G0Z\" + String(start_z_mpos.toFixed(3)))", "}" };
    // No newline follows the last brace, so splitting the text again gives exactly the 40 entries
    // of the list.
    return lines.join('\n');
}

QString cellText(QWidget *page)
{
    // The page keeps the whole macro in one cell, and that cell must have an item even when the
    // macro is empty.
    return control<QTableWidget>(page, "tw_macro")->item(0, 0)->data(Qt::DisplayRole).toString();
}

} // namespace

// Qt Test runs the test slots in the order of their declaration here. A slot ending in _data fills
// the table for the test of the same name, which then runs once per row, with cleanup after each
// run.
class TestMachinePages : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void cleanup();

    void freshSettingsShowAGantryMill();
    void latheShowsItsPageAndItsOwnAxes();
    void okWritesTheKindAndOnlyItsAxes();
    void functionAndAxisAFollowTheBoxes();
    void limitRowsFollowTheirBoxes();
    void wheelChangesNoInput_data();
    void wheelChangesNoInput();
    void statusPeriodIsAtLeastTenMilliseconds_data();
    void statusPeriodIsAtLeastTenMilliseconds();
    void latheDefaultsAndStoredLetters();
    void probeMacroIsGeneratedFromThePage();
    void generatingAsksBeforeOverwriting();
    void probeValuesAndFixedPosition();
    // Connects a board: keep it last.
    void functionHiddenForABoardWithoutPlasma();

private:
    // The settings as they stood before the first test; written once in initTestCase and copied
    // back by cleanup.
    MainSettings m_before;
};

void TestMachinePages::initTestCase()
{
    // Waits in the event loop for the main window, so that the settings are copied after the
    // application has started up.
    QTRY_VERIFY(mainWindow());
    m_before.assign(*settings());
    // Known controller data could hide the machine function box, which the tests before the last
    // one expect to see for a gantry.
    QVERIFY(!MainProviderInheritable::cncInfo() || !MainProviderInheritable::cncInfo()->isValid());
}

// Qt Test calls this after a failed test too, so values written before a failed check do not reach
// the next test.
void TestMachinePages::cleanup() { settings()->assign(m_before); }

void TestMachinePages::freshSettingsShowAGantryMill()
{
    // Nothing is written to the settings first, so the values checked below are the ones the
    // application starts with.
    const auto page = openMachinePage();
    QWidget *p = page.get();
    QCOMPARE(shown(p, "txtQueryStateTime"), QStringLiteral("40"));
    QCOMPARE(shown(p, "cboUnits"), QStringLiteral("mm"));
    QCOMPARE(shown(p, "chb_rpmLimits"), QStringLiteral("unchecked"));
    QCOMPARE(shown(p, "chb_laserLimits"), QStringLiteral("unchecked"));
    QVERIFY(!visibleOn(p, "w_rpmLimits"));
    QVERIFY(!visibleOn(p, "w_laserLimits"));
    QCOMPARE(shown(p, "cboMachineType"), QStringLiteral("Gantry"));
    QCOMPARE(shown(p, "cboMachineFunction"), QStringLiteral("Milling"));
    // Nothing is known of a controller: the function is offered.
    QVERIFY(visibleOn(p, "cboMachineFunction"));
    QVERIFY(visibleOn(p, "lblMachineFunction"));
    QCOMPARE(tickedAxes(p), QStringLiteral("XYZ"));
    QVERIFY(visibleOn(p, "wgtGantryMachine"));
    QVERIFY(!visibleOn(p, "wgtLatheMachine"));
    // The row for axis A goes with its box, which is not among the ticked X, Y and Z.
    QVERIFY(!visibleOn(p, "wgtAxisA"));
}

void TestMachinePages::latheShowsItsPageAndItsOwnAxes()
{
    // Set before the page is opened, so that load and not a click selects the lathe.
    settings()->machineType.setValue(machine::Lathe);
    const auto page = openMachinePage();
    QWidget *p = page.get();
    QCOMPARE(shown(p, "cboMachineType"), QStringLiteral("Lathe"));
    QVERIFY(visibleOn(p, "wgtLatheMachine"));
    QVERIFY(!visibleOn(p, "wgtGantryMachine"));
    QVERIFY(!visibleOn(p, "cboMachineFunction"));
    QVERIFY(!visibleOn(p, "lblMachineFunction"));
    QCOMPARE(tickedAxes(p), QStringLiteral("XZ"));

    // Unsaved ticks go with the kind they were made for.
    control<QCheckBox>(p, "chb_axesY")->click();
    QCOMPARE(tickedAxes(p), QStringLiteral("XYZ"));
    auto *type = control<QComboBox>(p, "cboMachineType");
    // The enum value is used as the list index, so the entries of the box have to keep the order
    // of machine::MachineType.
    type->setCurrentIndex(machine::Gantry);
    QCOMPARE(tickedAxes(p), QStringLiteral("XYZ"));
    QVERIFY(visibleOn(p, "cboMachineFunction"));
    type->setCurrentIndex(machine::Lathe);
    // This check shows that the Y tick was dropped. The gantry's own axes are also X, Y and Z, so
    // the comparison after the first switch would look the same if the tick had been carried over.
    QCOMPARE(tickedAxes(p), QStringLiteral("XZ"));
}

void TestMachinePages::okWritesTheKindAndOnlyItsAxes()
{
    const auto page = openMachinePage();
    QWidget *p = page.get();
    QSignalSpy axes(page.get(), &MachineSettingsPage::axesVisibleChanged);
    control<QComboBox>(p, "cboMachineType")->setCurrentIndex(machine::Lathe);
    control<QCheckBox>(p, "chb_axesY")->click();
    // Started after the widgets were operated, so the log holds the keys written by the two store
    // calls below.
    const ChangeLog log(settings());
    // Drops the signals caused by choosing the kind and ticking the axis; the count of one below
    // then belongs to storing.
    axes.clear();
    page->storeMachineType();
    page->save();
    QCOMPARE(log.keys, QStringList({ "machineType", "latheShowAxis" }));
    QCOMPARE(settings()->machineType.value(), machine::Lathe);
    // The mask has one bit per axis. X, Y and Z together give 0b111, which is 7; Y was added to
    // the lathe's X and Z by the click above.
    QCOMPARE(settings()->latheShowAxis.value(), 7);
    // The gantry's mask is 7 as well, so the value alone proves little. The list of changed keys
    // above is what shows that it was not written.
    QCOMPARE(settings()->gantryShowAxis.value(), 7);
    QCOMPARE(axes.size(), 1);
    QCOMPARE(axes.first().first().toInt(), 7);
}

void TestMachinePages::functionAndAxisAFollowTheBoxes()
{
    const auto page = openMachinePage();
    QWidget *p = page.get();
    QList<int> kinds;
    // The page is also the context object, so the connection ends with it.
    connect(page.get(), &MachineSettingsPage::machineTypeFunctionChanged, page.get(),
        [&kinds](machine::MachineType type) { kinds << int(type); });
    control<QComboBox>(p, "cboMachineFunction")->setCurrentIndex(1);
    // Choosing another function signals once, with the machine kind unchanged.
    QCOMPARE(kinds, QList<int> { machine::Gantry });

    auto *axisA = control<QCheckBox>(p, "chb_axesA");
    axisA->click();
    QVERIFY(visibleOn(p, "wgtAxisA"));
    axisA->click();
    QVERIFY(!visibleOn(p, "wgtAxisA"));

    // A partly checked box counts as shown.
    axisA->setTristate(true);
    axisA->setCheckState(Qt::PartiallyChecked);
    // X, Y and Z make 0b0111 and the partly checked A adds 0b1000, which gives 15. A test for
    // Checked alone would lose the A bit.
    QCOMPARE(page->axesMask(), 0b1111);

    control<QComboBox>(p, "cboMachineType")->setCurrentIndex(machine::Lathe);
    QVERIFY(!visibleOn(p, "cboMachineFunction"));
    // Looks at the last signal, so the switch may send more than one as long as it ends with the
    // lathe.
    QCOMPARE(kinds.last(), int(machine::Lathe));
}

void TestMachinePages::limitRowsFollowTheirBoxes()
{
    // Above the range of its box, which stops at 24000. The box therefore shows 24000 after load,
    // and save writes that back even though the row is hidden by then. The 900 below is within
    // range and returns unchanged.
    settings()->spindleSpeedMin.setValue(30000);
    settings()->laserPowerMax.setValue(900);
    const auto page = openMachinePage();
    QWidget *p = page.get();
    control<QCheckBox>(p, "chb_rpmLimits")->click();
    QVERIFY(visibleOn(p, "w_rpmLimits"));
    QVERIFY(!visibleOn(p, "w_laserLimits"));
    control<QCheckBox>(p, "chb_laserLimits")->click();
    QVERIFY(visibleOn(p, "w_laserLimits"));
    // A second click hides the row again, so save has to store one limit switched off and the
    // other switched on.
    control<QCheckBox>(p, "chb_rpmLimits")->click();
    QVERIFY(!visibleOn(p, "w_rpmLimits"));
    page->save();
    QVERIFY(!settings()->setSpindleRpmLimits.value());
    QVERIFY(settings()->setLaserPowerLimits.value());
    // A stored value beyond the box's range is stored as the box shows it.
    QCOMPARE(settings()->spindleSpeedMin.value(), 24000);
    QCOMPARE(settings()->spindleSpeedMax.value(), 24000);
    QCOMPARE(settings()->laserPowerMax.value(), 900);
}

void TestMachinePages::wheelChangesNoInput_data()
{
    QTest::addColumn<bool>("probePage");
    QTest::newRow("machine page with its gantry and lathe pages") << false;
    QTest::newRow("Z-probe page") << true;
}

void TestMachinePages::wheelChangesNoInput()
{
    QFETCH(bool, probePage);
    // The same event turns an input that nothing guards.
    QSpinBox unguarded;
    unguarded.setValue(5);
    unguarded.show();
    // The control case: one notch takes 5 to 6. Without it the loop below would also pass if the
    // made-up event had no effect on a spin box at all.
    sendWheel(&unguarded, 120);
    QCOMPARE(unguarded.value(), 6);

    settings()->machineType.setValue(machine::Lathe);
    std::unique_ptr<QWidget> page;
    if (probePage)
        page = openProbePage();
    else
        page = openMachinePage();
    // findChildren searches the whole tree and includes hidden widgets, so inputs on the page of
    // the machine kind not shown are collected too.
    QList<QWidget *> inputs;
    for (QAbstractSpinBox *box : page->findChildren<QAbstractSpinBox *>())
        inputs << box;
    for (QComboBox *box : page->findChildren<QComboBox *>())
        inputs << box;
    // Fixed counts keep the loop from passing on an empty or shortened list. An input added to or
    // removed from either page changes the number here.
    QCOMPARE(inputs.size(), probePage ? 8 : 21);
    for (QWidget *input : qAsConst(inputs)) {
        const QString before = valueText(input);
        // One notch up and two down: with a single notch down an unguarded box would go from 5 to
        // 6 and back to 5 and look untouched, while the second one leaves it at 4.
        sendWheel(input, 120);
        sendWheel(input, -120);
        sendWheel(input, -120);
        QVERIFY2(valueText(input) == before, qPrintable(input->objectName()));
    }
}

void TestMachinePages::statusPeriodIsAtLeastTenMilliseconds_data()
{
    QTest::addColumn<int>("stored");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("shownAfter");
    QTest::addColumn<int>("saved");

    // The null string means that nothing is typed, unlike the empty string in the next row, which
    // means that the text is deleted. The stored 0 is raised to 10 by the box and saved as 10.
    QTest::newRow("stored 0, nothing typed") << 0 << QString() << "10" << 10;
    QTest::newRow("text removed") << 40 << ""
                                  << "" << 40;
    // 0 is below the minimum, so the box keeps it as unfinished text and its value stays at the
    // last valid one, 40, which is what gets saved.
    QTest::newRow("0 typed") << 40 << "0"
                             << "0" << 40;
    QTest::newRow("10 typed") << 40 << "10"
                              << "10" << 10;
    QTest::newRow("250 typed") << 40 << "250"
                               << "250" << 250;
}

void TestMachinePages::statusPeriodIsAtLeastTenMilliseconds()
{
    QFETCH(int, stored);
    QFETCH(QString, typed);
    QFETCH(QString, shownAfter);
    QFETCH(int, saved);

    settings()->queryStateTime.setValue(stored);
    const auto page = openMachinePage();
    auto *period = control<QSpinBox>(page.get(), "txtQueryStateTime");
    // The box raises a stored value below 10 on load: 0 shows as 10, while 40 shows as 40.
    QCOMPARE(period->text(), QString::number(qMax(stored, 10)));
    if (!typed.isNull()) {
        // Selecting and deleting leaves the field empty before typing. No Enter follows, so save
        // meets the text just as it was left.
        period->selectAll();
        QTest::keyClick(period, Qt::Key_Backspace);
        QTest::keyClicks(period, typed);
    }
    QCOMPARE(period->text(), shownAfter);
    page->save();
    QCOMPARE(settings()->queryStateTime.value(), saved);
}

void TestMachinePages::latheDefaultsAndStoredLetters()
{
    settings()->machineType.setValue(machine::Lathe);
    {
        // The inner block closes this page before the settings are changed for the second one.
        const auto page = openMachinePage();
        QWidget *p = page.get();
        QCOMPARE(shown(p, "cboSpindleMotorType"), QStringLiteral("Variable frequency driver"));
        QVERIFY(!visibleOn(p, "wgtRotaryAxis"));
        QCOMPARE(shown(p, "cboRotaryAxis"), QStringLiteral("A"));
        QCOMPARE(shown(p, "cboTailstockAxis"), QStringLiteral("No"));
        QCOMPARE(shown(p, "chkCutterSide"), QStringLiteral("unchecked"));
        const QStringList letters { "Y", "A", "B", "C" };
        auto *rotary = control<QComboBox>(p, "cboRotaryAxis");
        auto *tailstock = control<QComboBox>(p, "cboTailstockAxis");
        QCOMPARE(rotary->count(), letters.size());
        // The tailstock list starts with "No", so the letter at index i of the rotary list stands
        // at i + 1 here.
        QCOMPARE(tailstock->count(), letters.size() + 1);
        for (int i = 0; i < letters.size(); ++i) {
            QCOMPARE(rotary->itemText(i), letters.at(i));
            QCOMPARE(tailstock->itemText(i + 1), letters.at(i));
        }

        auto *spindle = control<QComboBox>(p, "cboSpindleMotorType");
        spindle->setCurrentIndex(machine::StepMotor);
        QVERIFY(visibleOn(p, "wgtRotaryAxis"));
        // The axis is chosen while its row is visible; the next line hides the row, and the choice
        // of C has to survive until save.
        rotary->setCurrentIndex(letters.indexOf("C"));
        spindle->setCurrentIndex(machine::VariableFrequencyDrive);
        QVERIFY(!visibleOn(p, "wgtRotaryAxis"));
        control<QCheckBox>(p, "chkCutterSide")->click();
        page->save();
        // The hidden rotary axis is kept as chosen.
        QCOMPARE(settings()->latheRotaryAxis.value(), QStringLiteral("C"));
        QCOMPARE(settings()->latheSpindleType.value(), machine::VariableFrequencyDrive);
        QVERIFY(settings()->latheCutterOppositeSide.value());
    }

    settings()->latheSpindleType.setValue(machine::StepMotor);
    settings()->latheRotaryAxis.setValue(QStringLiteral("Y"));
    // The same letter as the rotary axis: the page shows both as stored.
    settings()->latheTailstockAxis.setValue(QStringLiteral("Y"));
    const auto page = openMachinePage();
    QWidget *p = page.get();
    QCOMPARE(shown(p, "cboSpindleMotorType"), QStringLiteral("Step motor"));
    QVERIFY(visibleOn(p, "wgtRotaryAxis"));
    QCOMPARE(shown(p, "cboRotaryAxis"), QStringLiteral("Y"));
    QCOMPARE(shown(p, "cboTailstockAxis"), QStringLiteral("Y"));
}

void TestMachinePages::probeMacroIsGeneratedFromThePage()
{
    const auto page = openProbePage();
    QWidget *p = page.get();
    auto *generate = control<QPushButton>(p, "btn_generate");
    // The button and the table stay disabled until the box for a user macro is ticked.
    QVERIFY(!generate->isEnabled());
    QVERIFY(!control(p, "tw_macro")->isEnabled());
    control<QCheckBox>(p, "chb_userMacro")->click();
    QVERIFY(generate->isEnabled());
    QVERIFY(control(p, "tw_macro")->isEnabled());
    QCOMPARE(cellText(p), QString());
    // The cell is edited with the script editor.
    QVERIFY(qobject_cast<ScriptItemDelegate *>(
        control<QTableWidget>(p, "tw_macro")->itemDelegateForColumn(0)));

    // Has to exist before the click. The cell is still empty, so there is nothing to overwrite and
    // no question is expected.
    QuestionWatch question;
    QTest::mouseClick(generate, Qt::LeftButton);
    QVERIFY(!question.asked());
    const QString text = cellText(p);
    QCOMPARE(text.toUtf8(), defaultProbeMacro().toUtf8());
    const QStringList lines = text.split('\n');
    QCOMPARE(lines.size(), 40);
    // Entries 2 to 10, the variables at the head of the script, compared on their own so that a
    // wrong default is easy to spot.
    QCOMPARE(lines.mid(2, 9).join('|'),
        QStringLiteral("\tvar PROBE_HEIGHT = 19.35|\tvar SEARCH_RATE = 150|\tvar SLOW_RATE = 10|"
                       "\tvar SEARCH_DIST = 50|\tvar OFFSET = 0.7|\tvar USE_FIXED_PROBE_POS = 0|"
                       "\tvar PROBE_X_MPOS = 0|\tvar PROBE_Y_MPOS = 0|\tvar PROBE_Z_MPOS = 0"));

    // Unsaved values go in, the rates as whole numbers, six digits at most.
    control<QCheckBox>(p, "fixedProbePositionCheckBox")->click();
    control<QDoubleSpinBox>(p, "machineProbePosX")->setValue(-1234.567);
    control<QDoubleSpinBox>(p, "txtProbePlateThickness")->setValue(-0.5);
    control<QSpinBox>(p, "txtProbeSearchRate")->setValue(500);
    // generateMacro returns the text built from the widgets as they stand; the cell is not
    // involved.
    const QStringList edited = page->generateMacro().split('\n');
    QCOMPARE(edited.at(2), QStringLiteral("\tvar PROBE_HEIGHT = -0.5"));
    QCOMPARE(edited.at(3), QStringLiteral("\tvar SEARCH_RATE = 500"));
    QCOMPARE(edited.at(7), QStringLiteral("\tvar USE_FIXED_PROBE_POS = 1"));
    // Six significant digits are kept, so -1234.567 is written as -1234.57.
    QCOMPARE(edited.at(8), QStringLiteral("\tvar PROBE_X_MPOS = -1234.57"));

    // The dialog's Cancel: the stored macro comes back, nothing is written.
    const ChangeLog log(settings());
    // Loading again replaces the generated text in the cell with the stored macro, which is empty
    // here.
    page->load();
    QCOMPARE(cellText(p), QString());
    QCOMPARE(log.keys, QStringList());
    QCOMPARE(settings()->probeMacro.value(), QString());
}

void TestMachinePages::generatingAsksBeforeOverwriting()
{
    settings()->useProbeMacro.setValue(true);
    settings()->probeMacro.setValue(QStringLiteral("$.send(\"G0Z5\")"));
    const auto page = openProbePage();
    QWidget *p = page.get();
    auto *generate = control<QPushButton>(p, "btn_generate");
    QVERIFY(generate->isEnabled());

    QString question;
    // Must be set up before the click, because the box holds up the click until it is answered.
    // The text of the question is written to the given string.
    answerNextQuestion(QMessageBox::No, &question);
    QTest::mouseClick(generate, Qt::LeftButton);
    QCOMPARE(question, QStringLiteral("You are going to overwrite the macro, continue?"));
    QCOMPARE(cellText(p), QStringLiteral("$.send(\"G0Z5\")"));

    answerNextQuestion(QMessageBox::Yes);
    QTest::mouseClick(generate, Qt::LeftButton);
    // No field was changed since the click, so generating again gives the text that was put into
    // the cell.
    QCOMPARE(cellText(p), page->generateMacro());
    // Answering Yes changes the cell alone; the stored macro stays until save.
    QCOMPARE(settings()->probeMacro.value(), QStringLiteral("$.send(\"G0Z5\")"));
    // The dialog's OK.
    page->save();
    QCOMPARE(settings()->probeMacro.value(), page->generateMacro());
}

void TestMachinePages::probeValuesAndFixedPosition()
{
    // Above the 500 the box allows, so the page shows 500 and the setting differs from the page
    // without an edit by the user.
    settings()->probeSearchRate.setValue(600);
    const auto page = openProbePage();
    QWidget *p = page.get();
    QCOMPARE(shown(p, "txtProbeSearchRate"), QStringLiteral("500"));
    QCOMPARE(shown(p, "txtProbeSearchDistance"), QStringLiteral("50.0"));
    QCOMPARE(shown(p, "txtProbePulloffDistance"), QStringLiteral("0.7"));
    QCOMPARE(shown(p, "txtProbeLocateRate"), QStringLiteral("10"));
    QCOMPARE(shown(p, "txtProbePlateThickness"), QStringLiteral("19.35"));

    const char *const fixed[] = { "machineProbePosX", "machineProbePosY", "machineProbePosZ",
        "machineProbePosXLabel", "machineProbePosYLabel", "machineProbePosZLabel" };
    // Loading an unchecked box leaves them as the form made them.
    for (const char *name : fixed)
        QVERIFY2(control(p, name)->isEnabled(), name);
    auto *box = control<QCheckBox>(p, "fixedProbePositionCheckBox");
    // Ticking leaves the fields enabled, and the click after it is the first to disable them: they
    // follow the change of the box, not its state at load.
    box->click();
    for (const char *name : fixed)
        QVERIFY2(control(p, name)->isEnabled(), name);
    box->click();
    for (const char *name : fixed)
        QVERIFY2(!control(p, name)->isEnabled(), name);

    control<QDoubleSpinBox>(p, "machineProbePosY")->setValue(12.5);
    const ChangeLog log(settings());
    page->save();
    // The search rate is listed though nobody edited it, because 600 was cut to 500 on load.
    // Values that equal the stored ones do not appear in the log.
    QCOMPARE(log.keys, QStringList({ "probeSearchRate", "probeMachinePositionY" }));
    QCOMPARE(settings()->probeSearchRate.value(), 500);
    QCOMPARE(settings()->probeMachinePositionY.value(), 12.5);
}

void TestMachinePages::functionHiddenForABoardWithoutPlasma()
{
    PanelBoard board({ "$22=1" });
    QVERIFY(board.connect());
    // The controller's data arrives through the event loop after connecting, so the test waits for
    // it before opening the page.
    QTRY_VERIFY(MainProviderInheritable::cncInfo()->isValid());
    QVERIFY(!MainProviderInheritable::cncInfo()->hasPlasmaThc());
    const auto page = openMachinePage();
    QCOMPARE(shown(page.get(), "cboMachineType"), QStringLiteral("Gantry"));
    // The kind is a gantry, for which the box was offered while no controller was known; here the
    // connected board without plasma support hides it.
    QVERIFY(!visibleOn(page.get(), "cboMachineFunction"));
    QVERIFY(!visibleOn(page.get(), "lblMachineFunction"));
}

int main(int argc, char *argv[]) { return runInApplication<TestMachinePages>(argc, argv); }
#include "tst_machinepages.moc"
