/*
 * Drives the override and torch height panels with simulated mouse and keyboard input against a
 * fake controller, then compares the widgets, the shared override objects and the bytes the fake
 * received. One board, connected in initTestCase, serves the whole run; its `fields` text goes
 * into the status reports, so a case changes the reported state by assigning that text and waits
 * until the status object has taken it in. Feed override bytes come back through a handler that
 * steps m_feed and rewrites the text, which closes the loop between panel and controller. The
 * override objects and the board outlive the panels, so init resets them before each case.
 */
#include "controller/status/cncstatus.h"
#include "gui/groupbox.h"
#include "gui/guihelpers.h"
#include "gui/labelindicator.h"
#include "gui/sliderbox.h"
#include "machine/aapplication.h"
#include "machine/machine.h"
#include "machine/machinedescriptor.h"
#include "panelbench.h"
#include "services/control/ioverriding.h"
#include "services/control/overriding.h"
#include "settings/mainsettings.h"
#include "ui/panels/overridingpanel.h"
#include "ui/panels/thcpanel.h"

#include <QCheckBox>
#include <QSignalSpy>
#include <QSlider>
#include <QSpinBox>
#include <QTest>
#include <QToolButton>

#include <memory>

namespace {

MainSettings *settings() { return Managers::mainSettings(); }

QSpinBox *spinOf(SliderBox *box) { return part<QSpinBox>(box, "txtValue"); }

// The operator types a value into the box's spin box.
void typeValue(SliderBox *box, int value)
{
    QSpinBox *spin = spinOf(box);
    // Selecting the old text makes the digits replace it; typed beside a standing 100, "115" would
    // not come out as 115.
    spin->selectAll();
    QTest::keyClicks(spin, QString::number(value));
    // Return ends the edit, so the number counts as entered without the box losing the focus.
    QTest::keyClick(spin, Qt::Key_Return);
}

void clickCheck(SliderBox *box)
{
    // A check box reacts only to clicks on its indicator and text. The default target is the
    // middle of the widget, which can lie beyond a short title, so the click goes 5 pixels from
    // the left edge at half height.
    QCheckBox *check = part<QCheckBox>(box, "chkTitle");
    QTest::mouseClick(check, Qt::LeftButton, {}, QPoint(5, check->height() / 2));
}

} // namespace

// Each slot ending in _data supplies rows to the slot of the same name. The framework runs init
// before every row, not just once per slot, so rows do not inherit each other's overrides.
class tst_OverridePanels : public QObject
{
    Q_OBJECT

    std::unique_ptr<NodeTestBoard> m_board;
    PanelHost m_host;
    // The board's feed override, stepped by the bytes it receives while it
    // follows them.
    int m_feed = 100;
    // While false, the handler ignores the override bytes and the reported feed stays where the
    // case put it.
    bool m_follow = true;

    // Sets m_feed and the report text together, because the next step byte is computed from m_feed
    // and the two would otherwise drift apart. The whole text is replaced, so any other field a
    // case has added goes with it.
    void reportFeed(int feed)
    {
        m_feed = feed;
        m_board->fields = QStringLiteral("|Ov:%1,100,100").arg(feed).toLatin1();
    }
    Overriding *overriding() { return Managers::overriding(); }

    // A panel set up as the main view sets it up, shown.
    template <class Panel> std::unique_ptr<Panel> makePanel()
    {
        auto panel = std::make_unique<Panel>();
        // The host gets a plain pointer; the returned unique_ptr keeps the panel, which therefore
        // goes at the end of the case that made it. The settings are handed over in init before
        // load fills the controls from them.
        m_host.hand(panel.get());
        panel->init(settings());
        panel->load();
        return panel;
    }

private Q_SLOTS:
    void initTestCase()
    {
        QTRY_VERIFY(Application::instance()->mainWindow());
        m_board = std::make_unique<NodeTestBoard>();
        // $32 and $350 decide which rows the panels show and $132 bounds the torch heights. Of
        // these, init puts back only $32, so a case that changes another must leave it fit for the
        // next.
        m_board->setSettings({ "$30=24000", "$31=0", "$32=0", "$130=300.000", "$131=300.000",
            "$132=100.000", "$350=0" });
        reportFeed(100);
        // Plays the controller's side of the feed override: steps of 10 and of 1, held within 10
        // to 200. At 195 a 0x91 gives 200, not 205; at 12 a 0x92 gives 10. Other bytes leave the
        // report alone.
        connect(&m_board->peer, &support::FakeController::realtimeReceived, this, [this](char b) {
            if (!m_follow)
                return;
            // Where char is signed, 0x90 arrives as a negative number and would match none of the
            // labels without the cast.
            switch (quint8(b)) {
            case 0x90:
                reportFeed(100);
                break;
            case 0x91:
                reportFeed(qMin(m_feed + 10, 200));
                break;
            case 0x92:
                reportFeed(qMax(m_feed - 10, 10));
                break;
            case 0x93:
                reportFeed(qMin(m_feed + 1, 200));
                break;
            case 0x94:
                reportFeed(qMax(m_feed - 1, 10));
                break;
            default:
                break;
            }
        });
        QVERIFY(m_board->connect());
        // A gantry that may cut with plasma, so that $32 = 4 stays.
        machine::Machine *gantry = AApplication::instance()->machineDescriptor()->machine();
        gantry->setAvailableTools(gantry->supportedTools());
        QTRY_COMPARE(Managers::cncStatus()->feedOverride(), 100);
        QVERIFY(overriding() && overriding()->feed());
    }
    void cleanupTestCase()
    {
        // The board is destroyed with the fixture, after this slot, so the wait below lets the
        // session end while its peer still exists.
        NodeTestBoard::disconnectAll();
        QTRY_VERIFY(!Managers::controller()->session());
    }
    void init()
    {
        m_follow = true;
        // These objects belong to the application, so one switched on by an earlier case would
        // still be on. They are switched off before feed and rapid get their values back.
        for (AOverridingValue *value : { overriding()->feed(), overriding()->rapid(),
                 overriding()->spindle(), overriding()->thcRate(), overriding()->thcMinFeedRate(),
                 overriding()->thcMinHeight(), overriding()->thcMaxHeight() })
            value->setEnabled(false);
        overriding()->feed()->setValue(100);
        overriding()->rapid()->setValue(100);
        // The spindle and plasma cases leave other tool modes behind; the panels are built on the
        // assumption of mode 0.
        reportSettings({ { 32, QStringLiteral("0") } });
        // Bytes of the last case's synchronisation may still be on their way
        // and move the fake's feed: report 100 until it holds.
        QTRY_VERIFY([this] {
            // The lambda is called within the macro's expression, so every retry writes 100 again
            // before it looks at the status. A late step byte that moved the feed is thus
            // overwritten on the next try.
            reportFeed(100);
            return Managers::cncStatus()->feedOverride() == 100;
        }());
        QTRY_COMPARE(overriding()->feed()->cncValue(), 100);
        // Cleared last, so that a case comparing bytes sees none from the resets above.
        m_board->peer.clearReceived();
    }

    // Overrides.
    void rapidSliderStopsAtItsThreeLevels();
    void feedReachesTheControllerOneStepPerReport();
    void collapsedTitleListsTheOverridesOn();
    void reportedValueMovesOnlyTheMarker();
    void overrideSwitchedOffElsewhereUnchecksTheBox();
    void spindleBoxFollowsTheToolMode();
    void mobileAppDisablesTheBoxes();
    // Torch height control.
    void thcRowsFollowToolAndPlasmaMode_data();
    void thcRowsFollowToolAndPlasmaMode();
    void thcSignalLettersLightTheLamps_data();
    void thcSignalLettersLightTheLamps();
    void thcEnableSendsOneByteAndShowsTheReport();
    void thcHeightRangeFollowsZTravel();
    void thcHeightLoadsWholeAndSavesIt();
    void thcCheckedBoxMarksTheGroup();
};

void tst_OverridePanels::rapidSliderStopsAtItsThreeLevels()
{
    const auto panel = makePanel<OverridingPanel>();
    SliderBox *rapid = part<SliderBox>(panel.get(), "slbRapidOverride");
    auto *slider = part<QSlider>(rapid, "sliValue");
    // The slider counts positions 0 to 2, not per cent: position 0 is 25, 1 is 50 and 2 is 100, so
    // one arrow key moves a whole level.
    QCOMPARE(slider->maximum(), 2);
    QTest::keyClick(slider, Qt::Key_Home);
    QCOMPARE(rapid->value(), 25);
    QTest::keyClick(slider, Qt::Key_Right);
    QCOMPARE(rapid->value(), 50);
    QTest::keyClick(slider, Qt::Key_Right);
    QCOMPARE(rapid->value(), 100);
    QTest::keyClick(slider, Qt::Key_Left);
    QCOMPARE(rapid->value(), 50);
    // The box's value reaches the override once the slider rests.
    QTRY_COMPARE(overriding()->rapid()->value(), 50);
}

void tst_OverridePanels::feedReachesTheControllerOneStepPerReport()
{
    const auto panel = makePanel<OverridingPanel>();
    SliderBox *feed = part<SliderBox>(panel.get(), "slbFeedOverride");
    clickCheck(feed);
    QVERIFY(overriding()->feed()->isEnabled());
    QCOMPARE(panel->findChild<GroupBox *>()->property("overrided").toBool(), true);
    typeValue(feed, 115);
    QTRY_COMPARE(overriding()->feed()->value(), 115);
    QTRY_COMPARE(Managers::cncStatus()->feedOverride(), 115);
    // Further polls give a surplus step time to turn up in the bytes compared below.
    QVERIFY(m_board->peer.waitPolls(5));
    // From 100 to 115 takes one coarse step to 110 and five fine ones to 115. A step repeated
    // before its report came back would show here as an extra byte.
    QCOMPARE(commandBytes(m_board->peer), QByteArray("\x91") + QByteArray(5, '\x93'));
    QTRY_COMPARE(feed->currentValue(), 115);
    // The style class marks a requested value that differs from the reported one; at 115 both
    // agree.
    QVERIFY(!hasStyleClass(spinOf(feed), QStringLiteral("text-danger")));
}

void tst_OverridePanels::collapsedTitleListsTheOverridesOn()
{
    const auto panel = makePanel<OverridingPanel>();
    auto *group = panel->findChild<GroupBox *>(QStringLiteral("grpOverriding"));
    QWidget *content = part<QWidget>(panel.get(), "widgetOverriding");
    SliderBox *feed = part<SliderBox>(panel.get(), "slbFeedOverride");
    clickCheck(feed);
    typeValue(feed, 120);
    group->setChecked(false);
    // The feed stands first with its 120; the other two have been off since init and appear as
    // dashes.
    QCOMPARE(group->title(), QStringLiteral("Overriding (120/-/-)"));
    QVERIFY(content->isHidden());
    // The title is made only when the group is toggled.
    overriding()->feed()->setValue(130);
    QCOMPARE(group->title(), QStringLiteral("Overriding (120/-/-)"));
    group->setChecked(true);
    QCOMPARE(group->title(), QStringLiteral("Overriding"));
    QVERIFY(!content->isHidden());
    // This second click switches the feed off. With no override on, the folded title carries no
    // list and the group loses its mark.
    clickCheck(feed);
    group->setChecked(false);
    QCOMPARE(group->title(), QStringLiteral("Overriding"));
    QCOMPARE(group->property("overrided").toBool(), false);
}

void tst_OverridePanels::reportedValueMovesOnlyTheMarker()
{
    const auto panel = makePanel<OverridingPanel>();
    SliderBox *feed = part<SliderBox>(panel.get(), "slbFeedOverride");
    clickCheck(feed);
    // Were the fake to follow, a step byte sent to bring 90 back to 100 would change the report
    // before the checks below.
    m_follow = false;
    reportFeed(90);
    QTRY_COMPARE(feed->currentValue(), 90);
    // 90 is what the controller reports, 100 what the operator asked for. If the report overwrote
    // the request, nothing would be left to steer back to.
    QCOMPARE(feed->value(), 100);
    QCOMPARE(overriding()->feed()->value(), 100);
    QVERIFY(hasStyleClass(spinOf(feed), QStringLiteral("text-danger")));
}

void tst_OverridePanels::overrideSwitchedOffElsewhereUnchecksTheBox()
{
    const auto panel = makePanel<OverridingPanel>();
    SliderBox *box = part<SliderBox>(panel.get(), "slbFeedOverride");
    AOverridingValue *feed = overriding()->feed();
    // As a hot key does.
    feed->setEnabled(true);
    QVERIFY(box->isChecked());
    // The spies start after the switching on, so they count only what the switching off causes.
    QSignalSpy enabled(feed->events(), &OverridingValueEvents::enabledChanged);
    QSignalSpy values(feed->events(), &OverridingValueEvents::valueChanged);
    feed->setEnabled(false);
    QVERIFY(!box->isChecked());
    QVERIFY(!feed->isEnabled());
    // One enabledChanged is expected. A second, or any valueChanged, would mean the box writes
    // back what it has just been told. Success takes the full 400 ms, as the wait ends early only
    // when such a signal comes.
    QVERIFY(!QTest::qWaitFor(
        [&enabled, &values] { return enabled.count() > 1 || values.count() > 0; }, 400));
}

void tst_OverridePanels::spindleBoxFollowsTheToolMode()
{
    const auto panel = makePanel<OverridingPanel>();
    SliderBox *spindle = part<SliderBox>(panel.get(), "slbSpindleOverride");
    reportSettings({ { 32, QStringLiteral("1") } });
    QVERIFY(!spindle->isHidden());
    QCOMPARE(spindle->title(), QStringLiteral("Laser power:"));
    reportSettings({ { 32, QStringLiteral("4") } });
    QVERIFY(spindle->isHidden());
    QCOMPARE(spindle->title(), QString());
    // Mode 4 emptied the title as well as hiding the box, so the return to 0 has to restore both.
    reportSettings({ { 32, QStringLiteral("0") } });
    QVERIFY(!spindle->isHidden());
    QCOMPARE(spindle->title(), QStringLiteral("Spindle speed:"));

    // A lathe: the station brings $32 to 2.
    settings()->machineType.setValue(machine::Lathe);
    QTRY_COMPARE(Managers::config()->toolMode(), controller::Tool::Lathe);
    QVERIFY(spindle->isHidden());
    // Hidden as in mode 4, but here the title stays.
    QCOMPARE(spindle->title(), QStringLiteral("Spindle speed:"));
    settings()->machineType.setValue(machine::Gantry);
    QTRY_COMPARE(Managers::config()->toolMode(), controller::Tool::Milling);
    // The machine is fetched anew after the change of type, and its tools are allowed again as in
    // initTestCase; later plasma rows need $32 = 4 to stay.
    machine::Machine *gantry = AApplication::instance()->machineDescriptor()->machine();
    gantry->setAvailableTools(gantry->supportedTools());
}

void tst_OverridePanels::mobileAppDisablesTheBoxes()
{
    const auto panel = makePanel<OverridingPanel>();
    QWidget *content = part<QWidget>(panel.get(), "widgetOverriding");
    auto *group = panel->findChild<GroupBox *>(QStringLiteral("grpOverriding"));
    m_board->fields += "|MPG:1";
    QTRY_VERIFY(Managers::cncStatus()->isMobileAppMode());
    // Refreshed only once the status has the mode, since an earlier refresh would still show the
    // old one.
    panel->updateControls();
    QVERIFY(!content->isEnabled());
    // Just the content is disabled; the group itself stays enabled.
    QVERIFY(group->isEnabled());
    // The end of the mode is reported outright as 0, not by leaving the field out.
    m_board->fields = "|Ov:100,100,100|MPG:0";
    QTRY_VERIFY(!Managers::cncStatus()->isMobileAppMode());
    panel->updateControls();
    QVERIFY(content->isEnabled());
}

void tst_OverridePanels::thcRowsFollowToolAndPlasmaMode_data()
{
    QTest::addColumn<QString>("tool");
    QTest::addColumn<QString>("mode");
    // Panel, voltage, sliders, up and down, THC off.
    QTest::addColumn<QList<bool>>("shown");
    // Entry 0 is the panel, entries 1 to 4 its rows in the order the test names them. A list of
    // one entry stands for a hidden panel, whose rows are not looked at.
    QTest::newRow("plasma, mode 2") << "4"
                                    << "2" << QList<bool> { true, false, true, true, true };
    QTest::newRow("plasma, mode 1") << "4"
                                    << "1" << QList<bool> { true, true, true, false, true };
    QTest::newRow("plasma, mode 0") << "4"
                                    << "0" << QList<bool> { false };
    QTest::newRow("plasma, mode 3") << "4"
                                    << "3" << QList<bool> { false };
    QTest::newRow("milling, mode 2") << "0"
                                     << "2" << QList<bool> { false };
}

void tst_OverridePanels::thcRowsFollowToolAndPlasmaMode()
{
    QFETCH(QString, tool);
    QFETCH(QString, mode);
    QFETCH(QList<bool>, shown);
    const auto panel = makePanel<ThcPanel>();
    QVERIFY(panel->isHidden());
    // No row uses tool 3, so the second report changes $32 every time. Without this step the
    // milling row would only repeat the 0 that init has already reported.
    reportSettings({ { 32, QStringLiteral("3") }, { 350, QStringLiteral("3") } });
    reportSettings({ { 32, tool }, { 350, mode } });
    QCOMPARE(!panel->isHidden(), shown[0]);
    if (shown.size() == 1)
        return;
    const char *rows[] = { "w_voltage", "w_sliders", "w_upDownSignals", "w_thcOffSignal" };
    for (int i = 0; i < 4; ++i)
        QVERIFY2(part<QWidget>(panel.get(), rows[i])->isVisible() == shown[i + 1], rows[i]);
}

void tst_OverridePanels::thcSignalLettersLightTheLamps_data()
{
    QTest::addColumn<QByteArray>("letters");
    // Up, down, THC off, Enable.
    QTest::addColumn<QList<bool>>("lit");
    QTest::newRow("up and enable") << QByteArray("UE") << QList<bool> { true, false, false, true };
    QTest::newRow("none") << QByteArray("") << QList<bool> { false, false, false, false };
    QTest::newRow("lower case") << QByteArray("u") << QList<bool> { false, false, false, false };
    QTest::newRow("down and off") << QByteArray("DF") << QList<bool> { false, true, true, false };
}

void tst_OverridePanels::thcSignalLettersLightTheLamps()
{
    QFETCH(QByteArray, letters);
    QFETCH(QList<bool>, lit);
    const auto panel = makePanel<ThcPanel>();
    // Something else first, so that the letters are a change.
    m_board->fields = "|THC:50,0,-10,100,0,0.0,X";
    QTRY_COMPARE(Managers::cncStatus()->thcSignals(), QStringLiteral("X"));
    m_board->fields = "|THC:50,0,-10,100,0,0.0," + letters;
    QTRY_COMPARE(Managers::cncStatus()->thcSignals(), QString::fromLatin1(letters));
    // Both arrays run in parallel with the first three entries of lit. The fourth belongs to the
    // enable button, which shows its state by being checked.
    const char *lamps[] = { "lbl_u", "lbl_d", "lbl_f" };
    const QColor active[] = { Qt::blue, Qt::blue, Qt::red };
    for (int i = 0; i < 3; ++i) {
        const QColor colour = centreColour(part<LabelIndicator>(panel.get(), lamps[i]));
        QCOMPARE(colour, lit[i] ? active[i] : QColor(Qt::gray));
    }
    QCOMPARE(part<QToolButton>(panel.get(), "btn_enable")->isChecked(), lit[3]);
}

void tst_OverridePanels::thcEnableSendsOneByteAndShowsTheReport()
{
    const auto panel = makePanel<ThcPanel>();
    auto *enable = part<QToolButton>(panel.get(), "btn_enable");
    m_board->fields = "|THC:50,0,-10,100,0,0.0,U";
    QTRY_COMPARE(Managers::cncStatus()->thcSignals(), QStringLiteral("U"));
    m_board->peer.clearReceived();
    QTest::mouseClick(enable, Qt::LeftButton);
    // Not what was clicked: the controller has not switched yet.
    QVERIFY(!enable->isChecked());
    // The byte toggles, so a repeated one would undo the first; three polls give it time to arrive
    // and be counted.
    QVERIFY(m_board->peer.waitPolls(3));
    QCOMPARE(commandBytes(m_board->peer).count('\xFC'), 1);
    m_board->fields = "|THC:50,0,-10,100,0,0.0,UE";
    QTRY_VERIFY(enable->isChecked());
    // Clicked again while on: the same byte, which switches it off.
    QTest::mouseClick(enable, Qt::LeftButton);
    // The reports still carry the E, and the button goes by them in this direction too.
    QVERIFY(enable->isChecked());
    QVERIFY(m_board->peer.waitPolls(2));
    // Counted since the clearing above, so the first click's byte is included.
    QCOMPARE(commandBytes(m_board->peer).count('\xFC'), 2);
    m_board->fields.clear();
}

void tst_OverridePanels::thcHeightRangeFollowsZTravel()
{
    const auto panel = makePanel<ThcPanel>();
    reportSettings({ { 132, QStringLiteral("150.700") } });
    for (const char *name : { "slbMinHeight", "slbMaxHeight" }) {
        SliderBox *box = part<SliderBox>(panel.get(), name);
        // The fraction of 150.7 is cut off; rounding would give 151, beyond the travel.
        QCOMPARE(box->minimum(), -150);
        QCOMPARE(box->maximum(), 150);
    }
    // Put back here because init does not touch $132.
    reportSettings({ { 132, QStringLiteral("100.000") } });
}

void tst_OverridePanels::thcHeightLoadsWholeAndSavesIt()
{
    settings()->thcMinHeightValue.setValue(-10.6);
    const auto panel = makePanel<ThcPanel>();
    // Cut towards zero: -10.6 becomes -10, where rounding would give -11. Saving then stores the
    // whole number, and the fraction is gone from the settings.
    QCOMPARE(part<SliderBox>(panel.get(), "slbMinHeight")->value(), -10);
    panel->save();
    QCOMPARE(settings()->thcMinHeightValue.value(), -10.0);
    QTRY_COMPARE(overriding()->thcMinHeight()->value(), -10);
}

void tst_OverridePanels::thcCheckedBoxMarksTheGroup()
{
    const auto panel = makePanel<ThcPanel>();
    QWidget *group = part<QWidget>(panel.get(), "gb_thc");
    SliderBox *rate = part<SliderBox>(panel.get(), "slbRate");
    SliderBox *height = part<SliderBox>(panel.get(), "slbMaxHeight");
    clickCheck(rate);
    QCOMPARE(group->property("overrided").toBool(), true);
    QVERIFY(overriding()->thcRate()->isEnabled());
    // The mark stands while at least one box is on: with the height checked, unchecking the rate
    // leaves it, and only unchecking the height as well removes it.
    clickCheck(height);
    clickCheck(rate);
    QCOMPARE(group->property("overrided").toBool(), true);
    clickCheck(height);
    QCOMPARE(group->property("overrided").toBool(), false);
}

int main(int argc, char *argv[]) { return runInApplication<tst_OverridePanels>(argc, argv); }

#include "tst_overridepanels.moc"
