/*
 * Tests ToolSelector through a subclass that records the hook calls it receives. A test adds nodes
 * to a fresh FakeNodeManager and builds the selector after them, because its constructor already
 * fills the rows. It then drives the combo box, a row's buttons or the manager's signal, and reads
 * the outcome from the recorded calls, the toolTypeChanged signal and the state of the rows. The
 * manager is replaced for each test and data row, so no nodes carry over.
 */
#include "../tasks/fakenodemanager.h"
#include "tools/toolbar.h"
#include "tools/toolselector.h"

#include <QCheckBox>
#include <QComboBox>
#include <QRadioButton>
#include <QSignalSpy>
#include <QTest>

#include <memory>

using controller::Tool;

namespace {

// Records what the base calls of its hooks; marks the first row as the
// current node.
class RecordingSelector : public ToolSelector
{
public:
    explicit RecordingSelector(bool selectionMode)
    {
        // Called here because virtual calls made while the base is still being constructed would
        // miss the overrides below.
        init(selectionMode);
        // Drops what setup recorded, so a test compares just the calls its own steps cause.
        calls.clear();
    }

    QStringList calls;
    std::optional<ToolType> defaultType = Tool::Milling;

protected:
    void updateNodes(bool modeChanged) override
    {
        calls << QStringLiteral("updateNodes(%1)").arg(modeChanged);
        // Passed on so that the base still does its work; pickNode() and activateNode() stop at
        // recording.
        ToolSelector::updateNodes(modeChanged);
    }
    void setCurrentNode() override
    {
        // Returning true ends the walk, so just the first row is marked; rows() returns false to
        // visit them all.
        forEachNode([](ToolBar *row) {
            row->setChecked(true);
            row->setActivated(true);
            return true;
        });
    }
    void pickNode(ToolBar *row) override { calls << QStringLiteral("pick ") + row->node()->name(); }
    void activateNode(ToolBar *row, bool on) override
    {
        calls << QStringLiteral("activate %1 %2").arg(row->node()->name()).arg(on);
    }
    std::optional<ToolType> defaultToolType() const override { return defaultType; }
};

QList<ToolBar *> rows(const ToolSelector &selector)
{
    QList<ToolBar *> found;
    selector.forEachNode([&found](ToolBar *row) {
        found << row;
        return false;
    });
    return found;
}

QRadioButton *radio(ToolBar *row) { return row->findChild<QRadioButton *>(); }

} // namespace

class TestToolSelector : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();

    void rowsShowByCountAndDriver_data();
    void rowsShowByCountAndDriver();
    void refillEmitsNothingAndRebuildsOnce();
    void reloadRefillsAfterTheEmission();
    void currentMarksCallNoHook();
    void guardReconnectsTheCombo();

private:
    std::unique_ptr<FakeNodeManager> m_nodes;
};

void TestToolSelector::init() { m_nodes = std::make_unique<FakeNodeManager>(); }

void TestToolSelector::cleanup() { m_nodes.reset(); }

void TestToolSelector::rowsShowByCountAndDriver_data()
{
    QTest::addColumn<int>("nodes");
    QTest::addColumn<bool>("pneumatic");
    QTest::addColumn<bool>("selectionMode");
    QTest::addColumn<bool>("rowVisible");
    QTest::addColumn<bool>("radioVisible");
    // With two nodes the rows show in both modes, the radio buttons in panel mode alone. A single
    // node's row shows just when it is pneumatic and the mode is panel, and its radio button stays
    // hidden.
    QTest::newRow("two nodes, panel") << 2 << false << false << true << true;
    QTest::newRow("two nodes, selection") << 2 << false << true << true << false;
    QTest::newRow("one pneumatic node, panel") << 1 << true << false << true << false;
    QTest::newRow("one pneumatic node, selection") << 1 << true << true << false << false;
    QTest::newRow("one stepper node, panel") << 1 << false << false << false << false;
}

void TestToolSelector::rowsShowByCountAndDriver()
{
    QFETCH(int, nodes);
    QFETCH(bool, pneumatic);
    QFETCH(bool, selectionMode);
    for (int id = 1; id <= nodes; ++id)
        m_nodes->add(id, Tool::Milling, pneumatic);
    RecordingSelector selector(selectionMode);
    selector.show();
    const QList<ToolBar *> shown = rows(selector);
    QCOMPARE(shown.size(), nodes);
    for (ToolBar *row : shown) {
        QTEST(row->isVisible(), "rowVisible");
        // isHidden() looks at the button's own flag, whereas isVisible() would also be false
        // inside a hidden row.
        QTEST(!radio(row)->isHidden(), "radioVisible");
    }
}

void TestToolSelector::refillEmitsNothingAndRebuildsOnce()
{
    m_nodes->add(1, Tool::Milling);
    m_nodes->add(2, Tool::Laser);
    RecordingSelector selector(false);
    QSignalSpy changed(&selector, &ToolSelector::toolTypeChanged);
    selector.defaultType = Tool::Laser;
    // Moves the selection from Milling to Laser in code: one rebuild with modeChanged false, and
    // no signal.
    selector.fillToolTypes(false);
    QCOMPARE(selector.toolType(), std::optional<Tool::ToolType>(Tool::Laser));
    QCOMPARE(selector.calls, QStringList { "updateNodes(0)" });
    QCOMPARE(changed.count(), 0);

    // The operator's choice still rebuilds and tells.
    selector.calls.clear();
    auto *combo = selector.findChild<QComboBox *>(QStringLiteral("cb_mode"));
    combo->setCurrentIndex(combo->findData(int(Tool::Milling)));
    QCOMPARE(selector.calls, QStringList { "updateNodes(1)" });
    QCOMPARE(changed.count(), 1);
}

void TestToolSelector::reloadRefillsAfterTheEmission()
{
    m_nodes->add(1, Tool::Milling);
    RecordingSelector selector(false);
    QStringList seenDuringEmission;
    // Connected after the selector was constructed, so it runs behind any direct connection made
    // there; an empty list means the refill was put off.
    connect(&m_nodes->manager, &ExecutiveNodeManager::nodesLoaded, &selector,
        [&] { seenDuringEmission = selector.calls; });
    Q_EMIT m_nodes->manager.nodesLoaded();
    QVERIFY(seenDuringEmission.isEmpty());
    // Runs the event loop until the postponed refill is recorded or the wait times out.
    QTRY_COMPARE(selector.calls, QStringList { "updateNodes(0)" });
}

void TestToolSelector::currentMarksCallNoHook()
{
    m_nodes->add(1, Tool::Milling, true);
    m_nodes->add(2, Tool::Milling, true);
    RecordingSelector selector(false);
    QVERIFY(radio(rows(selector).first())->isChecked());
    QVERIFY(rows(selector).first()->isActivated());
    QCOMPARE(selector.calls, QStringList());

    radio(rows(selector).at(1))->click();
    rows(selector).at(1)->findChild<QCheckBox *>()->click();
    QCOMPARE(selector.calls, (QStringList { "pick Node 2", "activate Node 2 1" }));
}

void TestToolSelector::guardReconnectsTheCombo()
{
    m_nodes->add(1, Tool::Milling);
    m_nodes->add(2, Tool::Laser);
    RecordingSelector selector(false);
    QSignalSpy changed(&selector, &ToolSelector::toolTypeChanged);
    auto *combo = selector.findChild<QComboBox *>(QStringLiteral("cb_mode"));
    {
        // The guard needs a name: a temporary would end with the statement and the combo box would
        // be connected again at once.
        const auto guard = selector.suppressComboBoxSignals();
        combo->setCurrentIndex(combo->findData(int(Tool::Laser)));
        QCOMPARE(changed.count(), 0);
    }
    // A combo box signals just when its index changes; the guarded step left it on Laser, so
    // Milling is a change.
    combo->setCurrentIndex(combo->findData(int(Tool::Milling)));
    QCOMPARE(changed.count(), 1);
}

QTEST_MAIN(TestToolSelector)
#include "tst_toolselector.moc"
