/*
 * Checks which keys the config setters write into a map of texts that the caller owns and inspects
 * after set(). The three setters with rules write a key, pass over one beyond the count or outside
 * the mask, or throw when the key's name has the wrong form. The data-driven tests pick the setter
 * by Kind through makeSetter(), and the last test runs whole key ranges through setGroups().
 */
#include "controller/cncinfo.h"
#include "controller/config/configkeys.h"
#include "controller/config/setters.h"

#include <QtTest>

#include <memory>
#include <stdexcept>

using controller::CncInfo;
using namespace controller::config;
using Values = Setter::Values;

namespace {

enum class Kind { Axis, Autosquaring, Encoder };

// The setter writes through target, which must therefore outlive its use. info matters for
// Autosquaring alone.
std::unique_ptr<Setter> makeSetter(Kind kind, Values *target, int count, const CncInfo *info)
{
    switch (kind) {
    case Kind::Axis:
        return std::make_unique<AxisSetter>(target, count);
    case Kind::Autosquaring:
        return std::make_unique<AutosquaringSetter>(target, count, info);
    case Kind::Encoder:
        return std::make_unique<EncoderSetter>(target, count);
    }
    return nullptr;
}

} // namespace

// Lets QtTest carry a Kind in a data column. The macro has to stand at global scope, so it comes
// after the unnamed namespace.
Q_DECLARE_METATYPE(Kind)

class TestConfigSetters : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void plainSetterReplaces();
    void onlyKeysThatApplyAreWritten_data();
    void onlyKeysThatApplyAreWritten();
    void keysAgainstTheNamingRulesThrow_data();
    void keysAgainstTheNamingRulesThrow();
    void groupsWriteInOrderWithSettingTexts();
};

// The base setter checks no names: it writes key 7, which the other setters refuse with an
// exception.
void TestConfigSetters::plainSetterReplaces()
{
    Values values { { 5, "1" } };
    Setter setter(&values);
    setter.set(5, QStringLiteral("63"));
    setter.set(7, QStringLiteral("x"));
    QCOMPARE(values, (Values { { 5, "63" }, { 7, "x" } }));
}

void TestConfigSetters::onlyKeysThatApplyAreWritten_data()
{
    QTest::addColumn<Kind>("kind");
    QTest::addColumn<int>("count");
    QTest::addColumn<QString>("autosquaredAxes");
    QTest::addColumn<QList<int>>("keys");
    QTest::addColumn<QList<int>>("written");

    const QList<int> maxRates { 110, 111, 112, 113, 114, 115 };
    const QList<int> secondPullOffs { 200, 201, 202, 203, 204, 205 };
    QTest::newRow("three axes") << Kind::Axis << 3 << QString() << maxRates
                                << QList<int> { 110, 111, 112 };
    QTest::newRow("six axes") << Kind::Axis << 6 << QString() << maxRates << maxRates;
    // 193 belongs to the fourth axis, the last that a count of 4 lets through; 194 belongs to the
    // fifth.
    QTest::newRow("pull-off of the first switch ends in a digit")
        << Kind::Axis << 4 << QString() << QList<int> { 190, 193, 194 } << QList<int> { 190, 193 };
    QTest::newRow("autosquared X and Y")
        << Kind::Autosquaring << 6 << "XY" << secondPullOffs << QList<int> { 200, 201 };
    // A is in the mask but is the fourth axis with a count of 3, so X alone is written: mask and
    // count must both allow a key.
    QTest::newRow("autosquared axis beyond the count")
        << Kind::Autosquaring << 3 << "XA" << secondPullOffs << QList<int> { 200 };
    QTest::newRow("no autosquaring mask")
        << Kind::Autosquaring << 6 << QString() << secondPullOffs << QList<int> {};
    // Encoders count from 0, so two of them take 560 and 561.
    QTest::newRow("two encoders") << Kind::Encoder << 2 << QString()
                                  << QList<int> { 560, 561, 562, 565 } << QList<int> { 560, 561 };
    QTest::newRow("six encoders") << Kind::Encoder << 6 << QString() << QList<int> { 500, 665 }
                                  << QList<int> { 500, 665 };
}

void TestConfigSetters::onlyKeysThatApplyAreWritten()
{
    QFETCH(Kind, kind);
    QFETCH(int, count);
    QFETCH(QString, autosquaredAxes);
    QFETCH(QList<int>, keys);
    QFETCH(QList<int>, written);

    CncInfo info;
    if (!autosquaredAxes.isNull())
        info.setAutosquaringMask(autosquaredAxes);
    Values values;
    const std::unique_ptr<Setter> setter = makeSetter(kind, &values, count, &info);
    for (const int key : keys)
        setter->set(key, QStringLiteral("1"));
    QCOMPARE(values.keys(), written);
}

void TestConfigSetters::keysAgainstTheNamingRulesThrow_data()
{
    QTest::addColumn<Kind>("kind");
    QTest::addColumn<int>("key");
    QTest::addColumn<QString>("message");
    QTest::newRow("axis: last part is no axis letter")
        << Kind::Axis << int(ConfigKeys::SOFT_LIMITS_ENABLE)
        << "Invalid axis name, fix group names";
    QTest::newRow("axis: number without a name")
        << Kind::Axis << 7 << "Invalid key name, fix group names";
    QTest::newRow("autosquaring: number without a name")
        << Kind::Autosquaring << 7 << "Invalid key name, fix group names";
    QTest::newRow("encoder: second part is no number")
        << Kind::Encoder << int(ConfigKeys::SOFT_LIMITS_ENABLE)
        << "Invalid encoder number, fix group names";
    // A key without a name gets the same message as a bad number, where the other two setters
    // report the name.
    QTest::newRow("encoder: number without a name")
        << Kind::Encoder << 7 << "Invalid encoder number, fix group names";
}

void TestConfigSetters::keysAgainstTheNamingRulesThrow()
{
    QFETCH(Kind, kind);
    QFETCH(int, key);
    QFETCH(QString, message);

    CncInfo info;
    // With all six axes in the mask and a count of 6, neither is a reason to pass over a key, so
    // its name decides the outcome.
    info.setAutosquaringMask(QStringLiteral("XYZABC"));
    Values values;
    const std::unique_ptr<Setter> setter = makeSetter(kind, &values, 6, &info);
    try {
        setter->set(key, QStringLiteral("1"));
        QFAIL("no exception");
    } catch (const std::runtime_error &error) {
        QCOMPARE(QString::fromLatin1(error.what()), message);
    }
    // The throw must come before the write.
    QVERIFY(values.isEmpty());
}

void TestConfigSetters::groupsWriteInOrderWithSettingTexts()
{
    Values values;
    AxisSetter setter(&values, 6);
    // Each group is a value, a first key and a number of keys. The first fills 100 to 105 with
    // 71.1, then the second replaces 102 with 800; in the opposite order the 800 would be lost. A
    // double is written with six decimals, the int -1 as "-1".
    setGroups(setter,
        { { 71.1, ConfigKeys::AXIS_TRAVEL_RESOLUTION_X, 6 },
            { 800.0, ConfigKeys::AXIS_TRAVEL_RESOLUTION_Z, 1 },
            { -1, ConfigKeys::HOMING_SEARCH_TYPE_X, 2 } });
    const Values expected { { 100, "71.100000" }, { 101, "71.100000" }, { 102, "800.000000" },
        { 103, "71.100000" }, { 104, "71.100000" }, { 105, "71.100000" }, { 230, "-1" },
        { 231, "-1" } };
    QCOMPARE(values, expected);
}

QTEST_GUILESS_MAIN(TestConfigSetters)
#include "tst_configsetters.moc"
