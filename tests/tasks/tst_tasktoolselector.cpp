/*
 * Checks that a selector for a task's tool type and nodes keeps three things in step: the type
 * shown in the combo box, the check boxes of the node rows and the stored executor ids.
 * setSelection() shows a task without emitting signals, while clicks on rows and picks in the
 * combo box change the selection as a user would. The stored ids may name nodes that have no row;
 * the selection then counts as invalid and the combo text is struck out. Each test gets its own
 * nodes and a selector built on top of them.
 */
#include "fakenodemanager.h"
#include "gui/combobox.h"
#include "support/signalrecorder.h"
#include "tasks/tasktoolselector.h"
#include "tools/toolbar.h"

#include <QCheckBox>
#include <QSignalSpy>
#include <QTest>

#include <memory>

using controller::Tool;
using executivenode::ExecutiveNode;

namespace {

// Gathers the rows in display order; the callback returns false each time so that the walk goes on
// to the end.
QList<ToolBar *> rows(const ToolSelector &selector)
{
    QList<ToolBar *> found;
    selector.forEachNode([&found](ToolBar *row) {
        found << row;
        return false;
    });
    return found;
}

// Reads the check boxes and not the stored ids, so the result is in row order and leaves out ids
// without a row. For a task with { 4, 2 } it gives { 2, 4 }.
QList<int> checkedIds(const ToolSelector &selector)
{
    QList<int> ids;
    for (const ToolBar *row : rows(selector)) {
        if (row->isActivated())
            ids << row->node()->id();
    }
    return ids;
}

// As the operator clicks the row's check box.
void clickRow(const ToolSelector &selector, int index)
{
    // click() needs the check box to be enabled but not visible, so this works on a selector that
    // was never shown. The index is the row's position, not the node's id.
    rows(selector).at(index)->findChild<QCheckBox *>(QStringLiteral("chb_activate"))->click();
}

} // namespace

class TestTaskToolSelector : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();

    void newSelectorIsOnMillingWithoutNodes();
    void showingATaskChecksItsNodesAndEmitsNothing_data();
    void showingATaskChecksItsNodesAndEmitsNothing();
    void typeTheMachineDoesNotOfferShowsStruckOut();
    void selectionFollowsRowOrder();
    void uncheckingTheLastNodeLeavesNone();
    void typeChangeSelectsTheFirstNode();
    void pickingTheChosenTypeAgain_data();
    void pickingTheChosenTypeAgain();
    void singleNodeOfATypeIsHidden();
    void refillKeepsTypeAndSelection();

private:
    ComboBox *combo() const { return m_selector->findChild<ComboBox *>(QStringLiteral("cb_mode")); }
    // The combo box may have no font of its own for the text, which counts as not struck out.
    bool isStruckOut() const { return combo()->textFont() && combo()->textFont()->strikeOut(); }

    std::unique_ptr<FakeNodeManager> m_nodes;
    // Declared after the nodes, so it would also be destroyed before them.
    std::unique_ptr<TaskToolSelector> m_selector;
};

void TestTaskToolSelector::init()
{
    m_nodes = std::make_unique<FakeNodeManager>();
    // Ids are chosen by type: four milling nodes, two laser nodes and a single blade node, for the
    // tests that need several rows, a mixed pair or one row.
    for (const int id : { 1, 2, 3, 4 })
        m_nodes->add(id, Tool::Milling);
    m_nodes->add(11, Tool::Laser);
    m_nodes->add(12, Tool::Laser, true);
    m_nodes->add(21, Tool::TangentialBlade);
    // Neither is available on this gantry.
    m_nodes->add(31, Tool::Plasma);
    m_nodes->add(41, Tool::Lathe);
    // Comes last because a new selector fills its types and rows from the nodes that exist at that
    // moment.
    m_selector = std::make_unique<TaskToolSelector>();
}

void TestTaskToolSelector::cleanup()
{
    m_selector.reset();
    m_nodes.reset();
}

void TestTaskToolSelector::newSelectorIsOnMillingWithoutNodes()
{
    QCOMPARE(m_selector->toolType(), std::optional(Tool::Milling));
    QCOMPARE(m_selector->selectedExecutors(), QList<int>());
    // Having no node at all counts as invalid, not only having an unknown one.
    QVERIFY(!m_selector->isNodesValid());
    QVERIFY(isStruckOut());
    QCOMPARE(m_selector->firstSelectedNode(), nullptr);

    // The types of the available nodes, each once, in the order of their first node.
    QCOMPARE(combo()->count(), 3);
    QCOMPARE(combo()->itemData(0).toInt(), int(Tool::Milling));
    QCOMPARE(combo()->itemData(1).toInt(), int(Tool::Laser));
    QCOMPARE(combo()->itemData(2).toInt(), int(Tool::TangentialBlade));
    QCOMPARE(combo()->itemText(2), Tool::toolTypeTitle(Tool::TangentialBlade));

    // Every row of the type, unchecked, with its check box and no radio button.
    const QList<ToolBar *> milling = rows(*m_selector);
    QCOMPARE(milling.size(), 4);
    // isVisible() is false for every child until the selector itself is shown.
    m_selector->show();
    for (const ToolBar *row : milling) {
        QVERIFY(!row->isActivated());
        QVERIFY(row->isVisible());
        QVERIFY(row->findChild<QCheckBox *>(QStringLiteral("chb_activate"))->isVisible());
        QVERIFY(!row->findChild<QWidget *>(QStringLiteral("rb_offset"))->isVisible());
    }
}

void TestTaskToolSelector::showingATaskChecksItsNodesAndEmitsNothing_data()
{
    QTest::addColumn<QList<int>>("executors");
    QTest::addColumn<QList<int>>("checked");
    QTest::addColumn<bool>("valid");
    QTest::newRow("one id has no row") << QList<int> { 3, 99 } << QList<int> { 3 } << false;
    // Node 11 exists but is a laser node, so it has no row under milling and makes the selection
    // invalid.
    QTest::newRow("a node of another type") << QList<int> { 2, 11 } << QList<int> { 2 } << false;
    QTest::newRow("no node") << QList<int>() << QList<int>() << false;
    // The ids are given out of row order on purpose, to tell the stored order from the order of
    // the rows.
    QTest::newRow("every id has a row") << QList<int> { 4, 2 } << QList<int> { 2, 4 } << true;
}

void TestTaskToolSelector::showingATaskChecksItsNodesAndEmitsNothing()
{
    QFETCH(QList<int>, executors);
    QFETCH(QList<int>, checked);
    QFETCH(bool, valid);
    support::SignalRecorder recorder(m_selector.get());
    // Watched separately because the recorder does not list this signal: in
    // typeChangeSelectsTheFirstNode() it fires once and the recorder stays empty.
    QSignalSpy typeChanged(m_selector.get(), &ToolSelector::toolTypeChanged);
    m_selector->setSelection(Tool::Milling, executors);
    QCOMPARE(checkedIds(*m_selector), checked);
    QCOMPARE(m_selector->isNodesValid(), valid);
    QCOMPARE(isStruckOut(), !valid);
    // The stored ids stay as given, looked up or not.
    QCOMPARE(m_selector->selectedExecutors(), executors);
    QCOMPARE(recorder.names(), QStringList());
    QCOMPARE(typeChanged.count(), 0);
    // The first node follows the stored order, not the rows: for { 4, 2 } it is node 4, although
    // the row of node 2 comes first. The empty case is skipped as there is no first id to look up.
    if (!executors.isEmpty())
        QCOMPARE(m_selector->firstSelectedNode(), m_nodes->manager.nodeById(executors.first()));
}

void TestTaskToolSelector::typeTheMachineDoesNotOfferShowsStruckOut()
{
    m_selector->setSelection(Tool::Plasma, { 31 });
    // The type is not among the combo entries, so no index fits. Its title appears as a struck-out
    // placeholder instead, and the stored id is kept, so showing such a task does not alter it.
    QCOMPARE(combo()->currentIndex(), -1);
    QCOMPARE(m_selector->toolType(), std::nullopt);
    QVERIFY(combo()->isPlaceholderShown());
    QCOMPARE(combo()->placeholder(), Tool::toolTypeTitle(Tool::Plasma));
    QVERIFY(combo()->placeholderFont() && combo()->placeholderFont()->strikeOut());
    QVERIFY(rows(*m_selector).isEmpty());
    QVERIFY(!m_selector->isNodesValid());
    QCOMPARE(m_selector->selectedExecutors(), QList<int> { 31 });
}

void TestTaskToolSelector::selectionFollowsRowOrder()
{
    m_selector->setSelection(Tool::Milling, {});
    QSignalSpy changed(m_selector.get(), &TaskToolSelector::selectedNodeChanged);
    // Row 2 is node 3 and row 0 is node 1. Clicked in that order, they are still stored as { 1, 3
    // }, while each signal carries the node that was just checked.
    clickRow(*m_selector, 2);
    clickRow(*m_selector, 0);
    QCOMPARE(m_selector->selectedExecutors(), (QList<int> { 1, 3 }));
    QVERIFY(m_selector->isNodesValid());
    QVERIFY(!isStruckOut());
    QCOMPARE(changed.count(), 2);
    QCOMPARE(changed.at(0).at(0).value<ToolSelector::Node *>(), m_nodes->manager.nodeById(3));
    QCOMPARE(changed.at(1).at(0).value<ToolSelector::Node *>(), m_nodes->manager.nodeById(1));
}

void TestTaskToolSelector::uncheckingTheLastNodeLeavesNone()
{
    m_selector->setSelection(Tool::Milling, { 2 });
    support::SignalRecorder recorder(m_selector.get());
    QSignalSpy disabled(m_selector.get(), &TaskToolSelector::selectedNodeDisabled);
    clickRow(*m_selector, 1);
    QCOMPARE(m_selector->selectedExecutors(), QList<int>());
    QVERIFY(!m_selector->isNodesValid());
    QVERIFY(isStruckOut());
    // Unchecking is reported by this signal alone, with the unchecked node as its argument;
    // selectedNodeChanged is not emitted.
    QCOMPARE(recorder.names(), QStringList { QStringLiteral("selectedNodeDisabled") });
    QCOMPARE(disabled.at(0).at(0).value<ToolSelector::Node *>(), m_nodes->manager.nodeById(2));
}

void TestTaskToolSelector::typeChangeSelectsTheFirstNode()
{
    m_selector->setSelection(Tool::Milling, { 2, 3 });
    support::SignalRecorder recorder(m_selector.get());
    QSignalSpy typeChanged(m_selector.get(), &ToolSelector::toolTypeChanged);
    // The old ids 2 and 3 have no rows under the new type, so the selection starts again with the
    // first laser node, 11.
    combo()->setCurrentIndex(combo()->findData(int(Tool::Laser)));
    QCOMPARE(typeChanged.count(), 1);
    QCOMPARE(m_selector->toolType(), std::optional(Tool::Laser));
    QCOMPARE(m_selector->selectedExecutors(), QList<int> { 11 });
    QCOMPARE(checkedIds(*m_selector), QList<int> { 11 });
    QVERIFY(m_selector->isNodesValid());
    QCOMPARE(recorder.names(), QStringList());

    // The new type is the one a refill without keeping falls back to.
    m_selector->fillToolTypes(false);
    QCOMPARE(m_selector->toolType(), std::optional(Tool::Laser));
}

void TestTaskToolSelector::pickingTheChosenTypeAgain_data()
{
    QTest::addColumn<QList<int>>("executors");
    QTest::addColumn<QList<int>>("selected");
    QTest::addColumn<bool>("rebuilt");
    QTest::newRow("valid selection: nothing changes")
        << QList<int> { 2, 3 } << QList<int> { 2, 3 } << false;
    QTest::newRow("invalid selection: the first row")
        << QList<int> { 99 } << QList<int> { 1 } << true;
    QTest::newRow("no selection: the first row") << QList<int>() << QList<int> { 1 } << true;
}

void TestTaskToolSelector::pickingTheChosenTypeAgain()
{
    QFETCH(QList<int>, executors);
    QFETCH(QList<int>, selected);
    QFETCH(bool, rebuilt);
    m_selector->setSelection(Tool::Milling, executors);
    const QList<ToolBar *> before = rows(*m_selector);
    support::SignalRecorder recorder(m_selector.get());
    QSignalSpy typeChanged(m_selector.get(), &ToolSelector::toolTypeChanged);
    // Emitted by hand because picking the current entry again leaves the index as it is, so
    // setCurrentIndex() would have no effect.
    Q_EMIT combo()->activated(combo()->currentIndex());
    QCOMPARE(m_selector->selectedExecutors(), selected);
    QCOMPARE(checkedIds(*m_selector), selected);
    QVERIFY(m_selector->isNodesValid());
    // Compares addresses only, as the earlier rows may be gone after a rebuild. An unchanged list
    // means that a valid selection did not cause one.
    QCOMPARE(rows(*m_selector) != before, rebuilt);
    QCOMPARE(recorder.names(), QStringList());
    QCOMPARE(typeChanged.count(), 0);
}

void TestTaskToolSelector::singleNodeOfATypeIsHidden()
{
    m_selector->setSelection(Tool::TangentialBlade, {});
    m_selector->show();
    const QList<ToolBar *> blade = rows(*m_selector);
    QCOMPARE(blade.size(), 1);
    // With one node there is nothing to choose, so its row is hidden. Picking the type still
    // selects that node, as checked below.
    QVERIFY(!blade.at(0)->isVisible());
    Q_EMIT combo()->activated(combo()->currentIndex());
    QCOMPARE(m_selector->selectedExecutors(), QList<int> { 21 });
    QVERIFY(m_selector->isNodesValid());

    // Two laser nodes, one of them pneumatic: both rows shown.
    combo()->setCurrentIndex(combo()->findData(int(Tool::Laser)));
    for (const ToolBar *row : rows(*m_selector))
        QVERIFY(row->isVisible());
}

void TestTaskToolSelector::refillKeepsTypeAndSelection()
{
    combo()->setCurrentIndex(combo()->findData(int(Tool::Laser)));
    clickRow(*m_selector, 1);
    // The change of type selected node 11, and the click on row 1 added node 12.
    QCOMPARE(m_selector->selectedExecutors(), (QList<int> { 11, 12 }));
    // Has to be in place before the change is posted, or the signal could be missed.
    QSignalSpy tools(&m_nodes->descriptor, &machine::MachineDescriptor::availableToolsChanged);
    m_nodes->descriptor.postAvailableToolsChanged();
    QVERIFY(tools.wait());
    QCOMPARE(m_selector->toolType(), std::optional(Tool::Laser));
    QCOMPARE(checkedIds(*m_selector), (QList<int> { 11, 12 }));

    // A reload of the nodes refills on a later turn.
    const QList<ToolBar *> before = rows(*m_selector);
    Q_EMIT m_nodes->manager.nodesLoaded();
    // Nothing has happened yet right after the signal; the new rows come later, hence the polling
    // on the next line.
    QCOMPARE(rows(*m_selector), before);
    QTRY_VERIFY(rows(*m_selector) != before);
    QCOMPARE(checkedIds(*m_selector), (QList<int> { 11, 12 }));
}

QTEST_MAIN(TestTaskToolSelector)
#include "tst_tasktoolselector.moc"
