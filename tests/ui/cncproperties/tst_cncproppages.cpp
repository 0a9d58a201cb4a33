/*
 * Checks how property pages bind to a controller's configuration, follow its changes and write
 * back. A test binds a page with setController(), which loads the whole configuration once; a
 * later set() on the board's configuration then reaches the page's load() as a difference holding
 * just the changed key. storedDifference() tells which settings a store would change, as lines
 * such as "$461=7", so an empty list means the page would change nothing. The small pages at the
 * top exercise the base classes alone, and the later tests drive the network and miscellaneous
 * pages through their widgets, found by object name.
 */
#include "pageprovider.h"

#include "controller/config/config.h"
#include "gui/guihelpers.h"
#include "support/messagelog.h"
#include "support/modalanswers.h"
#include "ui/cncproperties/cncipproperties.h"
#include "ui/cncproperties/cncmiscproperties.h"
#include "ui/cncproperties/cncproppage.h"
#include "ui/cncproperties/propertybasepage.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QMap>
#include <QSpinBox>
#include <QTest>

#include <memory>
#include <stdexcept>

using controller::config::Config;
using Settings = QMap<int, int>;
using SettingTexts = QMap<int, QString>;

namespace {

// A page with one spin box and no load of its own.
class BarePage : public CncPropPage
{
public:
    BarePage()
    {
        // The initializer of box has run by now, so the pointer is valid here. The 7 differs from
        // the 2 the test puts under key 461, so a load that touched the box would show.
        box->setValue(7);
        box->setObjectName(QStringLiteral("box"));
    }
    void store(Config *config) override { config->set(461, box->value()); }
    // The page is the Qt parent and deletes the box.
    QSpinBox *box = new QSpinBox(this);
};

// Counts the keys of each load.
class CountingPage : public CncPropPage
{
public:
    void store(Config *) override { }
    // Binding adds the size of the whole configuration and a single changed key adds 1, so the
    // list tells both how often the page was loaded and with how much.
    void load(const Config *config) override { loaded << config->keys().size(); }
    QList<int> loaded;
};

// A port page with fixed selectors and fixed answers.
class PortPage : public QWidget, public PropertyBasePage
{
public:
    // The map goes from a port to the name of the control that uses it; a port left out counts as
    // unused.
    PortPage(const QString &name, QMap<QString, QString> users)
        : PropertyBasePage(name)
        , m_users(std::move(users))
    { }
    void addSelector(const QString &humanName, const QString &port)
    {
        // The page owns the selector as its Qt parent, so m_selectors only borrows the pointer.
        auto *selector = new QComboBox(this);
        selector->addItem(port);
        // checkPorts() takes the first name in its message from this property, not from the object
        // name.
        selector->setProperty("humanName", humanName);
        m_selectors << selector;
    }
    // A port missing from the map yields a null string, which the check reads as "not used here".
    QString portUser(const QString &port) const override { return m_users.value(port); }
    // True when no peer claims a selected port; false after the message box has named the clash.
    bool check() { return checkPorts(this, m_selectors); }

private:
    QMap<QString, QString> m_users;
    QList<const QComboBox *> m_selectors;
};

} // namespace

// The class has no fields, so no test depends on what another left behind or on the order they run
// in. A slot ending in _data supplies the rows for the slot of the same name without that ending.
class TestCncPropPages : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void pageWithoutLoadStaysAtItsDefaults();
    void bindingLoadsOnceThenEachDifference();
    void portsTakenByAPeerRefuseTheStore();

    void addressesMergeWhatTheConfigurationHolds();
    void storesOnlyWhatChanged_data();
    void storesOnlyWhatChanged();
    void noEthernetNoWrite();
    void incompleteAddressIsNotWritten();
    void unboundNetworkPageWritesNothing();

    void miscBitsAndFrequency_data();
    void miscBitsAndFrequency();
    void miscDifferenceChangesOnlyItsWidget();
    void miscStoreWithoutItsBitFieldThrows();
};

// Bound, followed and stored without a load of its own: the form's values.
void TestCncPropPages::pageWithoutLoadStaysAtItsDefaults()
{
    PageProvider board;
    BarePage page;
    page.setController(&board.provider);
    QCOMPARE(page.controller(), &board.provider);
    // The change comes after binding, so it is offered to the page as a difference; without a
    // load() of its own the page leaves the box at 7.
    board.config->set(461, 2);
    QCOMPARE(page.box->value(), 7);
    // The board holds 2 and the box 7, so storing would replace the setting with the form's value.
    QCOMPARE(board.storedDifference(page), QStringList { "$461=7" });
}

void TestCncPropPages::bindingLoadsOnceThenEachDifference()
{
    PageProvider board;
    CountingPage page;
    page.setController(&board.provider);
    QCOMPARE(page.loaded, (QList<int> { board.config->keys().size() }));
    // A second binding loads again, but each difference still once.
    page.setController(&board.provider);
    // Had the second binding added a second connection beside the first, this one change would
    // append 1 twice.
    board.config->set(461, 1);
    // The sizes are read after the set(), so the comparison also relies on key 461 having been in
    // the configuration before.
    QCOMPARE(
        page.loaded, (QList<int> { board.config->keys().size(), board.config->keys().size(), 1 }));
    // A provider without a configuration: bound, nothing to load or follow.
    controller::CncDataProxyProvider empty;
    // Binding elsewhere must also end the following of the old board: the set() below would
    // otherwise add a fourth entry.
    page.setController(&empty);
    QCOMPARE(page.controller(), &empty);
    board.config->set(461, 2);
    QCOMPARE(page.loaded.size(), 3);
}

void TestCncPropPages::portsTakenByAPeerRefuseTheStore()
{
    PortPage feed(QStringLiteral("Feed rate"), {});
    feed.addSelector(QStringLiteral("Feedback voltage port"), QStringLiteral("AIN1"));
    // It answers for AIN2 only, so a question about AIN1 has to pass over it and go on to the next
    // peer.
    PortPage unrelated(
        QStringLiteral("Spindle"), { { QStringLiteral("AIN2"), QStringLiteral("x") } });
    PortPage plasma(QStringLiteral("Plasma"),
        { { QStringLiteral("AIN1"), QStringLiteral("Arc voltage port") },
            { QStringLiteral("OUT3"), QStringLiteral("Torch port") } });

    // No peer uses the port: no box.
    feed.setPeers({ nullptr, &unrelated });
    {
        // An answer stands ready although none is expected, so a box opened by mistake is closed
        // and recorded instead of blocking the test.
        support::ModalAnswers answers({ support::press(QMessageBox::Ok) });
        QVERIFY(feed.check());
        // Gives anything still queued the chance to run before the absence of a box is checked.
        QApplication::processEvents();
        QVERIFY(answers.met.isEmpty());
    }

    // A null peer is skipped, the first that answers is named.
    feed.setPeers({ nullptr, &unrelated, &plasma, &plasma });
    QString title;
    QWidget *parent = nullptr;
    // Title and parent are read while the box is open, before the press closes it.
    support::ModalAnswers answers({ [&](QWidget *box) {
        title = box->windowTitle();
        parent = box->parentWidget();
        support::press(QMessageBox::Ok)(box);
    } });
    // For AIN1 the null entry is skipped, the spindle page answers with nothing and the plasma
    // page with "Arc voltage port". That page is listed twice, yet one text is expected, so the
    // search must stop at the first answer.
    QVERIFY(!feed.check());
    QCOMPARE(answers.texts,
        QStringList { "Feedback voltage port and Arc voltage port (Plasma) the same!" });
    QCOMPARE(title, QStringLiteral("Ports are the same"));
    QCOMPARE(parent, &feed);
}

// A difference holding some octets of an address changes only those.
void TestCncPropPages::addressesMergeWhatTheConfigurationHolds()
{
    PageProvider board;
    // Keys 301 to 304 hold one octet each; key - 300 gives 1 to 4 and so the address 1.2.3.4.
    for (int key = 301; key <= 304; ++key)
        board.config->set(key, key - 300);
    CncIpProperties page;
    page.setController(&board.provider);
    auto *ip = child<QLineEdit>(&page, "leIp");
    auto *mask = child<QLineEdit>(&page, "leMask");
    QCOMPARE(ip->text(), QStringLiteral("1.2.3.4"));
    // An edit that is not stored yet; the difference below holds no mask key and must leave it
    // alone.
    retype(mask, QStringLiteral("255.255.0.0"));
    board.config->set(303, 9);
    QCOMPARE(ip->text(), QStringLiteral("1.2.9.4"));
    QCOMPARE(mask->text(), QStringLiteral("255.255.0.0"));

    CncIpProperties unbound;
    // Two of the four address octets and no mask octet at all: the address is completed with
    // zeros, while the mask stays empty rather than becoming 0.0.0.0.
    const Config partial(false, nullptr, { { 301, "1" }, { 302, "2" } });
    unbound.load(&partial);
    QCOMPARE(child<QLineEdit>(&unbound, "leIp")->text(), QStringLiteral("1.2.0.0"));
    QCOMPARE(child<QLineEdit>(&unbound, "leMask")->text(), QString());
    // A missing octet is written as 500, which no real octet can be since they end at 255, so
    // mergeAddress() can tell it from a stored 0.
    QCOMPARE(CncIpProperties::addressFromConfig(&partial, 301), QStringLiteral("1.2.500.500"));
    // The field's own octets where the configuration has none, as typed.
    QCOMPARE(CncIpProperties::mergeAddress(QStringLiteral("10.020.3"), "500.500.7.500"),
        QStringLiteral("10.020.7.0"));
}

void TestCncPropPages::storesOnlyWhatChanged_data()
{
    QTest::addColumn<Settings>("loaded");
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<bool>("rowsShown");
    QTest::addColumn<QStringList>("difference");
    const Settings address { { 301, 10 }, { 302, 0 }, { 303, 0 }, { 304, 5 }, { 305, 255 },
        { 306, 255 }, { 307, 255 }, { 308, 0 }, { 309, 10 }, { 310, 0 }, { 311, 0 }, { 312, 1 },
        { 317, 2000 } };
    // The address rows are hidden, and their keys stay out of the difference.
    QTest::newRow("DHCP chosen") << address << "cboProtocol"
                                 << "DHCP" << false << QStringList { "$300=1" };
    // Octets are compared as numbers: 010 equals the stored 10, so only the last one, 5 against 7,
    // counts as changed.
    QTest::newRow("leading zero") << address << "leIp"
                                  << "010.0.0.7" << true << QStringList { "$304=7" };
    QTest::newRow("unchanged") << address << QString() << QString() << true << QStringList();
    QTest::newRow("port") << address << "spbTCPPort"
                          << "5000" << true << QStringList { "$317=5000" };
    // The box does not go below 1024, so even an untouched page would store the clamped value in
    // place of 80.
    QTest::newRow("port 80 clamps") << Settings { { 317, 80 } } << QString() << QString() << true
                                    << QStringList { "$317=1024" };
    QTest::newRow("port 70000 clamps") << Settings { { 317, 70000 } } << QString() << QString()
                                       << true << QStringList { "$317=65535" };
    Settings protocol2 = address;
    protocol2.insert(300, 2);
    QTest::newRow("protocol 2 has no item")
        << protocol2 << QString() << QString() << false << QStringList { "$300=-1" };
}

void TestCncPropPages::storesOnlyWhatChanged()
{
    QFETCH(Settings, loaded);
    QFETCH(QString, field);
    QFETCH(QString, typed);
    QFETCH(bool, rowsShown);
    QFETCH(QStringList, difference);
    PageProvider board;
    // The settings go in before the page is bound, so it meets them in its first, full load.
    for (auto it = loaded.cbegin(); it != loaded.cend(); ++it)
        board.config->set(it.key(), it.value());
    CncIpProperties page;
    page.setController(&board.provider);
    // The field's name picks the way to edit it; an empty name leaves the page as loaded.
    if (field == QLatin1String("cboProtocol"))
        child<QComboBox>(&page, "cboProtocol")->setCurrentText(typed);
    else if (field == QLatin1String("spbTCPPort"))
        child<QSpinBox>(&page, "spbTCPPort")->setValue(typed.toInt());
    else if (!field.isEmpty())
        retype(child<QLineEdit>(&page, field.toLatin1().constData()), typed);
    // The page is never shown, so isVisible() would be false for every row; isVisibleTo() tells
    // whether the row itself has been hidden.
    QCOMPARE(child<QWidget>(&page, "staticIpWidget")->isVisibleTo(&page), rowsShown);
    QCOMPARE(board.storedDifference(page), difference);
}

void TestCncPropPages::noEthernetNoWrite()
{
    PageProvider board(false);
    CncIpProperties page;
    page.setController(&board.provider);
    // Protocol, port and all three addresses are edited, so an empty difference cannot come from a
    // lack of edits.
    child<QComboBox>(&page, "cboProtocol")->setCurrentIndex(1);
    child<QSpinBox>(&page, "spbTCPPort")->setValue(4000);
    retype(child<QLineEdit>(&page, "leIp"), QStringLiteral("10.1.1.1"));
    retype(child<QLineEdit>(&page, "leMask"), QStringLiteral("255.0.0.0"));
    retype(child<QLineEdit>(&page, "leGateway"), QStringLiteral("10.1.1.254"));
    QCOMPARE(board.storedDifference(page), QStringList());
    // Nor into the configuration itself, which would announce each write.
    int changes = 0;
    QObject::connect(board.config.get(), &Config::changed, [&changes] { ++changes; });
    page.store(board.config.get());
    QCOMPARE(changes, 0);
}

// Half an address would take the controller off the network: the field is
// left out and marked until it is whole again.
void TestCncPropPages::incompleteAddressIsNotWritten()
{
    PageProvider board;
    for (int key = 309; key <= 312; ++key)
        board.config->set(key, 7);
    // A port within the box's range keeps clamping from adding a line for $317 to the differences
    // below.
    board.config->set(317, 2000);
    CncIpProperties page;
    page.setController(&board.provider);
    auto *gateway = child<QLineEdit>(&page, "leGateway");
    retype(gateway, QStringLiteral("10.20"));
    QCOMPARE(gateway->text(), QStringLiteral("10.20"));
    // The log has to exist before the store, whose warning it collects.
    support::MessageLog log;
    // The two octets typed are not written either: there is no $309=10 and no $310=20.
    QCOMPARE(board.storedDifference(page), QStringList());
    QVERIFY(styleClasses(gateway).contains(QStringLiteral("text-danger")));
    QCOMPARE(log.warnings().filter(QStringLiteral("gateway")).size(), 1);

    QTest::keyClicks(gateway, QStringLiteral(".0.1"));
    QVERIFY(!styleClasses(gateway).contains(QStringLiteral("text-danger")));
    QCOMPARE(
        board.storedDifference(page), (QStringList { "$309=10", "$310=20", "$311=0", "$312=1" }));
}

// Nothing tells an unbound page the controller has an Ethernet interface.
void TestCncPropPages::unboundNetworkPageWritesNothing()
{
    PageProvider board;
    CncIpProperties page;
    child<QComboBox>(&page, "cboProtocol")->setCurrentIndex(1);
    // The board's configuration is the target here, but the page was never bound to its provider.
    QCOMPARE(board.storedDifference(page), QStringList());
}

void TestCncPropPages::miscBitsAndFrequency_data()
{
    // Values are texts, not numbers, so that "1e20" and "nan" can be among them.
    QTest::addColumn<SettingTexts>("loaded");
    // Empty for no edit, "invert" to toggle that check box, otherwise a number for the frequency
    // box.
    QTest::addColumn<QString>("edit");
    // G43, G4 index, G82 index, invert, reverse, frequency shown.
    QTest::addColumn<QList<int>>("shown");
    QTest::addColumn<QStringList>("difference");
    // Bit 5 is worth 32 and has no widget in the list; inverting the direction adds 2, and 32 + 2
    // = 34 shows that the foreign bit survives.
    QTest::newRow("arc direction inverted over bit 5")
        << SettingTexts { { 457, "32" } } << "invert" << QList<int> { 0, 0, 0, 0, 0, 10000 }
        << QStringList { "$457=34" };
    // 37 is 32 + 4 + 1: two of the five widgets are set, and bit 5 again passes through unchanged.
    QTest::newRow("37 untouched") << SettingTexts { { 457, "37" } } << QString()
                                  << QList<int> { 1, 1, 0, 0, 0, 10000 } << QStringList();
    // 31 is 16 + 8 + 4 + 2 + 1, one bit for each of the five widgets.
    QTest::newRow("all five bits") << SettingTexts { { 457, "31" } } << QString()
                                   << QList<int> { 1, 1, 1, 1, 1, 10000 } << QStringList();
    // The box holds whole numbers, so storing the untouched page already turns 250.75 into 250.
    QTest::newRow("fraction truncated")
        << SettingTexts { { 33, "250.75" } } << QString() << QList<int> { 0, 0, 0, 0, 0, 250 }
        << QStringList { "$33=250.000000" };
    QTest::newRow("zero shows the least")
        << SettingTexts { { 33, "0" } } << QString() << QList<int> { 0, 0, 0, 0, 0, 1 }
        << QStringList { "$33=1.000000" };
    // With nothing loaded by the row, the frequency shown is the board's own 10000.
    QTest::newRow("edited frequency")
        << SettingTexts() << "12000" << QList<int> { 0, 0, 0, 0, 0, 10000 }
        << QStringList { "$33=12000.000000" };
    // Past any int, or no number at all: bounded, never undefined.
    QTest::newRow("huge frequency")
        << SettingTexts { { 33, "1e20" } } << QString() << QList<int> { 0, 0, 0, 0, 0, 999999 }
        << QStringList { "$33=999999.000000" };
    QTest::newRow("frequency no number")
        << SettingTexts { { 33, "nan" } } << QString() << QList<int> { 0, 0, 0, 0, 0, 1 }
        << QStringList { "$33=1.000000" };
}

void TestCncPropPages::miscBitsAndFrequency()
{
    QFETCH(SettingTexts, loaded);
    QFETCH(QString, edit);
    QFETCH(QList<int>, shown);
    QFETCH(QStringList, difference);
    PageProvider board;
    // Each text is merged in as a configuration of one key, before the page is bound.
    for (auto it = loaded.cbegin(); it != loaded.cend(); ++it)
        board.config->merge(Config(false, nullptr, { { it.key(), it.value() } }), true);
    CncMiscProperties page;
    page.setController(&board.provider);
    // The order must match the shown column; a checked box counts as 1, an unchecked one as 0.
    const QList<int> widgets { child<QCheckBox>(&page, "turnOnG43Chk")->isChecked(),
        child<QComboBox>(&page, "g4DelayCbx")->currentIndex(),
        child<QComboBox>(&page, "g82DelayCbx")->currentIndex(),
        child<QCheckBox>(&page, "chkInvertDir")->isChecked(),
        child<QCheckBox>(&page, "chkReverseSpindleRotation")->isChecked(),
        child<QSpinBox>(&page, "sboxPwmFreq")->value() };
    QCOMPARE(widgets, shown);
    if (edit == QLatin1String("invert"))
        QTest::keyClick(child<QCheckBox>(&page, "chkInvertDir"), Qt::Key_Space);
    else if (!edit.isEmpty())
        child<QSpinBox>(&page, "sboxPwmFreq")->setValue(edit.toInt());
    QCOMPARE(board.storedDifference(page), difference);
}

// A reload with another key's change keeps the operator's edits.
void TestCncPropPages::miscDifferenceChangesOnlyItsWidget()
{
    PageProvider board;
    CncMiscProperties page;
    page.setController(&board.provider);
    child<QCheckBox>(&page, "turnOnG43Chk")->setChecked(true);
    child<QComboBox>(&page, "cutterRadiusCbx")->setCurrentIndex(2);
    child<QComboBox>(&page, "cbxSpindleAndLaserControl")->setCurrentIndex(1);
    // The difference holds key 33 alone. A load that took absent keys for zeros or defaults would
    // reset the three edits made above.
    board.config->set(33, 5000.0);
    QCOMPARE(child<QSpinBox>(&page, "sboxPwmFreq")->value(), 5000);
    QVERIFY(child<QCheckBox>(&page, "turnOnG43Chk")->isChecked());
    QCOMPARE(child<QComboBox>(&page, "cutterRadiusCbx")->currentIndex(), 2);
    QCOMPARE(child<QComboBox>(&page, "cbxSpindleAndLaserControl")->currentIndex(), 1);
}

// The page keeps the bits of $457 it does not own, so it cannot store
// without the key; what it wrote before stays written.
void TestCncPropPages::miscStoreWithoutItsBitFieldThrows()
{
    PageProvider board;
    CncMiscProperties page;
    page.setController(&board.provider);
    child<QComboBox>(&page, "cutterRadiusCbx")->setCurrentIndex(1);
    child<QSpinBox>(&page, "sboxPwmFreq")->setValue(20000);
    child<QComboBox>(&page, "cbxSpindleAndLaserControl")->setCurrentIndex(2);
    // Removed after binding, so the page has already loaded it, and before the connection below,
    // so that changes records only what the store writes.
    board.config->remove(457);
    QStringList changes;
    QObject::connect(board.config.get(), &Config::changed,
        [&changes](const Config::SPtr &difference) { changes << difference->toStringList(); });
    QVERIFY_EXCEPTION_THROWN(page.store(board.config.get()), std::runtime_error);
    // Key 461 is written before the bit field is needed; 33 still holds 10000 instead of the
    // edited 20000 and 455 still holds 0, so neither was reached before the exception.
    QCOMPARE(changes, QStringList { "$461=1" });
    QCOMPARE(board.config->text(33), QStringLiteral("10000.000000"));
    QCOMPARE(board.config->text(455), QStringLiteral("0"));
}

// The test class with Q_OBJECT is defined in a .cpp, so its moc output has to be included here,
// after the class.
QTEST_MAIN(TestCncPropPages)
#include "tst_cncproppages.moc"
