/*
 * Qt Test cases for the plasma settings page and its cross-check with the feed rate page. Each
 * data row gets a fresh controller board and both pages, linked as peers. A test sets selectors by
 * name, then calls store() on a separate configuration or load() from one, or changes the board's
 * own configuration. Results are read from the widgets, from the configuration's change signal and
 * from the texts of message boxes answered by a scripted Ok.
 */
#include "pageprovider.h"

#include "support/messagelog.h"
#include "support/modalanswers.h"
#include "ui/cncproperties/feedratectrl.h"
#include "ui/cncproperties/plasmasettings.h"

#include <QComboBox>
#include <QSpinBox>
#include <QTest>

#include <memory>

using controller::config::Config;

namespace {

// The keys compared as doubles in the expected writes ("3.000000"); the other page keys appear
// there as plain integers.
const QList<int> doubleKeys { 351, 352, 353, 354, 355, 358, 359 };
const QList<int> pageKeys { 350, 351, 352, 353, 354, 355, 357, 358, 359, 360, 361, 362, 364, 365,
    366, 367, 368, 369 };

// Every key of the page at a value no field holds, in a configuration that
// announces each write.
Config *trackingTarget()
{
    // Ownership passes to the caller; each test wraps the pointer in a unique_ptr at once.
    auto *target = new Config;
    for (int key : pageKeys) {
        if (doubleKeys.contains(key))
            target->set(key, 7.5);
        else
            target->set(key, 77);
    }
    return target;
}

// Announces each write of a store, in order.
struct Announced
{
    // The lambda captures this and the connection has no context object, so it lasts as long as
    // the target. Declare the target first and write nothing to it once this object is gone; a
    // copy would not receive the writes. The call is direct, so keys is complete as soon as
    // store() returns.
    explicit Announced(Config *target)
    {
        QObject::connect(target, &Config::changed,
            [this](const Config::SPtr &difference) { keys << difference->toStringList(); });
    }
    QStringList keys;
};

} // namespace

// Both pages as the dialog pairs them, over a controller whose input 3 is a
// plain input; the plasma page's own values stay at their form defaults.
class TestPlasmaSettings : public QObject
{
    Q_OBJECT

    std::unique_ptr<PageProvider> m_board;
    std::unique_ptr<PlasmaSettings> m_plasma;
    std::unique_ptr<FeedRateCtrl> m_feedRate;

    // Looked up anew on each call, so usable only between init() and cleanup(), while the pages
    // exist.
    QComboBox *plasmaBox(const char *name) { return child<QComboBox>(m_plasma.get(), name); }
    QComboBox *feedBox(const char *name) { return child<QComboBox>(m_feedRate.get(), name); }

private Q_SLOTS:
    // Qt Test runs this before each data row and not just once per test function, so entries a row
    // adds to a selector or values it sets never reach the next row.
    void init()
    {
        m_board = std::make_unique<PageProvider>();
        controller::CncInfo &info = m_board->info;
        info.setModelId(int(controller::CncInfo::DeviceId::RDX_A1));
        info.setDeviceType(int(controller::CncInfo::DeviceId::RDX_A1));
        info.setAdcChannelsCount(2);
        Config *config = m_board->config.get();
        for (int key : pageKeys) {
            // Removes the page keys except 361, 367, 368 and 369, which keep what the board's
            // configuration already has: 360 and 362 go, 361 stays, 366 goes, 367 stays. The last
            // test relies on 368 being absent only after it removes the key itself.
            if (key < 361 || (key > 361 && key < 367))
                config->remove(key);
        }
        config->remove(132);
        // Bit n - 1 marks input n as plain, so the value 4 offers "I3" alone beside "-". It is set
        // before the pages get the controller, from whose configuration they build their input
        // entries.
        config->set(374, 1 << 2);
        m_plasma = std::make_unique<PlasmaSettings>();
        m_feedRate = std::make_unique<FeedRateCtrl>();
        // Each page needs the other as its peer, because the port check has to work whichever of
        // the two is being stored.
        m_plasma->setPeers({ m_feedRate.get() });
        m_feedRate->setPeers({ m_plasma.get() });
        m_plasma->setController(&m_board->provider);
        m_feedRate->setController(&m_board->provider);
        m_plasma->fillArcVoltagePorts(1);
    }
    void cleanup()
    {
        // The pages were given a pointer to the board's provider, so they are destroyed before the
        // board.
        m_feedRate.reset();
        m_plasma.reset();
        m_board.reset();
    }

    void inputsChecked_data();
    void inputsChecked();
    void arcVoltagePortAgainstTheFeedRatePage_data();
    void arcVoltagePortAgainstTheFeedRatePage();
    void storedByTheModesRows_data();
    void storedByTheModesRows();
    void heightsBoundByTheZTravel_data();
    void heightsBoundByTheZTravel();
    void inputsFollowTheirPlainInputBit();
};

void TestPlasmaSettings::inputsChecked_data()
{
    QTest::addColumn<QString>("mode");
    QTest::addColumn<QStringList>("inputs"); // up, down, arc ok
    QTest::addColumn<QString>("message");
    QTest::newRow("two not assigned") << "THC up-down" << QStringList { "-", "I3", "-" }
                                      << "Cutter up port, Arc ok port not assigned!";
    // The arc ok input differs here, so the message must name just the two cutter ports; the next
    // row shows all three joined.
    QTest::newRow("two the same") << "THC up-down" << QStringList { "I3", "I3", "I1" }
                                  << "Cutter up port and Cutter down port are the same!";
    QTest::newRow("three the same")
        << "THC up-down" << QStringList { "I3", "I3", "I3" }
        << "Cutter up port and Cutter down port and Arc ok port are the same!";
    // Only the arc-ok input counts in the other modes.
    QTest::newRow("voltage mode, cutters ignored")
        << "THC voltage" << QStringList { "-", "-", "I3" } << QString();
    QTest::newRow("voltage mode, arc ok missing")
        << "THC voltage" << QStringList { "I3", "I3", "-" } << "Arc ok port not assigned!";
}

void TestPlasmaSettings::inputsChecked()
{
    QFETCH(QString, mode);
    QFETCH(QStringList, inputs);
    QFETCH(QString, message);
    plasmaBox("cb_plasmaMode")->setCurrentText(mode);
    const char *const selectors[] = { "cb_portCutterUp", "cb_portCutterDown", "cb_portArcOk" };
    for (int i = 0; i < 3; ++i) {
        QComboBox *selector = plasmaBox(selectors[i]);
        // "I1" is no plain input here: an entry of its own for the case.
        if (selector->findText(inputs.at(i)) < 0)
            selector->addItem(inputs.at(i), inputs.at(i).mid(1));
        selector->setCurrentText(inputs.at(i));
    }
    // Made after the selectors are set, so the record holds only what store() itself writes.
    std::unique_ptr<Config> target(trackingTarget());
    Announced announced(target.get());
    // Must exist before store(), since a message box would otherwise wait for a click. Rows
    // without a message leave the scripted answer unused.
    support::ModalAnswers answers({ support::press(QMessageBox::Ok) });
    QCOMPARE(m_plasma->store(target.get()), message.isEmpty());
    // Lets pending events run before the texts are compared, so a box that opens late is counted
    // too.
    QApplication::processEvents();
    QCOMPARE(answers.texts, message.isEmpty() ? QStringList() : QStringList { message });
    // A refused store must leave the target untouched: the check has to come before the first
    // write, not between writes.
    if (!message.isEmpty())
        QVERIFY(announced.keys.isEmpty());
}

void TestPlasmaSettings::arcVoltagePortAgainstTheFeedRatePage_data()
{
    QTest::addColumn<QString>("plasmaPort");
    QTest::addColumn<QString>("feedPort");
    QTest::addColumn<QString>("plasmaMessage");
    QTest::addColumn<QString>("feedMessage");
    // The messages mirror each other: the page being stored names its own port first and puts the
    // other page's title in brackets after the other port.
    QTest::newRow("both on AIN1")
        << "AIN1"
        << "AIN1"
        << "Arc voltage port and Feedback voltage port (Feed rate) the same!"
        << "Feedback voltage port and Arc voltage port (Plasma) the same!";
    QTest::newRow("AIN2 and AIN1") << "AIN2"
                                   << "AIN1" << QString() << QString();
}

void TestPlasmaSettings::arcVoltagePortAgainstTheFeedRatePage()
{
    QFETCH(QString, plasmaPort);
    QFETCH(QString, feedPort);
    QFETCH(QString, plasmaMessage);
    QFETCH(QString, feedMessage);
    plasmaBox("cb_plasmaMode")->setCurrentText(QStringLiteral("THC voltage"));
    // Without an arc ok input, voltage mode would refuse the store with "Arc ok port not
    // assigned!" before the port comparison could be judged.
    plasmaBox("cb_portArcOk")->setCurrentText(QStringLiteral("I3"));
    plasmaBox("cb_arcVoltagePort")->setCurrentText(plasmaPort);
    feedBox("cb_controlMode")->setCurrentIndex(1);
    feedBox("cb_feedbackVoltagePort")->setCurrentText(feedPort);
    // The same pair of selections is stored from both sides, with a new target and new answers
    // each time so that the first pass cannot affect the second.
    for (bool plasma : { true, false }) {
        std::unique_ptr<Config> target(trackingTarget());
        support::ModalAnswers answers({ support::press(QMessageBox::Ok) });
        const QString message = plasma ? plasmaMessage : feedMessage;
        const bool stored
            = plasma ? m_plasma->store(target.get()) : m_feedRate->store(target.get());
        QCOMPARE(stored, message.isEmpty());
        QApplication::processEvents();
        QCOMPARE(answers.texts, message.isEmpty() ? QStringList() : QStringList { message });
    }
}

void TestPlasmaSettings::storedByTheModesRows_data()
{
    QTest::addColumn<QString>("mode");
    QTest::addColumn<QStringList>("announced");
    // The lists are compared in order, so rearranging the writes in store() fails these rows even
    // when the values stay the same. Voltage mode writes neither $368 nor $369, the two cutter
    // inputs.
    QTest::newRow("THC voltage") << "THC voltage"
                                 << QStringList { "$350=1", "$351=3.000000", "$353=1.000000",
                                        "$354=0.000000", "$355=0.000000", "$358=3.000000",
                                        "$359=3.000000", "$366=1", "$360=3", "$352=1.000000",
                                        "$367=3", "$357=50", "$362=0", "$364=0", "$365=0",
                                        "$361=0" };
    // $369 takes the cutter up input (20) and $368 the cutter down input (21), so swapped keys
    // would show.
    QTest::newRow("THC up-down") << "THC up-down"
                                 << QStringList { "$350=2", "$351=3.000000", "$358=3.000000",
                                        "$359=3.000000", "$360=3", "$367=3", "$369=20", "$368=21",
                                        "$357=50", "$362=0", "$364=0", "$365=0", "$361=0" };
    QTest::newRow("No THC") << "No THC"
                            << QStringList { "$350=3", "$358=3.000000", "$359=3.000000", "$360=3",
                                   "$367=3", "$361=0" };
    // Only the mode itself is written; the arc ok input the test selects is left out.
    QTest::newRow("Off") << "Off" << QStringList { "$350=0" };
}

// The page is never shown: what a store writes goes by the mode, whichever
// page the dialog shows.
void TestPlasmaSettings::storedByTheModesRows()
{
    QFETCH(QString, mode);
    QFETCH(QStringList, announced);
    plasmaBox("cb_plasmaMode")->setCurrentText(mode);
    plasmaBox("cb_portArcOk")->setCurrentText(QStringLiteral("I3"));
    if (mode == QLatin1String("THC up-down")) {
        // Distinct inputs for the check; entries of their own for the case.
        plasmaBox("cb_portCutterUp")->addItem(QStringLiteral("I20"), 20);
        // The entry has to be added first: on a box that is not editable, setCurrentText() ignores
        // a text it cannot find, and the selector would stay as it was.
        plasmaBox("cb_portCutterUp")->setCurrentText(QStringLiteral("I20"));
        plasmaBox("cb_portCutterDown")->addItem(QStringLiteral("I21"), 21);
        plasmaBox("cb_portCutterDown")->setCurrentText(QStringLiteral("I21"));
    }
    QVERIFY(!m_plasma->isVisible());
    std::unique_ptr<Config> target(trackingTarget());
    Announced written(target.get());
    support::ModalAnswers answers({ support::press(QMessageBox::Ok) });
    QVERIFY(m_plasma->store(target.get()));
    QApplication::processEvents();
    QCOMPARE(answers.texts, QStringList());
    QCOMPARE(written.keys, announced);
}

void TestPlasmaSettings::heightsBoundByTheZTravel_data()
{
    QTest::addColumn<QString>("travel");
    QTest::addColumn<int>("limit");
    // The fraction is dropped, so 150.7 gives a range of -150 to 150.
    QTest::newRow("positive") << "150.7" << 150;
    // A negative travel bounds alike rather than leaving minimum above
    // maximum.
    QTest::newRow("negative") << "-150.7" << 150;
    // Too large for an int, so the limit is capped at the largest one; its negation still fits.
    QTest::newRow("past any int") << "1e20" << std::numeric_limits<int>::max();
    QTest::newRow("no number") << "nan" << 0;
}

void TestPlasmaSettings::heightsBoundByTheZTravel()
{
    QFETCH(QString, travel);
    QFETCH(int, limit);
    // Stored heights of -200 and 200 lie outside a limit of 150 and are pulled in to -150 and 150.
    // With the int maximum as limit they stay as stored, and with "nan" both become 0.
    const Config loaded(false, nullptr, { { 132, travel }, { 364, "-200" }, { 365, "200" } });
    m_plasma->load(&loaded);
    auto *low = child<QSpinBox>(m_plasma.get(), "sb_htcMinHeight");
    auto *high = child<QSpinBox>(m_plasma.get(), "sb_htcMaxHeight");
    QCOMPARE(low->minimum(), -limit);
    QCOMPARE(high->maximum(), limit);
    QCOMPARE(low->value(), qMax(-200, -limit));
    QCOMPARE(high->value(), qMin(200, limit));
}

// A difference holding $374 rebuilds the input entries from the controller's
// configuration and selects the stored inputs again.
void TestPlasmaSettings::inputsFollowTheirPlainInputBit()
{
    QComboBox *arcOk = plasmaBox("cb_portArcOk");
    QCOMPARE(itemTexts(arcOk), (QStringList { "-", "I3" }));
    // Input 2 is not marked plain yet, so no entry matches and the selector shows nothing, which
    // differs from showing "-".
    m_board->config->set(367, 2);
    QCOMPARE(arcOk->currentIndex(), -1);
    // The value 6 marks inputs 2 and 3. The rebuild must also select the stored 2 again, turning
    // the empty selection into "I2".
    m_board->config->set(374, (1 << 2) | (1 << 1));
    QCOMPARE(itemTexts(arcOk), (QStringList { "-", "I2", "I3" }));
    QCOMPARE(itemTexts(plasmaBox("cb_portCutterUp")), (QStringList { "-", "I2", "I3" }));
    QCOMPARE(arcOk->currentText(), QStringLiteral("I2"));

    // A stored port the controller's settings lack: "-", said once, and
    // nothing leaves the configuration's signal.
    m_board->config->remove(368);
    // Logging starts after the key is removed, so only the two rebuilds below are counted.
    support::MessageLog log;
    // Going from 6 to 4 and back to 6 makes both writes real changes. Each one rebuilds the
    // entries and meets the absent $368, yet a single warning is expected.
    m_board->config->set(374, 1 << 2);
    m_board->config->set(374, (1 << 2) | (1 << 1));
    QCOMPARE(plasmaBox("cb_portCutterDown")->currentText(), QStringLiteral("-"));
    QCOMPARE(log.warnings().filter(QStringLiteral("No $368")).size(), 1);
}

// Supplies main() with an application object, which the widgets need before they can be created.
QTEST_MAIN(TestPlasmaSettings)
#include "tst_plasmasettings.moc"
