/*
 * Checks a tool row widget built over an ExecutiveNode, looking up its child widgets by object
 * name. One data-driven test feeds driver kind and selection mode into a fresh row, then compares
 * which of the check box and the spacer show. The other switches a row from code and counts the
 * signals that come back.
 */
#include "services/executivenode/executivenode.h"
#include "services/executivenode/tooldriver.h"
#include "tools/toolbar.h"

#include <QCheckBox>
#include <QLabel>
#include <QRadioButton>
#include <QSignalSpy>
#include <QTest>

using executivenode::ExecutiveNode;
using executivenode::ToolDriver;

class TestToolBar : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void checkBoxOrGapByDriver_data();
    void checkBoxOrGapByDriver();
    void rowReportsItsControls();
};

void TestToolBar::checkBoxOrGapByDriver_data()
{
    QTest::addColumn<int>("driver");
    QTest::addColumn<bool>("selectionMode");
    QTest::addColumn<bool>("checkBox");
    QTest::addColumn<bool>("gap");
    // The last two columns are expected visibility: outside selection mode a stepper row gives
    // false, true, so the spacer shows and the check box does not.
    QTest::newRow("stepper: a gap") << int(ToolDriver::Stepper) << false << false << true;
    QTest::newRow("pneumatic: a check box") << int(ToolDriver::Pneumatic) << false << true << false;
    QTest::newRow("selection, stepper: both") << int(ToolDriver::Stepper) << true << true << true;
    QTest::newRow("selection, pneumatic: both")
        << int(ToolDriver::Pneumatic) << true << true << true;
}

void TestToolBar::checkBoxOrGapByDriver()
{
    QFETCH(int, driver);
    QFETCH(bool, selectionMode);
    QFETCH(bool, checkBox);
    QFETCH(bool, gap);
    ExecutiveNode node(QStringLiteral("Spindle 2"), controller::Tool::Milling);
    // Only pneumatic cases install a driver; stepper cases run on the one the node is constructed
    // with.
    if (driver == ToolDriver::Pneumatic)
        node.setDriver(new executivenode::ToolDriverPneumatic);
    ToolBar row(&node, selectionMode);
    // isVisible() stays false for children of an unshown window, so the row must be shown before
    // the checks below.
    row.show();
    QCOMPARE(row.node(), &node);
    QCOMPARE(
        row.findChild<QLabel *>(QStringLiteral("lbl_name"))->text(), QStringLiteral("Spindle 2"));
    QCOMPARE(row.findChild<QCheckBox *>(QStringLiteral("chb_activate"))->isVisible(), checkBox);
    auto *spacer = row.findChild<QWidget *>(QStringLiteral("w_spacer"));
    QCOMPARE(spacer->isVisible(), gap);
    // The gap keeps the names aligned whatever the row shows.
    QCOMPARE(spacer->size(), QSize(28, 15));
}

void TestToolBar::rowReportsItsControls()
{
    ExecutiveNode node(QStringLiteral("Torch"), controller::Tool::Plasma);
    ToolBar row(&node, true);
    // Spies record only what is emitted after they are attached, so both precede the setters.
    QSignalSpy activated(&row, &ToolBar::activate);
    QSignalSpy picked(&row, &ToolBar::picked);

    row.setActivated(true);
    QVERIFY(row.isActivated());
    row.setActivated(false);
    QCOMPARE(activated.count(), 2);
    QCOMPARE(activated.at(0).at(0).toBool(), true);
    QCOMPARE(activated.at(1).at(0).toBool(), false);

    row.setChecked(true);
    QCOMPARE(picked.count(), 1);
    QCOMPARE(picked.at(0).at(0).toBool(), true);
    auto *offset = row.findChild<QRadioButton *>(QStringLiteral("rb_offset"));
    row.setOffsetVisible(false);
    // This row is never shown, so isVisible() would be false either way; isHidden() reads the
    // widget's own explicit state.
    QVERIFY(offset->isHidden());
    row.setOffsetVisible(true);
    QVERIFY(!offset->isHidden());
}

QTEST_MAIN(TestToolBar)
#include "tst_toolbar.moc"
