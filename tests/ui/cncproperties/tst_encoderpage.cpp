/*
 * Checks the encoder page against a simulated connection: how many tabs it builds, which rows a
 * tab shows, and what it stores in which order. One ControlBench serves all the tests; each first
 * calls connectBoard() with the encoder count the board is to report, and only then page(), which
 * takes the count from the bench. Edits go through the keyboard helpers, so the page reacts as it
 * does to an operator. Stores go into separate Config objects whose changed signal records what
 * was written, leaving the bench's own configuration as it was.
 */
#include "ui/panels/pagebench.h"

#include "controller/cncinfo.h"
#include "controller/config/config.h"
#include "controller/config/configchangescope.h"
#include "ui/cncproperties/encoderpage.h"
#include "ui/cncproperties/encodersettings.h"

#include <QComboBox>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QSpinBox>
#include <QTabWidget>
#include <QTest>

#include <memory>

using controller::config::Config;

namespace {

// Chooses the item as the operator does from the keyboard, with the arrow
// keys.
void choose(QComboBox *combo, const QString &text)
{
    const int target = combo->findText(text);
    // A missing text gives -1, and the loop below would then press Up at the first item for ever.
    // The macro returns from this helper only, so the calling test is marked as failed but runs
    // on.
    QVERIFY2(target >= 0, qPrintable(text));
    combo->setFocus();
    // The index is read again after each key, so the loop works from either side of the target and
    // from no selection, where -1 leads to Down.
    while (combo->currentIndex() != target)
        QTest::keyClick(combo, combo->currentIndex() < target ? Qt::Key_Down : Qt::Key_Up);
}

// Types the value over the box's text.
void typeInto(QAbstractSpinBox *box, const QString &text)
{
    box->setFocus();
    // With the old text selected, the first key replaces it instead of being added to it.
    box->selectAll();
    QTest::keyClicks(box, text);
    // Enter commits the text, as leaving the box would.
    QTest::keyClick(box, Qt::Key_Enter);
}

// Asks about visibility relative to the tab, so the answer does not depend on the page being on
// screen or the tab being the current one.
bool shown(QWidget *tab, const char *name) { return field<QWidget>(tab, name)->isVisibleTo(tab); }

} // namespace

class TestEncoderPage : public QObject
{
    Q_OBJECT

    std::unique_ptr<ControlBench> m_bench;

    // A board of four axes, A rotary, with the encoders given; pulses and
    // jog rates within the boxes' ranges, so an untouched tab stores what it
    // read.
    bool connectBoard(const QByteArray &encoders)
    {
        QList<QByteArray> settings = pageBoardSettings();
        // n = 0 sets keys 640 and 660 for the first encoder, n = 1 sets 641 and 661 for the
        // second.
        for (int n = 0; n < 2; ++n) {
            settings = withSetting(settings, 640 + n, 100);
            settings = withSetting(settings, 660 + n, 500);
        }
        // The fourth axis is what puts A among the axes to choose from.
        return m_bench->connectBoard(settings, { "[N_AXIS:4]", encoders });
    }
    std::unique_ptr<EncoderPage> page()
    {
        auto page = std::make_unique<EncoderPage>();
        // The count decides how many tabs there are, and it comes from the connected board, so
        // connectBoard() has to run first.
        page->setEncodersCount(m_bench->cncInfo()->encodersCount());
        return page;
    }
    static QTabWidget *tabs(EncoderPage *page) { return field<QTabWidget>(page, "tw_encoders"); }

private Q_SLOTS:
    void initTestCase()
    {
        m_bench = std::make_unique<ControlBench>();
        QVERIFY(m_bench->start());
    }
    void cleanupTestCase() { m_bench.reset(); }

    void tabsFollowTheEncoderCount_data();
    void tabsFollowTheEncoderCount();
    void rowsFollowFunctionAndAxis();
    void storedInItsOrder();
    void differenceChangesOnlyItsWidgets();
};

void TestEncoderPage::tabsFollowTheEncoderCount_data()
{
    QTest::addColumn<QByteArray>("reported");
    QTest::addColumn<QStringList>("titles");
    QTest::newRow("two") << QByteArray("[ENCODERS:2]") << QStringList { "Encoder 1", "Encoder 2" };
    QTest::newRow("none") << QByteArray("[ENCODERS:0]") << QStringList();
    // One more than the six encoders that have keys, so the last tab has nothing to read or write.
    QTest::newRow("seven") << QByteArray("[ENCODERS:7]")
                           << QStringList { "Encoder 1", "Encoder 2", "Encoder 3", "Encoder 4",
                                  "Encoder 5", "Encoder 6", "Encoder 7" };
    // A broken reply builds no widget per count.
    QStringList many;
    for (int i = 1; i <= 64; ++i)
        many << QStringLiteral("Encoder %1").arg(i);
    // The number still fits a 32-bit int, so it cannot be dropped as unreadable; the page has to
    // limit it, to 64 tabs.
    QTest::newRow("broken count") << QByteArray("[ENCODERS:2000000000]") << many;
}

void TestEncoderPage::tabsFollowTheEncoderCount()
{
    QFETCH(QByteArray, reported);
    QFETCH(QStringList, titles);
    QVERIFY(connectBoard(reported));
    const auto encoders = page();
    QStringList shownTitles;
    for (int i = 0; i < tabs(encoders.get())->count(); ++i)
        shownTitles << tabs(encoders.get())->tabText(i);
    QCOMPARE(shownTitles, titles);
    // Encoders are counted from 1 and tabs from 0, so encoder 2 is tab 1. Without tabs the index
    // stays -1.
    encoders->showEncoder(2);
    QCOMPARE(tabs(encoders.get())->currentIndex(), titles.size() >= 2 ? 1 : -1);

    // Tabs past the sixth encoder have no keys: form defaults, no write.
    Config written;
    // Index 6 is the seventh tab; with two tabs or none the loop does not run.
    for (int i = 6; i < tabs(encoders.get())->count(); ++i) {
        auto *tab = qobject_cast<EncoderSettings *>(tabs(encoders.get())->widget(i));
        QCOMPARE(field<QComboBox>(tab, "cb_function")->currentIndex(), 0);
        QCOMPARE(field<QDoubleSpinBox>(tab, "dsb_maxFeed")->value(), 12000.0);
        // Having no keys is not a failure: the store reports success and writes nothing.
        QVERIFY(tab->store(&written));
    }
    QVERIFY(written.keys().isEmpty());
    if (titles.isEmpty()) {
        QVERIFY(encoders->store(&written));
        QVERIFY(written.keys().isEmpty());
    }
}

void TestEncoderPage::rowsFollowFunctionAndAxis()
{
    QVERIFY(connectBoard("[ENCODERS:2]"));
    const auto encoders = page();
    encoders->show();
    QWidget *tab = tabs(encoders.get())->widget(0);
    auto *function = field<QComboBox>(tab, "cb_function");
    QVERIFY(!shown(tab, "w_settings"));

    choose(function, QStringLiteral("MPG"));
    QCOMPARE(function->currentText(), QStringLiteral("MPG"));
    QVERIFY(shown(tab, "w_axis") && shown(tab, "w_ppr") && shown(tab, "w_jogStep"));
    QVERIFY(!shown(tab, "w_jogRate"));
    // The jog rate row was hidden until now; entering a step of 0.5 brings it up.
    typeInto(field<QDoubleSpinBox>(tab, "dsb_jogStep"), QStringLiteral("0.5"));
    QCOMPARE(field<QDoubleSpinBox>(tab, "dsb_jogStep")->value(), 0.5);
    QVERIFY(shown(tab, "w_jogRate"));

    choose(function, QStringLiteral("Axis track"));
    // A is rotary, so the labels turn to degrees and the pulses row takes the place of the
    // resolution row.
    choose(field<QComboBox>(tab, "cb_axis"), QStringLiteral("A"));
    QCOMPARE(field<QComboBox>(tab, "cb_axis")->currentText(), QStringLiteral("A"));
    QVERIFY(shown(tab, "w_ppr"));
    QVERIFY(!shown(tab, "w_resolution") && !shown(tab, "w_jogStep"));
    QCOMPARE(field<QLabel>(tab, "lbl_minError")->text(), QStringLiteral("Minimum error, deg:"));
    QCOMPARE(field<QLabel>(tab, "lbl_maxFeed")->text(), QStringLiteral("Maximum feed, deg/min:"));

    // X is linear: the two rows swap back and the units become millimetres.
    choose(field<QComboBox>(tab, "cb_axis"), QStringLiteral("X"));
    QVERIFY(!shown(tab, "w_ppr") && shown(tab, "w_resolution"));
    QCOMPARE(field<QLabel>(tab, "lbl_resolution")->text(),
        QStringLiteral("Encoder resolution, mm/step:"));
    QCOMPARE(field<QLabel>(tab, "lbl_maxError")->text(), QStringLiteral("Maximun error, mm:"));

    // Spindle tracking counts degrees whatever the axis.
    choose(function, QStringLiteral("Spindle track"));
    // The axis box still stands at X, whose labels read mm a moment ago, so the degrees below come
    // from the function alone.
    QVERIFY(!shown(tab, "w_axis") && !shown(tab, "w_controlMode"));
    QCOMPARE(field<QLabel>(tab, "lbl_minError")->text(), QStringLiteral("Minimum error, deg:"));
}

void TestEncoderPage::storedInItsOrder()
{
    QVERIFY(connectBoard("[ENCODERS:2]"));
    const auto encoders = page();
    QWidget *second = tabs(encoders.get())->widget(1);
    typeInto(field<QDoubleSpinBox>(second, "dsb_maxFeed"), QStringLiteral("15000"));
    // Storing into a clone leaves the bench's configuration untouched; clone() hands over
    // ownership.
    std::unique_ptr<Config> copy(m_bench->config()->clone());
    QStringList difference;
    connect(copy.get(), &Config::changed,
        [&difference](const Config::SPtr &changed) { difference = changed->toStringList(); });
    {
        // Gathers the writes into one announcement, made when the inner block ends, so the list is
        // complete before it is compared.
        controller::config::ConfigChangeScope scope(copy.get());
        QVERIFY(encoders->store(copy.get()));
    }
    // The untouched fields write back what they read, and an equal value is no change.
    QCOMPARE(difference, QStringList { "$611=15000.000000" });

    // Values no widget holds, so each write announces its key.
    const QList<int> order { 501, 511, 521, 531, 641, 561, 571, 581, 591, 611, 601, 621, 661, 651,
        631 };
    Config target;
    // These are filled with a whole number, the others with a fraction.
    const QList<int> integers { 501, 511, 521, 641, 661, 631 };
    for (int key : order) {
        if (integers.contains(key))
            target.set(key, -7);
        else
            target.set(key, 987.25);
    }
    QList<int> announced;
    // Connected after the filling above, so only the store is recorded; with no change scope open,
    // each write appends its own key.
    connect(&target, &Config::changed,
        [&announced](const Config::SPtr &changed) { announced << changed->keys(); });
    QVERIFY(encoders->store(&target));
    // Compares the sequence as well as the set, so a reordered write fails even if the values are
    // right.
    QCOMPARE(announced, order);
}

// A reload with another key's change keeps the operator's edits.
void TestEncoderPage::differenceChangesOnlyItsWidgets()
{
    QVERIFY(connectBoard("[ENCODERS:1]"));
    const auto encoders = page();
    QWidget *tab = tabs(encoders.get())->widget(0);
    choose(field<QComboBox>(tab, "cb_function"), QStringLiteral("MPG"));
    typeInto(field<QDoubleSpinBox>(tab, "dsb_maxFeed"), QStringLiteral("3333"));
    QVERIFY(!shown(tab, "w_jogRate"));
    // Key 650 is the first encoder's jog step. The row for the rate has to follow a loaded step
    // just as it follows a typed one.
    m_bench->config()->set(650, 2.0);
    QCOMPARE(field<QDoubleSpinBox>(tab, "dsb_jogStep")->value(), 2.0);
    QVERIFY(shown(tab, "w_jogRate"));
    // Function and feed were edited but not stored, and the difference does not hold their keys.
    QCOMPARE(field<QComboBox>(tab, "cb_function")->currentText(), QStringLiteral("MPG"));
    QCOMPARE(field<QDoubleSpinBox>(tab, "dsb_maxFeed")->value(), 3333.0);
}

QTEST_MAIN(TestEncoderPage)
#include "tst_encoderpage.moc"
