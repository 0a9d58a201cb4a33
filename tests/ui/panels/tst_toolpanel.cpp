/*
 * Checks how ToolPanel follows the settings, the executive nodes and the controller's tool mode,
 * and what its controls send back to the tool control and the board. One session lasts for the
 * whole run, but each case except the last makes a panel of its own in two steps, makePanel() for
 * the settings and handServices() for the services, so the state in between can be looked at.
 * Cases that need nodes add them before the panel is made. Nodes, limits, mode and speed live in
 * the application and not in the panel, so init() puts them back. The last case places four panels
 * in one tab and examines the drawn picture.
 */
#include "controller/config/config.h"
#include "controller/status/cncstatus.h"
#include "gui/labelindicator.h"
#include "gui/sliderbox.h"
#include "machine/aapplication.h"
#include "machine/machine.h"
#include "machine/machinedescriptor.h"
#include "panelbench.h"
#include "scripting/macromanager.h"
#include "services/control/toolcontrol.h"
#include "services/executivenode/executivenode.h"
#include "services/executivenode/executivenodemanager.h"
#include "services/executivenode/tooldriver.h"
#include "settings/mainsettings.h"
#include "settings/records/macroaction.h"
#include "tools/toolbar.h"
#include "ui/panels/overridingpanel.h"
#include "ui/panels/paneltoolselector.h"
#include "ui/panels/thcpanel.h"
#include "ui/panels/toolpanel.h"
#include "ui/panels/usercommandspanel.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QRadioButton>
#include <QRegularExpression>
#include <QSlider>
#include <QSpinBox>
#include <QStackedWidget>
#include <QTest>
#include <QToolButton>
#include <QVBoxLayout>

#include <memory>

using controller::Tool;
using executivenode::ExecutiveNode;
using Lines = QList<QByteArray>;

namespace {

MainSettings *settings() { return Managers::mainSettings(); }
ExecutiveNodeManager *nodes() { return Managers::executiveNodeManager(); }

// A macro the manager holds, which a driver finds by its id.
Macro *heldMacro(const QString &script)
{
    // The script doubles as the name. The fresh id is what counts: it keeps apart the macros that
    // earlier cases have left in the manager.
    auto *macro = new MacroAction;
    macro->setId(QUuid::createUuid());
    macro->setName(script);
    macro->setScript(script);
    macro->setHidden(true);
    Managers::macroManager()->addUserMacro(macro);
    return macro;
}

ExecutiveNode *addNode(const QString &name, Tool::ToolType type, int maxRpm = 24000,
    Macro *activation = nullptr, Macro *deactivation = nullptr)
{
    auto *node = new ExecutiveNode(name, type);
    node->setMaxSpindleRpm(maxRpm);
    // With no macro the node stays without a driver, which is how the cases make a plain spindle
    // or laser. One macro is enough to get a driver, and the other may then be null.
    if (activation || deactivation) {
        auto *driver = new executivenode::ToolDriverPneumatic(node);
        driver->setActivationMacro(activation);
        driver->setDeactivationMacro(deactivation);
        node->setDriver(driver);
    }
    nodes()->addNode(node);
    return node;
}

void removeAllNodes()
{
    // The list is read anew in each round, since every removal changes it.
    while (!nodes()->nodes().isEmpty())
        nodes()->removeNode(nodes()->nodes().first()->id());
}

// Gathers the rows the selector shows now, in its order, so index 0 is the first node added of the
// current type. The pointers are good only until the selector builds its rows again, so a case
// that changes the type has to call this once more.
QList<ToolBar *> rows(QWidget *panel)
{
    QList<ToolBar *> found;
    part<PanelToolSelector>(panel, "w_nodesSelector")->forEachNode([&found](ToolBar *row) {
        found << row;
        // Returning false lets the walk go on to the next row.
        return false;
    });
    return found;
}

} // namespace

// The board and the host serve the whole run, while the panel belongs to one case or one data row.
class tst_ToolPanel : public QObject
{
    Q_OBJECT

    std::unique_ptr<NodeTestBoard> m_board;
    PanelHost m_host;
    std::unique_ptr<ToolPanel> m_panel;

    // The settings load of the main view, then the services.
    void makePanel()
    {
        // The panel has to be given the settings by init() before load() can read from them.
        m_panel = std::make_unique<ToolPanel>();
        m_panel->init(settings());
        m_panel->load();
    }
    // A step of its own, because the ranges of the active node and the enabled state come only
    // with the services; before that the panel shows what the settings alone give.
    void handServices() { m_host.hand(m_panel.get()); }
    SliderBox *slider(const char *name) { return part<SliderBox>(m_panel.get(), name); }
    Lines sent()
    {
        // The lines are compared unfiltered. That works because the speeds are held at 0, so no
        // speed line gets in among the expected ones.
        const Lines lines = m_board->linesUntilMarker();
        m_board->peer.clearReceived();
        return lines;
    }
    static void setToolMode(Tool::ToolType mode)
    {
        reportSettings({ { 32, QString::number(int(mode)) } });
        // The configuration has to take the mode in within the call, so the cases can look at the
        // page straight after it.
        QCOMPARE(Managers::config()->toolMode(), mode);
    }

private Q_SLOTS:
    void initTestCase()
    {
        QTRY_VERIFY(Application::instance()->mainWindow());
        // No stored speed: the tool control, in step at 0, sends no "S" line.
        settings()->spindleSpeed.setValue(0);
        settings()->laserPower.setValue(0);
        m_board = std::make_unique<NodeTestBoard>();
        QVERIFY(m_board->connect());
        QVERIFY(m_board->settleSessionStart());
        // The cases go through laser, plasma and blade modes, so the gantry is given each tool it
        // supports.
        machine::Machine *gantry = AApplication::instance()->machineDescriptor()->machine();
        gantry->setAvailableTools(gantry->supportedTools());
    }
    void cleanupTestCase()
    {
        m_panel.reset();
        NodeTestBoard::disconnectAll();
        QTRY_VERIFY(!Managers::controller()->session());
    }
    void init()
    {
        // Starts from an empty list, so the row numbers a case uses count only the nodes it adds
        // itself.
        removeAllNodes();
        settings()->setSpindleRpmLimits.setValue(false);
        settings()->setLaserPowerLimits.setValue(false);
        setToolMode(Tool::Milling);
        Managers::toolControl()->setSpeed(0);
        m_board->fields.clear();
        // Lets the traffic caused by these resets run out before the case compares any lines.
        QVERIFY(m_board->settleSessionStart());
    }
    void cleanup()
    {
        // Dropping the panel here means that the next init() takes the nodes away with no panel
        // left to react.
        m_panel.reset();
        QVERIFY(m_board->settleSessionStart());
    }

    void rangesFromSettingsThenFromTheNode_data();
    void rangesFromSettingsThenFromTheNode();
    void withoutNodesTheSettingsRangesStay();
    void arcLampFollowsTheLetters_data();
    void arcLampFollowsTheLetters();
    void pageFollowsTheToolMode_data();
    void pageFollowsTheToolMode();
    void latheShowsTheSpindlePage();
    void onlyTheModesSliderSetsTheSpeed();
    void otherSettingsDoNotUpdate();
    void panelOpensWithAValidStatus();
    void pickedNodeBecomesActive();
    void pneumaticNodeSendsItsMacros();
    void newTypeDropsActivationsSilently();
    void chosenTypeWritesTheToolMode();
    void nodesTabDrawsItsPanels();
};

void tst_ToolPanel::rangesFromSettingsThenFromTheNode_data()
{
    QTest::addColumn<bool>("limited");
    QTest::addColumn<int>("loadedMin");
    QTest::addColumn<int>("loadedMax");
    QTest::addColumn<int>("nodeMin");
    QTest::addColumn<int>("nodeMax");
    // Without limits in the settings the load gives 0 to 24000, and the node's 18000 takes over as
    // soon as the services are there.
    QTest::newRow("node limits") << false << 0 << 24000 << 0 << 18000;
    // Limits that are switched on win: 1000 to 12000 holds before and after the services, whatever
    // the node allows.
    QTest::newRow("settings limits") << true << 1000 << 12000 << 1000 << 12000;
}

void tst_ToolPanel::rangesFromSettingsThenFromTheNode()
{
    QFETCH(bool, limited);
    QFETCH(int, loadedMin);
    QFETCH(int, loadedMax);
    QFETCH(int, nodeMin);
    QFETCH(int, nodeMax);
    // These have to be set before makePanel(), as the load in there is what reads them.
    settings()->setSpindleRpmLimits.setValue(limited);
    settings()->spindleSpeedMin.setValue(1000);
    settings()->spindleSpeedMax.setValue(12000);
    nodes()->setActiveNode(addNode(QStringLiteral("Spindle"), Tool::Milling, 18000), false);
    makePanel();
    QCOMPARE(slider("slbSpindle")->minimum(), loadedMin);
    QCOMPARE(slider("slbSpindle")->maximum(), loadedMax);
    handServices();
    QCOMPARE(slider("slbSpindle")->minimum(), nodeMin);
    QCOMPARE(slider("slbSpindle")->maximum(), nodeMax);
    // The range the load sets was read once.
    settings()->spindleSpeedMax.setValue(11000);
    // A second load puts the range of the first one back: 24000 in the first row, although the
    // node had narrowed it to 18000, and 12000 in the second, not the 11000 just written.
    m_panel->load();
    QCOMPARE(slider("slbSpindle")->maximum(), loadedMax);
}

// With no node to ask, handing over the services must not touch the ranges. init() has switched
// both limits off, so these are the ranges that hold without limits.
void tst_ToolPanel::withoutNodesTheSettingsRangesStay()
{
    makePanel();
    handServices();
    QCOMPARE(slider("slbSpindle")->minimum(), 0);
    QCOMPARE(slider("slbSpindle")->maximum(), 24000);
    QCOMPARE(slider("slbLaser")->minimum(), 0);
    QCOMPARE(slider("slbLaser")->maximum(), 1000);
}

void tst_ToolPanel::arcLampFollowsTheLetters_data()
{
    QTest::addColumn<QByteArray>("letters");
    QTest::addColumn<bool>("lit");
    // Only a capital A lights the lamp, and it need not be the first letter.
    QTest::newRow("arc") << QByteArray("UA") << true;
    QTest::newRow("up only") << QByteArray("U") << false;
    QTest::newRow("lower case") << QByteArray("a") << false;
}

void tst_ToolPanel::arcLampFollowsTheLetters()
{
    QFETCH(QByteArray, letters);
    QFETCH(bool, lit);
    makePanel();
    handServices();
    auto *lamp = part<LabelIndicator>(m_panel.get(), "lbl_a");
    // X is none of the letters tested. Waiting for it first makes sure that a THC field is in
    // force, so the letters of the row arrive as a change to it.
    m_board->fields = "|THC:50,0,-10,100,0,0.0,X";
    QTRY_COMPARE(Managers::cncStatus()->thcSignals(), QStringLiteral("X"));
    m_board->fields = "|THC:50,0,-10,100,0,0.0," + letters;
    QTRY_COMPARE(Managers::cncStatus()->thcSignals(), QString::fromLatin1(letters));
    QCOMPARE(centreColour(lamp), lit ? QColor(Qt::blue) : QColor(Qt::gray));
    // Back to no THC field: the lamp goes out.
    m_board->fields.clear();
    QTRY_COMPARE(Managers::cncStatus()->thcSignals(), QString());
    QCOMPARE(centreColour(lamp), QColor(Qt::gray));
}

void tst_ToolPanel::pageFollowsTheToolMode_data()
{
    QTest::addColumn<int>("mode");
    // -1: the stack is hidden.
    QTest::addColumn<int>("page");
    QTest::newRow("laser") << int(Tool::Laser) << 1;
    QTest::newRow("plasma") << int(Tool::Plasma) << 2;
    // The blade has no page of its own, so the whole stack goes.
    QTest::newRow("blade") << int(Tool::TangentialBlade) << -1;
    // init() has set milling already, so this row shows that the page is right even when the same
    // mode is reported again.
    QTest::newRow("milling") << int(Tool::Milling) << 0;
}

void tst_ToolPanel::pageFollowsTheToolMode()
{
    QFETCH(int, mode);
    QFETCH(int, page);
    makePanel();
    handServices();
    auto *stack = part<QStackedWidget>(m_panel.get(), "stkwTools");
    setToolMode(Tool::ToolType(mode));
    QCOMPARE(stack->isHidden(), page < 0);
    // A hidden stack still has a current index, but it means nothing, so the page is compared only
    // where one is expected.
    if (page >= 0)
        QCOMPARE(stack->currentIndex(), page);
    // The node selector has to stay in each mode, also where the stack is hidden.
    QVERIFY(!part<QWidget>(m_panel.get(), "w_nodesSelector")->isHidden());
}

void tst_ToolPanel::latheShowsTheSpindlePage()
{
    makePanel();
    handServices();
    auto *stack = part<QStackedWidget>(m_panel.get(), "stkwTools");
    // Starts on the laser page, 1, so that page 0 below can only come from the change to a lathe.
    setToolMode(Tool::Laser);
    // A lathe: the station brings $32 to 2.
    settings()->machineType.setValue(machine::Lathe);
    // Waits, because the new mode takes a round trip to the board, unlike a mode set with
    // setToolMode().
    QTRY_COMPARE(Managers::config()->toolMode(), Tool::Lathe);
    QVERIFY(!stack->isHidden());
    QCOMPARE(stack->currentIndex(), 0);
    settings()->machineType.setValue(machine::Gantry);
    QTRY_COMPARE(Managers::config()->toolMode(), Tool::Milling);
    // Fetched again and not kept from before, since the change of type may have brought in another
    // machine object. Its tools are opened up once more for the cases that follow.
    machine::Machine *gantry = AApplication::instance()->machineDescriptor()->machine();
    gantry->setAvailableTools(gantry->supportedTools());
}

void tst_ToolPanel::onlyTheModesSliderSetsTheSpeed()
{
    nodes()->setActiveNode(addNode(QStringLiteral("Spindle"), Tool::Milling, 18000), false);
    makePanel();
    handServices();
    ToolControl *tool = Managers::toolControl();
    const int before = tool->speed();
    // The mode is milling, so the laser slider is the one that must not reach the tool control.
    // The key goes to the slider inside the box, as from an operator.
    auto *laser = part<QSlider>(slider("slbLaser"), "sliValue");
    QTest::keyClick(laser, Qt::Key_End);
    QCOMPARE(slider("slbLaser")->value(), 1000);
    // After the box's quiet time: still nothing asked of the tool.
    QVERIFY(!QTest::qWaitFor([&] { return tool->speed() != before; }, 600));
    auto *spindle = part<QSpinBox>(slider("slbSpindle"), "txtValue");
    // With the old text selected, typing replaces it and does not add to it. 12000 lies within the
    // node's 18000, so the box can take it as it is.
    spindle->selectAll();
    QTest::keyClicks(spindle, QStringLiteral("12000"));
    QTest::keyClick(spindle, Qt::Key_Return);
    // The box passes a value on only after its quiet time, so the speed is waited for.
    QTRY_COMPARE(tool->speed(), 12000);
}

void tst_ToolPanel::otherSettingsDoNotUpdate()
{
    makePanel();
    handServices();
    auto *stack = part<QStackedWidget>(m_panel.get(), "stkwTools");
    // A page out of step with the mode shows whether the updates ran.
    stack->setCurrentIndex(2);
    reportSettings({ { 130, QStringLiteral("301.000") } });
    // Still the page set by hand, although milling would call for 0: a change of setting 130 must
    // not start the updates.
    QCOMPARE(stack->currentIndex(), 2);
    setToolMode(Tool::Laser);
    // The counterpart: a report of setting 32 does bring the page back in step, so the panel was
    // listening all along.
    QCOMPARE(stack->currentIndex(), 1);
    reportSettings({ { 130, QStringLiteral("300.000") } });
}

void tst_ToolPanel::panelOpensWithAValidStatus()
{
    makePanel();
    auto *group = part<QGroupBox>(m_panel.get(), "gb_node");
    // Before the services are there the panel is disabled and folded up.
    QVERIFY(!group->isChecked());
    QVERIFY(!m_panel->isEnabled());
    QVERIFY(part<QWidget>(m_panel.get(), "w_content")->isHidden());
    // The session is already running, so a valid status is at hand and the panel has to open
    // within this call, without waiting for another poll.
    handServices();
    QVERIFY(group->isChecked());
    QVERIFY(m_panel->isEnabled());
    QVERIFY(!part<QWidget>(m_panel.get(), "w_content")->isHidden());
}

void tst_ToolPanel::pickedNodeBecomesActive()
{
    ExecutiveNode *first = addNode(QStringLiteral("First"), Tool::Milling);
    ExecutiveNode *second = addNode(QStringLiteral("Second"), Tool::Milling);
    nodes()->setActiveNode(first, false);
    makePanel();
    handServices();
    const QList<ToolBar *> shown = rows(m_panel.get());
    QCOMPARE(shown.size(), 2);
    auto *firstPick = part<QRadioButton>(shown[0], "rb_offset");
    auto *secondPick = part<QRadioButton>(shown[1], "rb_offset");
    QVERIFY(firstPick->isChecked());
    // Clicks near the left edge, where the mark is, because the middle of a wide button with a
    // short text can lie outside the part that reacts. The check boxes below are clicked the same
    // way.
    QTest::mouseClick(secondPick, Qt::LeftButton, {}, QPoint(5, secondPick->height() / 2));
    QCOMPARE(nodes()->activeNode(), second);
    QVERIFY(secondPick->isChecked());
    QVERIFY(!firstPick->isChecked());
    // The queued follow-up marks the same row.
    QTest::qWait(0);
    QTRY_VERIFY(secondPick->isChecked() && !firstPick->isChecked());
}

void tst_ToolPanel::pneumaticNodeSendsItsMacros()
{
    // Two lines, to show that the whole script is sent and in its order.
    Macro *on = heldMacro(QStringLiteral("M64 P1\nG4 P0.5"));
    Macro *off = heldMacro(QStringLiteral("M65 P1"));
    // The active spindle has no driver and takes row 0; the node with the macros is in row 1.
    nodes()->setActiveNode(addNode(QStringLiteral("Spindle"), Tool::Milling), false);
    addNode(QStringLiteral("Lift"), Tool::Milling, 24000, on, off);
    makePanel();
    handServices();
    // Gets the traffic from opening the panel out of the way, so sent() holds the macro's lines
    // alone.
    QVERIFY(m_board->settleSessionStart());
    auto *activate = part<QCheckBox>(rows(m_panel.get())[1], "chb_activate");
    QTest::mouseClick(activate, Qt::LeftButton, {}, QPoint(5, activate->height() / 2));
    QCOMPARE(sent(), (Lines { "M64 P1", "G4 P0.5" }));
    QTest::mouseClick(activate, Qt::LeftButton, {}, QPoint(5, activate->height() / 2));
    QCOMPARE(sent(), Lines { "M65 P1" });
}

void tst_ToolPanel::newTypeDropsActivationsSilently()
{
    Macro *on = heldMacro(QStringLiteral("M64 P2"));
    Macro *off = heldMacro(QStringLiteral("M65 P2"));
    nodes()->setActiveNode(addNode(QStringLiteral("Spindle"), Tool::Milling), false);
    addNode(QStringLiteral("Lift"), Tool::Milling, 24000, on, off);
    addNode(QStringLiteral("Laser"), Tool::Laser);
    makePanel();
    handServices();
    QVERIFY(m_board->settleSessionStart());
    auto *activate = part<QCheckBox>(rows(m_panel.get())[1], "chb_activate");
    QTest::mouseClick(activate, Qt::LeftButton, {}, QPoint(5, activate->height() / 2));
    // Besides checking the activation, this empties the record, so the last check of the case
    // covers only what the changes of type send.
    QCOMPARE(sent(), Lines { "M64 P2" });

    auto *combo = part<QComboBox>(m_panel.get(), "cb_mode");
    combo->setCurrentIndex(combo->findData(int(Tool::Laser)));
    QTRY_COMPARE(Managers::config()->toolMode(), Tool::Laser);
    combo->setCurrentIndex(combo->findData(int(Tool::Milling)));
    QTRY_COMPARE(Managers::config()->toolMode(), Tool::Milling);
    // Fetched anew after the changes of type. Three nodes exist, but the selector lists only the
    // two of the current type.
    const QList<ToolBar *> shown = rows(m_panel.get());
    QCOMPARE(shown.size(), 2);
    QVERIFY(!part<QCheckBox>(shown[1], "chb_activate")->isChecked());
    // The activation is forgotten without running the deactivation macro. The test looks for that
    // one line and not for an empty list, because changing the mode sends lines of its own.
    QVERIFY(!sent().contains("M65 P2"));
}

void tst_ToolPanel::chosenTypeWritesTheToolMode()
{
    nodes()->setActiveNode(addNode(QStringLiteral("Spindle"), Tool::Milling), false);
    addNode(QStringLiteral("Laser"), Tool::Laser);
    makePanel();
    handServices();
    QVERIFY(m_board->settleSessionStart());
    auto *combo = part<QComboBox>(m_panel.get(), "cb_mode");
    QCOMPARE(combo->currentData().toInt(), int(Tool::Milling));
    combo->setCurrentIndex(combo->findData(int(Tool::Laser)));
    // Choosing a type writes setting 32 to the controller, with 1 for laser. Other lines may go
    // along with it, hence contains().
    QVERIFY(sent().contains("$32=1"));
    // Once the marker has come back the write has been dealt with, so the mode and the page are
    // compared without waiting.
    QCOMPARE(Managers::config()->toolMode(), Tool::Laser);
    QCOMPARE(part<QStackedWidget>(m_panel.get(), "stkwTools")->currentIndex(), 1);
    // The controller's mode moves the combo box, after the current event.
    setToolMode(Tool::Milling);
    QTRY_COMPARE(combo->currentData().toInt(), int(Tool::Milling));
}

// The panels of the main view's node tab, as an operator sees them with a
// plasma machine: something is drawn, not a blank area.
void tst_ToolPanel::nodesTabDrawsItsPanels()
{
    nodes()->setActiveNode(addNode(QStringLiteral("Torch"), Tool::Plasma), false);
    addNode(QStringLiteral("Marker"), Tool::Plasma, 24000, heldMacro(QStringLiteral("M64 P3")),
        heldMacro(QStringLiteral("M65 P3")));
    QWidget tab;
    auto *layout = new QVBoxLayout(&tab);
    // The panels are children of the tab and go with it at the end of the case; m_panel stays
    // empty here.
    auto *tool = new ToolPanel(&tab);
    auto *thc = new ThcPanel(&tab);
    auto *overrides = new OverridingPanel(&tab);
    auto *commands = new UserCommandsPanel(&tab);
    for (QWidget *panel : std::initializer_list<QWidget *> { tool, thc, overrides, commands })
        layout->addWidget(panel);
    layout->addStretch();
    // Here the services come before the settings are loaded, the reverse of makePanel(), so the
    // panels have to cope with either order.
    for (MainProviderInheritable *panel :
        std::initializer_list<MainProviderInheritable *> { tool, thc, overrides, commands })
        m_host.hand(panel);
    for (SettingsAdapterBase *adapter :
        std::initializer_list<SettingsAdapterBase *> { tool, thc, overrides, commands }) {
        adapter->init(settings());
        adapter->load();
    }
    // These two are also told to apply their settings, which has to follow the load so that they
    // work with the loaded values.
    overrides->applySettings();
    commands->applySettings();
    // Setting 32 puts the station in plasma mode, and with 350 at 2 the THC panel has to show
    // itself at once. The value outlives the case, so 350 goes back to 0 at the end.
    reportSettings({ { 32, QStringLiteral("4") }, { 350, QStringLiteral("2") } });
    QVERIFY(!thc->isHidden());
    tab.resize(360, 900);
    tab.show();
    QVERIFY(QTest::qWaitForWindowExposed(&tab));
    // The selector follows the mode and lays its rows out after this event.
    QTRY_COMPARE(rows(tool).size(), 2);
    QCoreApplication::processEvents();
    const QImage image = tab.grab().toImage();
    QSet<QRgb> colours;
    // Every third pixel each way is enough to tell a drawing from a blank area: 360 by 900 pixels
    // give 120 by 300, or 36000 samples. A few flat backgrounds alone would stay at 8 colours or
    // fewer.
    for (int y = 0; y < image.height(); y += 3) {
        for (int x = 0; x < image.width(); x += 3)
            colours.insert(image.pixel(x, y));
    }
    QVERIFY(colours.size() > 8);
    // The buttons are picked by object names that start with cmd, wherever in the tab they sit.
    for (QToolButton *button : tab.findChildren<QToolButton *>(QRegularExpression("^cmd")))
        QVERIFY2(!button->icon().isNull(), qPrintable(button->objectName()));
    reportSettings({ { 350, QStringLiteral("0") } });
}

int main(int argc, char *argv[]) { return runInApplication<tst_ToolPanel>(argc, argv); }

#include "tst_toolpanel.moc"
