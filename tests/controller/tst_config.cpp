/*
 * Checks a store of numbered controller settings that keeps each value as text and gives it a type
 * only when it is read, compared or derived from. Lines are parsed into key and text, set() and
 * merge() change them, and a change that counts is sent out as a separate Config holding just the
 * keys that differ. That difference also says whether the change came from the controller. The
 * later tests work out delays, rates and switches from the stored texts. Much of the detail lies
 * in what happens to missing keys, text of the wrong type and numbers that differ only in how they
 * are printed.
 */
#include "controller/config/config.h"
#include "controller/config/configkeys.h"
#include "support/messagelog.h"

#include <QSignalSpy>
#include <QtTest>

#include <cmath>
#include <stdexcept>

using controller::Tool;
using controller::config::Config;
using Values = Config::Values;

namespace {

// Takes the difference out of the changed signal recorded at the given index. The tests compare
// the count first: a failed QCOMPARE leaves the test, so at() is not reached with an index that
// does not exist.
Config::SPtr differenceIn(const QSignalSpy &spy, int index = 0)
{
    return spy.at(index).at(0).value<Config::SPtr>();
}

} // namespace

class TestConfig : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();

    void parseKeepsSettingLinesOnly();
    void laterLineForAKeyWins();
    void linesAreWrittenInKeyOrder();
    void writableLines_data();
    void writableLines();
    void reportedHoldsWritten_data();
    void reportedHoldsWritten();

    void typedRead_data();
    void typedRead();
    void missingKeyThrows();

    void differenceComparesByType_data();
    void differenceComparesByType();
    void differenceCoversNamedKeysOnBothSides();

    void setWritesControllerText_data();
    void setWritesControllerText();
    void setWithoutRealChangeEmitsNothing();
    void mergeCarriesTheSourcesOrigin();

    void stopDelay_data();
    void stopDelay();
    void rotaryAxisMaxRate_data();
    void rotaryAxisMaxRate();
    void namedAccessors();
    void plasmaThc_data();
    void plasmaThc();
};

// Qt Test runs this once before the other slots. German writes a decimal comma, so any code that
// formatted or read by the default locale would turn 71.1 into "71,1" and fail the tests below.
void TestConfig::initTestCase()
{
    // Settings are C-locale texts whatever the operator's locale says.
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
}

void TestConfig::parseKeepsSettingLinesOnly()
{
    // Kept are keys 0, 12 and 130, the last with its outer spaces removed. Dropped are the lines
    // without a key and value, the one with an empty value and the one whose key is beyond the int
    // range of 2147483647. "abc" is kept, because parsing does not judge whether a value suits its
    // key.
    const QStringList lines = { QStringLiteral("$0=10.000"), QStringLiteral(" $130=215.000 "),
        QStringLiteral("ok"), QStringLiteral("$$"), QStringLiteral("$12=abc"),
        QStringLiteral("$5="), QStringLiteral("$99999999999=1") };
    const Values expected = { { 0, "10.000" }, { 12, "abc" }, { 130, "215.000" } };
    QCOMPARE(Config::parseLines(lines), expected);

    support::MessageLog log;
    // The caller owns what fromLines() returns.
    std::unique_ptr<Config> config(Config::fromLines(lines));
    QCOMPARE(config->values(), expected);
    QVERIFY(config->isFromController());
    QVERIFY(config->isTracking());

    log.clear();
    // The wrong type shows only on reading: the result is 0.0 together with a warning, and there
    // is no exception.
    QCOMPARE(config->value<double>(12), 0.0);
    QCOMPARE(log.warnings(),
        QStringList(QStringLiteral("[config_value] Config variable is not double \"abc\"")));
}

void TestConfig::laterLineForAKeyWins()
{
    // "$20" and "$020" are the same key, since it is read as a number. The second line therefore
    // replaces the first instead of standing beside it.
    const Values values = Config::parseLines(
        { QStringLiteral("$20=0"), QStringLiteral("$020=1"), QStringLiteral("$21=1") });
    QCOMPARE(values, (Values { { 20, "1" }, { 21, "1" } }));
}

void TestConfig::linesAreWrittenInKeyOrder()
{
    // The arguments are the mark for coming from the controller, the QObject parent and the
    // values. The order of the lines is numeric: 130 comes last, although as text "$130" would
    // come before "$2".
    const Config config(false, nullptr, { { 130, "215.000" }, { 2, "0" }, { 7, "x" } });
    // A number without a name is still written.
    QCOMPARE(config.toStringList(),
        (QStringList {
            QStringLiteral("$2=0"), QStringLiteral("$7=x"), QStringLiteral("$130=215.000") }));
}

// What a file may hand to the controller: no byte of a value acts as a
// real-time command.
void TestConfig::writableLines_data()
{
    QTest::addColumn<QString>("line");
    QTest::addColumn<bool>("writable");
    QTest::newRow("number") << QStringLiteral("$110=500.000") << true;
    // Spaces, brackets and the number sign are allowed in a value, so text settings can be written
    // as well as numbers.
    QTest::newRow("printable text") << QStringLiteral("$300=Host name-1_(a) #2") << true;
    QTest::newRow("reset byte") << QStringLiteral("$1=25\x18") << false;
    QTest::newRow("resume") << QStringLiteral("$2=3~") << false;
    QTest::newRow("feed hold") << QStringLiteral("$2=!3") << false;
    QTest::newRow("status query") << QStringLiteral("$2=3?") << false;
    QTest::newRow("tab") << QStringLiteral("$2=3\t4") << false;
    // The literal is split because a hexadecimal escape takes in every hexadecimal digit that
    // follows; joined up, the 0 would become part of the escape.
    QTest::newRow("above 0x7e") << QString::fromLatin1("$2=3\x85"
                                                       "0")
                                << false;
    QTest::newRow("beyond Latin-1") << QStringLiteral("$2=3") + QChar(0x2019) << false;
    QTest::newRow("no value") << QStringLiteral("$2=") << false;
    // The same limit on keys as in parsing.
    QTest::newRow("key too long") << QStringLiteral("$99999999999=1") << false;
    // The line must be a setting as a whole, so a line that moves the machine is refused although
    // its characters are all printable.
    QTest::newRow("a move") << QStringLiteral("G0X10") << false;
}

void TestConfig::writableLines()
{
    QFETCH(QString, line);
    QFETCH(bool, writable);
    QCOMPARE(Config::isWritableLine(line), writable);
}

// A value read back after a write: the controller shows its numbers
// rounded to the places it prints and keeps them as single floats. The rows
// "as GRBL prints" are what GRBL 1.1 answered to "$$" after the write, and
// after its own answer was written back; "as an 8-bit board prints" what
// its reader and printer give built with float constants, as for the board.
void TestConfig::reportedHoldsWritten_data()
{
    QTest::addColumn<int>("key");
    QTest::addColumn<QString>("reported");
    QTest::addColumn<QString>("written");
    QTest::addColumn<bool>("holds");
    QTest::newRow("same number, other places") << 0 << "10.0"
                                               << "10" << true;
    // To three places 0.0004 is 0.000, so the report agrees with what was written, although the
    // number itself has been lost.
    QTest::newRow("rounded to the places shown") << 11 << "0.000"
                                                 << "0.0004" << true;
    QTest::newRow("a place off") << 12 << "0.010"
                                 << "0.012" << false;
    // Between 65536 and 131072 single floats lie 0.0078125 apart. The difference of 0.005 is less
    // than one such step, so the two texts may stand for the same stored number.
    QTest::newRow("kept as a float") << 130 << "123456.784"
                                     << "123456.789" << true;
    QTest::newRow("another value") << 110 << "900.000"
                                   << "700.000" << false;
    QTest::newRow("same text") << 301 << "192.168.0.1"
                               << "192.168.0.1" << true;
    // Values that are not numbers must match in full; a common beginning is not enough.
    QTest::newRow("other text") << 301 << "192.168.0.1"
                                << "192.168.0.10" << false;
    QTest::newRow("as GRBL prints 4926.7") << 110 << "4926.701"
                                           << "4926.7" << true;
    QTest::newRow("as GRBL prints 12079.970") << 111 << "12079.972"
                                              << "12079.970" << true;
    QTest::newRow("as GRBL prints 36216.089") << 112 << "36216.084"
                                              << "36216.089" << true;
    QTest::newRow("as GRBL prints its own 8438.806 written back") << 11 << "8438.808"
                                                                  << "8438.806" << true;
    QTest::newRow("as GRBL prints a value whose ninth digit it drops") << 130 << "148293.200"
                                                                       << "148293.219" << true;
    QTest::newRow("as GRBL prints an acceleration it keeps per minute") << 122 << "46952.716"
                                                                        << "46952.722" << true;
    QTest::newRow("as an 8-bit board prints 8389.1") << 110 << "8389.102"
                                                     << "8389.1" << true;
    QTest::newRow("as an 8-bit board prints 10021.1") << 111 << "10021.102"
                                                      << "10021.1" << true;
    QTest::newRow("as an 8-bit board prints 4194.8") << 112 << "4194.801"
                                                     << "4194.8" << true;
    QTest::newRow("as an 8-bit board prints an acceleration") << 121 << "10486.102"
                                                              << "10486.1" << true;
    // Together with the 4926.7 row below, this marks the edge of what is accepted. Here a
    // difference of 0.002 holds, there 0.003 does not, and both numbers lie between 4096 and 8192,
    // where floats are equally dense. A wider tolerance would let a failed write pass, a narrower
    // one would report good writes as failed.
    QTest::newRow("a unit past the board's print") << 112 << "4194.802"
                                                   << "4194.8" << true;
    QTest::newRow("two units past the board's print") << 110 << "8389.104"
                                                      << "8389.1" << false;
    QTest::newRow("two units past GRBL's print") << 110 << "4926.703"
                                                 << "4926.7" << false;
    // Without decimal places there is no allowance in the last digit: 10 and 11 are different
    // settings.
    QTest::newRow("a whole number a unit off") << 0 << "11"
                                               << "10" << false;
}

void TestConfig::reportedHoldsWritten()
{
    QFETCH(int, key);
    QFETCH(QString, reported);
    QFETCH(QString, written);
    QFETCH(bool, holds);
    // Reported comes before written. Both are strings, so swapped arguments would still compile.
    QCOMPARE(controller::config::holdsWritten(key, reported, written), holds);
}

void TestConfig::typedRead_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("asInt");
    QTest::addColumn<bool>("intWarns");
    QTest::addColumn<double>("asDouble");
    QTest::addColumn<bool>("doubleWarns");
    // The warnings go by the form of the text and not by whether a number came out. Whole-number
    // text read as double gives the right 7.0 and still warns, because it has no decimal part.
    QTest::newRow("integer text") << "7" << 7 << false << 7.0 << true;
    QTest::newRow("negative") << "-3" << -3 << false << -3.0 << true;
    // Read as int this gives 0 and not 750: decimal text is not cut down to its whole part.
    QTest::newRow("decimal text") << "750.9" << 0 << true << 750.9 << false;
    QTest::newRow("not a number") << "abc" << 0 << false << 0.0 << true;
    // Too large for int gives 0, while the double read still returns the full number.
    QTest::newRow("too large for int") << "99999999999" << 0 << false << 99999999999.0 << true;
}

void TestConfig::typedRead()
{
    QFETCH(QString, text);
    QFETCH(int, asInt);
    QFETCH(bool, intWarns);
    QFETCH(double, asDouble);
    QFETCH(bool, doubleWarns);
    // One key serves both reads, so the type asked for decides how the text is read, not the type
    // the key usually has.
    const Config config(false, nullptr, { { 32, text } });
    support::MessageLog log;

    QCOMPARE(config.value<int>(32), asInt);
    QCOMPARE(log.warnings(),
        intWarns ? QStringList(
            QStringLiteral("[config_value] Config variable is not int \"%1\"").arg(text))
                 : QStringList());
    // Cleared between the reads so that each list of warnings belongs to one read only.
    log.clear();
    QCOMPARE(config.value<double>(32), asDouble);
    QCOMPARE(log.warnings(),
        doubleWarns ? QStringList(
            QStringLiteral("[config_value] Config variable is not double \"%1\"").arg(text))
                    : QStringList());
}

void TestConfig::missingKeyThrows()
{
    const Config config(false, nullptr, { { 110, "500.000" } });
    // A missing key throws, unlike text of the wrong type, which gives zero. Callers that cannot
    // be sure of a key have to be ready for the exception.
    QVERIFY_EXCEPTION_THROWN(config.value<int>(20), std::runtime_error);
    try {
        config.value<double>(111);
        QFAIL("no exception");
    } catch (const std::runtime_error &e) {
        QCOMPARE(QLatin1String(e.what()), QLatin1String("key does not exist"));
    }
    // The named accessors pass the exception on instead of putting in a default.
    QVERIFY_EXCEPTION_THROWN(config.softLimitsEnabled(), std::runtime_error);
    QVERIFY_EXCEPTION_THROWN(config.minXYMaxRate(), std::runtime_error);
    QVERIFY_EXCEPTION_THROWN(config.stopDelayMs(), std::runtime_error);
    // Failed reads must not insert the key they looked for, or a later comparison or written file
    // would contain settings that nobody made.
    QCOMPARE(config.values(), (Values { { 110, "500.000" } }));

    // Out-of-range axes and the vectors never read a missing key.
    QCOMPARE(config.maxTravel(controller::AxisId(6)), 0.0);
    QCOMPARE(config.maxTravel(controller::AxisId(-1)), 0.0);
    QCOMPARE(config.axisMaxRate(controller::AxisId(6)), 0.0);
    // The vectors fill in 0 for axes whose key is absent. Only key 110 is there, so X has 500 and
    // the others are zero.
    QCOMPARE(config.axisMaxRates(), Vector6D(500, 0, 0, 0, 0, 0));
    QCOMPARE(config.travelResolutions(), Vector6D());
}

void TestConfig::differenceComparesByType_data()
{
    QTest::addColumn<int>("key");
    QTest::addColumn<QString>("current");
    QTest::addColumn<QString>("snapshot");
    QTest::addColumn<bool>("differs");
    // On an integer key the decimal form counts as a change. This fits typedRead above, where
    // decimal text does not read as its whole number.
    QTest::newRow("integer 10 vs 10.0") << 20 << "10"
                                        << "10.0" << true;
    QTest::newRow("integer same") << 20 << "7"
                                  << "7" << false;
    // Keys 230 and, further down, 363 have another type than the keys around them, so the type has
    // to be looked up per key and not by range.
    QTest::newRow("integer key inside decimal run") << 230 << "1"
                                                    << "1.0" << true;
    // Decimal keys are compared as numbers, so trailing zeros make no difference.
    QTest::newRow("decimal 500 vs 500.000") << 110 << "500"
                                            << "500.000" << false;
    // The tolerance lies between this row and the next: at 0.1 a difference of 0.00000001 is
    // ignored and one of 0.0000002 counts.
    QTest::newRow("decimal within tolerance") << 110 << "0.1"
                                              << "0.10000001" << false;
    QTest::newRow("decimal beyond tolerance") << 110 << "0.1"
                                              << "0.1000002" << true;
    QTest::newRow("decimal key inside integer run") << 363 << "0.1"
                                                    << "0.2" << true;
    // Keys without a name are left out of the comparison, even when their texts clearly differ.
    QTest::newRow("unnamed key") << 7 << "1"
                                 << "2" << false;
}

void TestConfig::differenceComparesByType()
{
    QFETCH(int, key);
    QFETCH(QString, current);
    QFETCH(QString, snapshot);
    QFETCH(bool, differs);
    support::MessageLog quiet;
    const Config now(false, nullptr, { { key, current } });
    const Config before(false, nullptr, { { key, snapshot } });
    const Config::SPtr difference = Config::difference(now, before);
    // No difference is a null pointer and not an empty Config, so the result must be tested before
    // use.
    QCOMPARE(difference.isNull(), !differs);
    if (differs)
        QCOMPARE(difference->values(), (Values { { key, current } }));
}

void TestConfig::differenceCoversNamedKeysOnBothSides()
{
    // Of the four keys only 20 is on both sides with different values. 21 is equal, 22 exists only
    // now and 23 only before, and a key on one side alone is not reported.
    const Config now(false, nullptr, { { 20, "1" }, { 21, "1" }, { 22, "3" } });
    const Config before(true, nullptr, { { 20, "0" }, { 21, "1" }, { 23, "0" } });
    const Config::SPtr difference = Config::difference(now, before);
    QVERIFY(difference);
    QCOMPARE(difference->values(), (Values { { 20, "1" } }));
    // The current config is local and the snapshot is from the controller, so the mark on the
    // result is not simply taken from the current side.
    QVERIFY(difference->isFromController());
    // Without a parent the shared pointer alone decides how long the difference lives, which lets
    // it travel through a signal.
    QCOMPARE(difference->parent(), nullptr);
    QVERIFY(!Config::difference(now, now));
}

void TestConfig::setWritesControllerText_data()
{
    QTest::addColumn<int>("key");
    // A QVariant lets one column hold both int and double; its type later picks the overload of
    // set().
    QTest::addColumn<QVariant>("value");
    QTest::addColumn<QString>("text");
    QTest::newRow("integer") << 32 << QVariant(4) << "4";
    QTest::newRow("negative integer") << 362 << QVariant(-1) << "-1";
    // Doubles are written with six decimals, so even a whole 2.0 keeps the decimal form that a
    // read as double expects.
    QTest::newRow("decimal whole") << 110 << QVariant(2.0) << "2.000000";
    QTest::newRow("decimal fraction") << 110 << QVariant(71.1) << "71.100000";
    QTest::newRow("decimal small") << 11 << QVariant(0.005) << "0.005000";
}

void TestConfig::setWritesControllerText()
{
    QFETCH(int, key);
    QFETCH(QVariant, value);
    QFETCH(QString, text);
    // Starts from "0", which differs from the value in each row, so that the write is a real
    // change and the signal has to come.
    Config config(false, nullptr, { { key, "0" } });
    QSignalSpy spy(&config, &Config::changed);
    support::MessageLog quiet;

    if (value.type() == QVariant::Int)
        config.set(key, value.toInt());
    else
        config.set(key, value.toDouble());

    QCOMPARE(config.text(key), text);
    QCOMPARE(spy.count(), 1);
    QCOMPARE(differenceIn(spy)->values(), (Values { { key, text } }));
    // A value set here is a local change, and the listener can tell from this that the controller
    // has yet to get it.
    QVERIFY(!differenceIn(spy)->isFromController());
    QVERIFY(config.isTracking());
}

void TestConfig::setWithoutRealChangeEmitsNothing()
{
    Config config(false, nullptr, { { 110, "500.000" }, { 20, "1" } });
    QSignalSpy spy(&config, &Config::changed);
    // The difference is within the tolerance for decimals, so no signal goes out. The text is
    // written again all the same and now has six decimals.
    config.set(110, 500.00000001);
    config.set(20, 1);
    QCOMPARE(config.text(110), QStringLiteral("500.000000"));
    // A key that was absent is inserted, but there is nothing to compare it with.
    config.set(21, 1);
    QCOMPARE(config.text(21), QStringLiteral("1"));
    // Key 32 was absent too, so choosing a tool for the first time is as silent as the insertion
    // above.
    config.setToolMode(Tool::Laser);
    QCOMPARE(config.text(32), QStringLiteral("1"));
    QCOMPARE(spy.count(), 0);
}

void TestConfig::mergeCarriesTheSourcesOrigin()
{
    // Declared before the config so that it is destroyed after it. A QObject deletes its children,
    // and this child lives on the stack.
    QObject owner;
    Config config(false, &owner, { { 20, "0" }, { 110, "500.000" } });
    QSignalSpy spy(&config, &Config::changed);
    support::MessageLog quiet;

    std::unique_ptr<Config> read(Config::fromLines(
        { QStringLiteral("$20=1"), QStringLiteral("$110=500"), QStringLiteral("$999=4") }));
    // With true only keys already present are taken over, so 999 is left out. "500" replaces
    // "500.000" as text, but the numbers are equal, so the difference contains key 20 alone.
    config.merge(*read, true);
    QCOMPARE(config.values(), (Values { { 20, "1" }, { 110, "500" } }));
    QCOMPARE(spy.count(), 1);
    QCOMPARE(differenceIn(spy)->values(), (Values { { 20, "1" } }));
    QVERIFY(differenceIn(spy)->isFromController());

    // With false new keys are added as well. There is still no signal: 20 and 110 already agree
    // with the source, and 999 has no earlier value to be compared with.
    config.merge(*read, false);
    QCOMPARE(config.text(999), QStringLiteral("4"));
    QCOMPARE(spy.count(), 1);

    // A local write is not the controller's.
    config.set(20, 0);
    QCOMPARE(spy.count(), 2);
    QVERIFY(!differenceIn(spy, 1)->isFromController());

    // The copy gets the same parent as the original. The unique_ptr deletes it before the owner
    // goes, and a QObject deleted early removes itself from its parent.
    std::unique_ptr<Config> copy(config.clone());
    QCOMPARE(copy->values(), config.values());
    QCOMPARE(copy->parent(), &owner);
}

void TestConfig::stopDelay_data()
{
    QTest::addColumn<QStringList>("ratesAndAccelerations");
    QTest::addColumn<double>("delay");
    // X rate, X acceleration, Y rate, Y acceleration, Z rate, Z acceleration.
    QTest::newRow("example") << QStringList { "6000", "500", "6000", "500", "3000", "200" }
                             << 1250.0;
    // An axis with zero acceleration is passed over, which leaves the 200 ms of X and Y.
    QTest::newRow("z cannot accelerate")
        << QStringList { "6000", "500", "6000", "500", "3000", "0" } << 1200.0;
    QTest::newRow("none can accelerate")
        << QStringList { "6000", "0", "6000", "0.0", "3000", "0" } << 1000.0;
    // X is passed over for its negative acceleration and Z because "abc" reads as zero. Y alone
    // counts with 600 / 60 / 500 = 0.02 s, so the result is 1020.
    QTest::newRow("negative acceleration")
        << QStringList { "6000", "-500", "600", "500", "3000", "abc" } << 1020.0;
    // The negative rate would give X a time of -200 ms, but the delay does not fall below 1000.
    QTest::newRow("negative rate") << QStringList { "-6000", "500", "0", "1", "0", "1" } << 1000.0;
}

void TestConfig::stopDelay()
{
    QFETCH(QStringList, ratesAndAccelerations);
    QFETCH(double, delay);
    Values values;
    // The list alternates rate and acceleration. Z, axis 2, puts entry 4 under key 112 and entry 5
    // under key 122.
    for (int axis = 0; axis < 3; ++axis) {
        values.insert(110 + axis, ratesAndAccelerations[2 * axis]);
        values.insert(120 + axis, ratesAndAccelerations[2 * axis + 1]);
    }
    const Config config(false, nullptr, values);
    support::MessageLog quiet;
    const double result = config.stopDelayMs();
    // A division by a zero acceleration would show up here as infinity or as not a number.
    QVERIFY(std::isfinite(result));
    QCOMPARE(result, delay);
}

void TestConfig::rotaryAxisMaxRate_data()
{
    QTest::addColumn<QString>("bitmap");
    QTest::addColumn<double>("rate");
    // Each axis has one bit, and the place of the bit gives the key of the rate: 1 is bit 0 and
    // leads to 110, 8 is bit 3 and leads to 113, 32 is bit 5 and leads to 115.
    QTest::newRow("X") << "1" << 1000.0;
    QTest::newRow("A") << "8" << 4000.0;
    QTest::newRow("C") << "32" << 6000.0;
    QTest::newRow("none") << "0" << 5760.0;
    // Exactly one axis bit must be set. No bit, two bits (3 = 1 + 2), a bit beyond the sixth axis
    // or a negative number all lead to the same fallback rate.
    QTest::newRow("two axes") << "3" << 5760.0;
    QTest::newRow("above C") << "64" << 5760.0;
    QTest::newRow("negative") << "-8" << 5760.0;
}

void TestConfig::rotaryAxisMaxRate()
{
    QFETCH(QString, bitmap);
    QFETCH(double, rate);
    // The six rates all differ, so the result shows which axis was picked.
    const Config config(false, nullptr,
        { { 376, bitmap }, { 110, "1000.0" }, { 111, "2000.0" }, { 112, "3000.0" },
            { 113, "4000.0" }, { 114, "5000.0" }, { 115, "6000.0" } });
    QCOMPARE(config.rotaryAxisMaxRate(), rate);
}

void TestConfig::namedAccessors()
{
    Config config(false, nullptr,
        { { 20, "1" }, { 22, "13" }, { 32, "7" }, { 37, "0" }, { 110, "6000.0" }, { 111, "4000.0" },
            { 120, "500.0" }, { 130, "400.0" }, { 135, "90.0" }, { 453, "3" } });
    QVERIFY(config.softLimitsEnabled());
    QVERIFY(config.homingEnabled());
    QVERIFY(!config.homingEnabledPerAxis());
    // A stored number that stands for no tool, such as 7 here or -1 below, reads as None instead
    // of being cast to an invalid enum value.
    QCOMPARE(config.toolMode(), Tool::None);
    // True with key 37 at 0.
    QVERIFY(config.disableSteppersChecked());
    QCOMPARE(config.minXYMaxRate(), 4000.0);
    QCOMPARE(config.maxXYMaxRate(), 6000.0);
    QCOMPARE(config.maxTravel(controller::X), 400.0);
    // The key is 130 plus the axis number, so C, axis 5, reads key 135.
    QCOMPARE(config.maxTravel(controller::C), 90.0);
    QCOMPARE(config.axisMaxRate(controller::Y), 4000.0);
    QVERIFY(config.uartDeviceIsExtensionBoard());
    QCOMPARE(config.axisAccelerations(), Vector6D(500, 0, 0, 0, 0, 0));

    config.set(22, 2);
    config.set(32, -1);
    config.set(453, 2);
    QVERIFY(!config.homingEnabled());
    QVERIFY(config.homingEnabledPerAxis());
    QCOMPARE(config.toolMode(), Tool::None);
    QVERIFY(!config.uartDeviceIsExtensionBoard());
    // Written and read back through the same number, so the two directions must agree.
    config.setToolMode(Tool::Lathe);
    QCOMPARE(config.toolMode(), Tool::Lathe);
}

void TestConfig::plasmaThc_data()
{
    QTest::addColumn<QString>("toolMode");
    QTest::addColumn<QString>("plasmaMode");
    QTest::addColumn<bool>("enabled");
    QTest::newRow("plasma, mode 1") << "4"
                                    << "1" << true;
    QTest::newRow("plasma, mode 2") << "4"
                                    << "2" << true;
    // Next to tool mode 4 only the plasma modes 1 and 2 turn it on; the values just outside, 0 and
    // 3, do not.
    QTest::newRow("plasma, mode 0") << "4"
                                    << "0" << false;
    QTest::newRow("plasma, mode 3") << "4"
                                    << "3" << false;
    // Plasma mode 1 on its own is not enough; the tool mode has to fit as well, so a setting left
    // over from plasma work has no effect while milling.
    QTest::newRow("milling, mode 1") << "0"
                                     << "1" << false;
}

void TestConfig::plasmaThc()
{
    QFETCH(QString, toolMode);
    QFETCH(QString, plasmaMode);
    QFETCH(bool, enabled);
    const Config config(false, nullptr, { { 32, toolMode }, { 350, plasmaMode } });
    QCOMPARE(config.plasmaThcEnabled(), enabled);
}

QTEST_GUILESS_MAIN(TestConfig)
#include "tst_config.moc"
