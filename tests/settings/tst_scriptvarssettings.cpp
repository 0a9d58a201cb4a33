/*
 * Checks how script variables are stored in the script_vars table and read back. init() opens a
 * fresh database before each test body and cleanup() drops it. The tests write through temporary
 * ScriptVarsSettings objects, then read through the same class or with plain SQL on m_db.
 */
#include "settings/database/scriptvarssettings.h"
#include "testdatabase.h"

#include <QtTest>

class TestScriptVarsSettings : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();

    void listIsStoredAsItsDataStream();
    void valuesRoundTrip_data();
    void valuesRoundTrip();
    void savingAgainKeepsTheRow();
    void valueWithoutTypeDeletes();

private:
    std::unique_ptr<TestDatabase> m_db;
};

void TestScriptVarsSettings::init()
{
    m_db = std::make_unique<TestDatabase>();
    QVERIFY(m_db->open());
}

void TestScriptVarsSettings::cleanup() { m_db.reset(); }

void TestScriptVarsSettings::listIsStoredAsItsDataStream()
{
    const QVariantList list { 1.0, QStringLiteral("a") };
    ScriptVarsSettings().setVar(QStringLiteral("params"), list);
    // Compares the raw column bytes, so a changed stream layout fails here even while writing and
    // reading still agree with each other.
    QCOMPARE(m_db->value(QStringLiteral("SELECT value FROM script_vars")).toByteArray().toHex(' '),
        QByteArray("00 00 00 09 00 00 00 00 02 00 00 00 06 00 3f f0 00 00 00 00 00 00 00 00 00 "
                   "0a 00 00 00 00 02 00 61"));
    QCOMPARE(ScriptVarsSettings().var(QStringLiteral("params")), QVariant(list));
}

void TestScriptVarsSettings::valuesRoundTrip_data()
{
    QTest::addColumn<QVariant>("value");
    QTest::addColumn<QVariant>("expected");
    QTest::newRow("string") << QVariant(QStringLiteral("done")) << QVariant(QStringLiteral("done"));
    QTest::newRow("real") << QVariant(-12.25) << QVariant(-12.25);
    // The table does not keep the bool type, so true returns as a 64-bit integer and the two
    // columns differ.
    QTest::newRow("bool comes back as 1") << QVariant(true) << QVariant(qlonglong(1));
    const QStringList strings { QStringLiteral("x"), QString() };
    QTest::newRow("string list") << QVariant(strings) << QVariant(strings);
}

void TestScriptVarsSettings::valuesRoundTrip()
{
    QFETCH(QVariant, value);
    QFETCH(QVariant, expected);
    ScriptVarsSettings().setVar(QStringLiteral("v"), value);
    QCOMPARE(ScriptVarsSettings().var(QStringLiteral("v")), expected);
    // vars() must hold this one name, which also shows that no earlier row is left over.
    QCOMPARE(ScriptVarsSettings().vars(), (QHash<QString, QVariant> { { "v", expected } }));
}

void TestScriptVarsSettings::savingAgainKeepsTheRow()
{
    ScriptVarsSettings().setVar(QStringLiteral("other"), 1);
    ScriptVarsSettings().setVar(QStringLiteral("x"), 5);
    // The id is taken before the second save; replacing the row instead of updating it would give
    // another id.
    const QVariant id = m_db->value(QStringLiteral("SELECT id FROM script_vars WHERE name = 'x'"));
    ScriptVarsSettings().setVar(QStringLiteral("x"), 5);
    ScriptVarsSettings().setVar(QStringLiteral("X"), 6);
    QCOMPARE(m_db->rows(QStringLiteral("SELECT id, value FROM script_vars WHERE name = 'x'")),
        (QList<QVariantList> { { id, 5 } }));
    // Names are case-sensitive: other, x and X make three, and X with 6 leaves x at 5.
    QCOMPARE(ScriptVarsSettings().vars().size(), 3);
}

void TestScriptVarsSettings::valueWithoutTypeDeletes()
{
    ScriptVarsSettings().setVar(QStringLiteral("x"), 5);
    ScriptVarsSettings().setVar(QStringLiteral("x"), QVariant());
    // Clearing a name that was not stored must not create a row.
    ScriptVarsSettings().setVar(QStringLiteral("never"), QVariant());
    QCOMPARE(m_db->value(QStringLiteral("SELECT COUNT(*) FROM script_vars")).toInt(), 0);
    QVERIFY(!ScriptVarsSettings().var(QStringLiteral("x")).isValid());
}

QTEST_GUILESS_MAIN(TestScriptVarsSettings)
#include "tst_scriptvarssettings.moc"
