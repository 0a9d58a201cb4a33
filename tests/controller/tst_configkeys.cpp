/*
 * Checks that the key enumeration, the name lookups and the type table agree. QMetaEnum supplies
 * the enumeration's names and numbers at run time, and keyName, keyFromName and the rows of
 * keyTypeTable are compared with it. Lists of single keys then pin the type results and the
 * answers for numbers that are no keys.
 */
#include "controller/config/configkeys.h"
#include "support/messagelog.h"

#include <QMetaEnum>
#include <QtTest>

using namespace controller::config;

// Needed for ValueType to travel through a test data column and QFETCH. The macro has to stand
// outside any namespace, with the full name.
Q_DECLARE_METATYPE(controller::config::ValueType)

class TestConfigKeys : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void everyNameRoundTrips();
    void typeTableListsExactlyTheKeys();
    void typeOfKey_data();
    void typeOfKey();
    void numbersThatAreNoKeys_data();
    void numbersThatAreNoKeys();
};

void TestConfigKeys::everyNameRoundTrips()
{
    const QMetaEnum keys = QMetaEnum::fromType<ConfigKeys::Keys>();
    QCOMPARE(keys.keyCount(), 280);
    for (int i = 0; i < keys.keyCount(); ++i) {
        const int number = keys.value(i);
        const char *name = keyName(number);
        QVERIFY(name);
        // Two enumerators with the same number would fail here, as keyName has one name per
        // number.
        QCOMPARE(QLatin1String(name), QLatin1String(keys.key(i)));
        QCOMPARE(keyFromName(name), number);
    }
    QCOMPARE(QLatin1String(keyName(110)), QLatin1String("AXIS_MAX_RATE_X"));
    QCOMPARE(keyFromName("HOMING_SWITCH_PULL_OFF_DISTANCE_C2"), 205);
    // -1 marks an unknown name, so it can't serve as a key.
    QCOMPARE(keyFromName("AXIS_MAX_RATE_D"), -1);
}

void TestConfigKeys::typeTableListsExactlyTheKeys()
{
    const QMetaEnum keys = QMetaEnum::fromType<ConfigKeys::Keys>();
    int decimals = 0;
    for (int i = 0; i < keyTypeTableSize; ++i) {
        const KeyTypeRow &row = keyTypeTable[i];
        QVERIFY2(keys.valueToKey(row.key), qPrintable(QString::number(row.key)));
        // Strictly rising keys also rule out duplicate rows.
        if (i > 0)
            QVERIFY2(keyTypeTable[i - 1].key < row.key, qPrintable(QString::number(row.key)));
        QVERIFY(row.type == ValueType::Integer || row.type == ValueType::Decimal);
        decimals += row.type == ValueType::Decimal;
    }
    QCOMPARE(decimals, 150);

    // With the table and the enumeration in step the check says nothing.
    support::MessageLog log;
    checkKeysTable();
    QCOMPARE(log.messages(), QStringList());
}

void TestConfigKeys::typeOfKey_data()
{
    QTest::addColumn<int>("key");
    QTest::addColumn<ValueType>("type");
    // Rows that differ from their neighbours, and a few plain ones.
    const int decimals[] = { 0, 11, 12, 29, 33, 34, 35, 36, 56, 59, 100, 135, 215, 342, 351, 363,
        450, 471, 476, 478, 479, 530, 625, 650, 655 };
    // For example, 476 and 478 are decimal while 477 between them is an integer, so a type can't
    // be inferred from neighbouring keys.
    const int integers[] = { 1, 10, 26, 30, 32, 37, 43, 230, 235, 300, 317, 341, 350, 357, 362, 364,
        365, 380, 452, 470, 477, 480, 500, 640, 660, 665 };
    for (int key : decimals)
        QTest::addRow("%d decimal", key) << key << ValueType::Decimal;
    for (int key : integers)
        QTest::addRow("%d integer", key) << key << ValueType::Integer;
}

void TestConfigKeys::typeOfKey()
{
    QFETCH(int, key);
    QFETCH(ValueType, type);
    QCOMPARE(keyType(key), type);
}

void TestConfigKeys::numbersThatAreNoKeys_data()
{
    QTest::addColumn<int>("number");
    for (int number : { -1, 7, 50, 116, 236, 349, 371, 666, 1000 })
        QTest::addRow("%d", number) << number;
}

void TestConfigKeys::numbersThatAreNoKeys()
{
    QFETCH(int, number);
    QCOMPARE(keyName(number), nullptr);
    // Integer is also the answer for an unknown number, so the type alone doesn't tell whether a
    // key exists; keyName does.
    QCOMPARE(keyType(number), ValueType::Integer);
}

QTEST_GUILESS_MAIN(TestConfigKeys)
#include "tst_configkeys.moc"
