/*
 * Checks the spindle page against a simulated controller: what it offers for the board, how it
 * follows later changes, and which settings it writes back. The tests share no state; each builds
 * its own PageProvider, describes the board and only then hands the provider to a new
 * CncPwmProperties. Starting settings go in before setController, so the page is filled from them.
 * Results are read from the page's child widgets, found by object name, and from the settings that
 * storing changed.
 */
#include "pageprovider.h"

#include "ui/cncproperties/cncpwmproperties.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

#include <stdexcept>

using controller::config::Config;

namespace {

// A controller of five axes with the given encoders; every input of it
// can be a plain input.
void describeBoard(controller::CncInfo &info, int encoders)
{
    info.setModelId(int(controller::CncInfo::DeviceId::RDX_A1));
    info.setDeviceType(int(controller::CncInfo::DeviceId::RDX_A1));
    info.setAxesCount(5);
    info.setEncodersCount(encoders);
}

} // namespace

class TestSpindlePage : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Qt Test pairs this with the slot of the same name without "_data" and runs that slot once
    // per row.
    void sensorsFollowTheBoard_data();
    void sensorsFollowTheBoard();
    void choiceKeptAcrossABoardChange();
    void inputsFollowTheirPlainInputBit();
    void valuesStoredAsRead();
    void storeWithoutHoldActionsThrows();
};

void TestSpindlePage::sensorsFollowTheBoard_data()
{
    QTest::addColumn<int>("encoders");
    QTest::addColumn<int>("sensorType");
    QTest::addColumn<QStringList>("types");
    QTest::addColumn<int>("typeShown");
    QTest::addColumn<QStringList>("difference");
    QTest::newRow("no encoders, Hall sensor")
        << 0 << 0 << QStringList { "Hall sensor" } << 0 << QStringList();
    // The stored encoder type is not offered: nothing selected, no row
    // shown, and it stays as stored. No encoder is ever written there.
    QTest::newRow("no encoders, encoder stored")
        << 0 << 1 << QStringList { "Hall sensor" } << -1 << QStringList();
    // Picking the last entry, index 2, must announce encoder 3 and store 3 over the 9 set
    // beforehand.
    QTest::newRow("three encoders")
        << 3 << 1 << QStringList { "Hall sensor", "AB Encoder" } << 1 << QStringList { "$348=3" };
}

void TestSpindlePage::sensorsFollowTheBoard()
{
    QFETCH(int, encoders);
    QFETCH(int, sensorType);
    QFETCH(QStringList, types);
    QFETCH(int, typeShown);
    QFETCH(QStringList, difference);
    PageProvider board;
    describeBoard(board.info, encoders);
    // Values the page does not offer, to see which it writes.
    board.config->set(346, sensorType);
    // Beyond the encoder counts used here, 0 and 3, so the encoder box has to start with nothing
    // selected.
    board.config->set(348, 9);
    // Already what the page writes back, so it stays out of the expected difference; in
    // valuesStoredAsRead a 5 comes back as 1.
    board.config->set(345, 1);
    CncPwmProperties page;
    page.setController(&board.provider);
    auto *type = child<QComboBox>(&page, "cb_sensorType");
    auto *encoder = child<QComboBox>(&page, "cb_encoder");
    auto *configure = child<QPushButton>(&page, "btn_configureEncoder");
    QCOMPARE(itemTexts(type), types);
    QCOMPARE(type->currentIndex(), typeShown);
    // The page is never shown, so isVisible() would be false throughout; isVisibleTo() tells
    // whether the widget would appear along with the page.
    QCOMPARE(child<QWidget>(&page, "w_hallSensor")->isVisibleTo(&page), typeShown == 0);
    QCOMPARE(child<QWidget>(&page, "w_abEncoder")->isVisibleTo(&page), typeShown == 1);
    QCOMPARE(encoder->count(), encoders);
    QCOMPARE(encoder->currentIndex(), -1);
    QVERIFY(!configure->isEnabled());

    QSignalSpy goTo(&page, &CncPwmProperties::gotoEncoder);
    if (encoders > 0) {
        encoder->setCurrentIndex(encoders - 1);
        QVERIFY(configure->isEnabled());
        QTest::mouseClick(configure, Qt::LeftButton);
        QCOMPARE(goTo.size(), 1);
        // The signal carries the encoder's number, counted from 1, not the index in the box.
        QCOMPARE(goTo.first().first().toInt(), encoders);
    }
    QCOMPARE(board.storedDifference(page), difference);
}

// A refill after the board information changed keeps what the operator
// chose and has not stored yet.
void TestSpindlePage::choiceKeptAcrossABoardChange()
{
    PageProvider board;
    describeBoard(board.info, 3);
    CncPwmProperties page;
    page.setController(&board.provider);
    auto *encoder = child<QComboBox>(&page, "cb_encoder");
    // Index 1 is encoder 2, which is the item data checked after the refill.
    encoder->setCurrentIndex(1);
    Q_EMIT board.info.stateChanged(true);
    // Still three entries: the refill replaces the old items instead of adding to them.
    QCOMPARE(encoder->count(), 3);
    QCOMPARE(encoder->currentData().toInt(), 2);
    // Gone from the board: the controller's stored encoder, here none.
    board.info.setEncodersCount(1);
    Q_EMIT board.info.stateChanged(true);
    QCOMPARE(encoder->currentIndex(), -1);
}

void TestSpindlePage::inputsFollowTheirPlainInputBit()
{
    PageProvider board;
    describeBoard(board.info, 0);
    // Input n has bit n - 1, so 1 << 4 (16) marks input 5 as a plain input, and setting 347 then
    // selects it.
    board.config->set(374, 1 << 4);
    board.config->set(347, 5);
    CncPwmProperties page;
    page.setController(&board.provider);
    auto *inputs = child<QComboBox>(&page, "cb_sensorInput");
    QVERIFY2(
        itemTexts(inputs).contains(QStringLiteral("I5")), qPrintable(itemTexts(inputs).join(' ')));
    QCOMPARE(inputs->currentText(), QStringLiteral("I5"));
    QCOMPARE(inputs->currentData().toString(), QStringLiteral("5"));
    // The page is not given the controller again: it has to drop I5 on the change of the setting
    // alone, and must not select another input in its place.
    board.config->set(374, 0);
    QVERIFY(!itemTexts(inputs).contains(QStringLiteral("I5")));
    QCOMPARE(inputs->currentIndex(), -1);
}

void TestSpindlePage::valuesStoredAsRead()
{
    PageProvider board;
    describeBoard(board.info, 0);
    board.config->set(63, 3);
    board.config->set(345, 5);
    board.config->set(450, 25.0);
    CncPwmProperties page;
    page.setController(&board.provider);
    QVERIFY(child<QCheckBox>(&page, "chb_spindleSync")->isChecked());
    QVERIFY(child<QWidget>(&page, "w_spindleSync")->isVisibleTo(&page));
    // The stored 25 is cut to 20 in the box, and it is the 20 that storing writes.
    QCOMPARE(child<QDoubleSpinBox>(&page, "spinBoxDoubleSpinupDelay")->value(), 20.0);
    QVERIFY(!child<QCheckBox>(&page, "chb_spindleOff")->isChecked());
    QTest::keyClick(child<QCheckBox>(&page, "chb_spindleOff"), Qt::Key_Space);
    // Ticking the box adds 8 to the stored 3, giving 11, so the two lower bits survive. The
    // parentheses keep the macro from splitting the list at its commas.
    QCOMPARE(board.storedDifference(page), (QStringList { "$63=11", "$345=1", "$450=20.000000" }));
}

// The page keeps the bits of $63 it does not own, so it cannot store
// without the key; what it wrote before stays written.
void TestSpindlePage::storeWithoutHoldActionsThrows()
{
    PageProvider board;
    describeBoard(board.info, 2);
    CncPwmProperties page;
    page.setController(&board.provider);
    child<QDoubleSpinBox>(&page, "spinBoxDoubleSpinupDelay")->setValue(1.5);
    child<QComboBox>(&page, "cb_encoder")->setCurrentIndex(1);
    // Removed only after the page was filled, and before the connection below, so that the
    // recorded changes come from store() alone.
    board.config->remove(63);
    QStringList changes;
    QObject::connect(board.config.get(), &Config::changed,
        [&changes](const Config::SPtr &difference) { changes << difference->toStringList(); });
    QVERIFY_EXCEPTION_THROWN(page.store(board.config.get()), std::runtime_error);
    // The order matters: both values go out before the step that needs the missing key throws.
    QCOMPARE(changes, (QStringList { "$450=1.500000", "$348=2" }));
    // The failed store must not create the key with made-up bits.
    QVERIFY(!board.config->contains(63));
}

// Supplies main() with a QApplication, which the widgets need. The moc file is included below
// because the Q_OBJECT class is defined in this source file.
QTEST_MAIN(TestSpindlePage)
#include "tst_spindlepage.moc"
