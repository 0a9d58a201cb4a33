/*
 * Checks the page for feed-rate control: which settings it writes and in what order, which ports
 * it offers, and how it deals with a port that a peer page already uses. Most tests bind the page
 * to a PageProvider's board and then store into a separate target from trackingTarget(), whose
 * values differ from those of the fields, so each write shows up as a change. The peer is a
 * stand-alone page that only answers portUser().
 */
#include "pageprovider.h"

#include "support/modalanswers.h"
#include "ui/cncproperties/feedratectrl.h"

#include <QComboBox>
#include <QDoubleSpinBox>
#include <QTest>

using controller::config::Config;

namespace {

// The plasma page as the feed-rate page sees it: a name and an answer per
// port.
class PeerPage : public PropertyBasePage
{
public:
    explicit PeerPage(QMap<QString, QString> users)
        : PropertyBasePage(QStringLiteral("Plasma"))
        , m_users(std::move(users))
    { }
    // An unlisted port gives a null string, meaning the peer does not use it.
    QString portUser(const QString &port) const override { return m_users.value(port); }

private:
    QMap<QString, QString> m_users;
};

// Every key of the page at a value no field holds, in a configuration that
// announces each write.
Config *trackingTarget()
{
    // The caller takes ownership; the tests put the pointer into a unique_ptr.
    auto *target = new Config;
    for (int key = 470; key <= 480; ++key) {
        // These three hold whole numbers and are stored without decimals, such as "$477=10"; the
        // other eight are stored as "1.000000".
        if (key == 470 || key == 477 || key == 480)
            target->set(key, 77);
        else
            target->set(key, 7.5);
    }
    return target;
}

} // namespace

class TestFeedRateCtrl : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void storedInItsOrder_data();
    void storedInItsOrder();
    void portsFollowTheChannels_data();
    void portsFollowTheChannels();
    void portTakenByThePeerRefuses();
    void answersAboutItsPort();
    void differenceChangesOnlyItsField();
    void modeNotOfferedWritesNothing();
};

void TestFeedRateCtrl::storedInItsOrder_data()
{
    QTest::addColumn<int>("mode");
    QTest::addColumn<QStringList>("announced");
    // All eleven keys, but not in numeric order: the port in 480 follows the mode directly, and
    // 476 comes last.
    QTest::newRow("on") << 1
                        << QStringList { "$470=1", "$480=1", "$471=1.000000", "$472=0.200000",
                               "$473=1.000000", "$474=0.000000", "$475=0.000000", "$477=10",
                               "$478=1.000000", "$479=5.000000", "$476=1.000000" };
    // With the control off only the mode is written, so the other ten keys keep what the target
    // had.
    QTest::newRow("off") << 0 << QStringList { "$470=0" };
}

void TestFeedRateCtrl::storedInItsOrder()
{
    QFETCH(int, mode);
    QFETCH(QStringList, announced);
    // Unbound, so every field keeps its form default.
    PageProvider board;
    FeedRateCtrl page;
    // The page is not bound, so the port list has to be filled by hand before an item can be
    // selected.
    page.fillPorts(&board.info);
    child<QComboBox>(&page, "cb_controlMode")->setCurrentIndex(mode);
    child<QComboBox>(&page, "cb_feedbackVoltagePort")->setCurrentIndex(0);
    QCOMPARE(child<QWidget>(&page, "w_settings")->isVisibleTo(&page), mode == 1);
    // Filled before the connection below, so its own set() calls are not recorded.
    std::unique_ptr<Config> target(trackingTarget());
    QStringList changes;
    connect(target.get(), &Config::changed,
        [&changes](const Config::SPtr &difference) { changes << difference->toStringList(); });
    QVERIFY(page.store(target.get()));
    QCOMPARE(changes, announced);
}

void TestFeedRateCtrl::portsFollowTheChannels_data()
{
    QTest::addColumn<int>("channels");
    QTest::addColumn<QStringList>("ports");
    QTest::addColumn<QString>("shown");
    // Key 480 holds 2, which stands for AIN2; with one channel only AIN1 is offered, so nothing is
    // selected.
    QTest::newRow("one") << 1 << QStringList { "AIN1" } << QString();
    QTest::newRow("two") << 2 << QStringList { "AIN1", "AIN2" } << "AIN2";
    // Three channels are treated like one, not like two.
    QTest::newRow("three") << 3 << QStringList { "AIN1" } << QString();
}

// A stored port the list does not offer leaves none selected; a refill
// keeps the one shown.
void TestFeedRateCtrl::portsFollowTheChannels()
{
    QFETCH(int, channels);
    QFETCH(QStringList, ports);
    QFETCH(QString, shown);
    PageProvider board;
    board.info.setAdcChannelsCount(channels);
    // Set before binding, so the port is part of the page's first load.
    board.config->set(480, 2);
    FeedRateCtrl page;
    page.setController(&board.provider);
    auto *port = child<QComboBox>(&page, "cb_feedbackVoltagePort");
    QCOMPARE(itemTexts(port), ports);
    QCOMPARE(port->currentText(), shown);
    // Makes the page fill the list again, which must neither double the items nor lose the
    // selection.
    Q_EMIT board.info.stateChanged(true);
    QCOMPARE(itemTexts(port), ports);
    QCOMPARE(port->currentText(), shown);
    // The name by which the page speaks of this field in the message and in portUser().
    QCOMPARE(port->property("humanName").toString(), QStringLiteral("Feedback voltage port"));
}

void TestFeedRateCtrl::portTakenByThePeerRefuses()
{
    PageProvider board;
    // Two channels, so that there is a free port, AIN2, to change to later.
    board.info.setAdcChannelsCount(2);
    PeerPage plasma({ { QStringLiteral("AIN1"), QStringLiteral("Arc voltage port") } });
    FeedRateCtrl page;
    page.setPeers({ nullptr, &plasma });
    page.setController(&board.provider);
    child<QComboBox>(&page, "cb_controlMode")->setCurrentIndex(1);
    auto *port = child<QComboBox>(&page, "cb_feedbackVoltagePort");
    port->setCurrentIndex(0);
    std::unique_ptr<Config> target(trackingTarget());
    int changes = 0;
    connect(target.get(), &Config::changed, [&changes] { ++changes; });
    {
        support::ModalAnswers answers({ support::press(QMessageBox::Ok) });
        // The peer claims AIN1, so the store refuses after the box is closed.
        QVERIFY(!page.store(target.get()));
        QCOMPARE(answers.texts,
            QStringList { "Feedback voltage port and Arc voltage port (Plasma) the same!" });
    }
    // The target is untouched even though the mode comes first in the order, so the port check
    // must run before any write.
    QCOMPARE(changes, 0);

    // The dialog's own baseline store refuses alike, without a box.
    page.setMessagesShown(false);
    {
        support::ModalAnswers answers({ support::press(QMessageBox::Ok) });
        QVERIFY(!page.store(target.get()));
        // Lets queued events run, so that a box opened late would still be noticed.
        QApplication::processEvents();
        QVERIFY(answers.met.isEmpty());
    }
    page.setMessagesShown(true);

    // Another port, or the control off: no question.
    port->setCurrentIndex(1);
    // AIN2 is not in the peer's map, so the store goes through.
    QVERIFY(page.store(target.get()));
    port->setCurrentIndex(0);
    // AIN1 is selected again, but with the control off the page does not use it and the clash does
    // not count.
    child<QComboBox>(&page, "cb_controlMode")->setCurrentIndex(0);
    QVERIFY(page.store(target.get()));
}

void TestFeedRateCtrl::answersAboutItsPort()
{
    PageProvider board;
    board.info.setAdcChannelsCount(2);
    FeedRateCtrl page;
    page.setController(&board.provider);
    auto *port = child<QComboBox>(&page, "cb_feedbackVoltagePort");
    port->setCurrentIndex(0);
    // The control has not been switched on yet, so the page claims no port although AIN1 is
    // selected.
    QCOMPARE(page.portUser(QStringLiteral("AIN1")), QString());
    child<QComboBox>(&page, "cb_controlMode")->setCurrentIndex(1);
    QCOMPARE(page.portUser(QStringLiteral("AIN1")), QStringLiteral("Feedback voltage port"));
    QCOMPARE(page.portUser(QStringLiteral("AIN2")), QString());
    // No port selected claims every port.
    port->setCurrentIndex(-1);
    QCOMPARE(page.portUser(QStringLiteral("AIN2")), QStringLiteral("Feedback voltage port"));
}

void TestFeedRateCtrl::differenceChangesOnlyItsField()
{
    PageProvider board;
    FeedRateCtrl page;
    page.setController(&board.provider);
    // An edit not stored yet; the change of key 473 below concerns the neighbouring gain only.
    child<QDoubleSpinBox>(&page, "dsb_gainI")->setValue(2.5);
    child<QComboBox>(&page, "cb_controlMode")->setCurrentIndex(1);
    board.config->set(473, 3.25);
    QCOMPARE(child<QDoubleSpinBox>(&page, "dsb_gainP")->value(), 3.25);
    QCOMPARE(child<QDoubleSpinBox>(&page, "dsb_gainI")->value(), 2.5);
    QCOMPARE(child<QComboBox>(&page, "cb_controlMode")->currentIndex(), 1);
}

// A mode the page does not offer: no item, no settings shown, nothing
// written over it.
void TestFeedRateCtrl::modeNotOfferedWritesNothing()
{
    PageProvider board;
    // The page has items for modes 0 and 1, so 2 matches none of them and the index becomes -1.
    board.config->set(470, 2);
    FeedRateCtrl page;
    page.setController(&board.provider);
    QCOMPARE(child<QComboBox>(&page, "cb_controlMode")->currentIndex(), -1);
    QVERIFY(!child<QWidget>(&page, "w_settings")->isVisibleTo(&page));
    std::unique_ptr<Config> target(trackingTarget());
    int changes = 0;
    connect(target.get(), &Config::changed, [&changes] { ++changes; });
    // The store succeeds without writing. The target's mode is 77, so even writing -1 would count
    // as a change.
    QVERIFY(page.store(target.get()));
    QCOMPARE(changes, 0);
}

QTEST_MAIN(TestFeedRateCtrl)
#include "tst_feedratectrl.moc"
