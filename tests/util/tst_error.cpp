/*
 * Checks an error value made up of a code, a category and named extras. The data table fixes which
 * codes count as set and which message and category id go with them. The other tests cover how
 * categories are told apart and that copies stay independent.
 */
#include "support/testcategory.h"
#include "util/error.h"

#include <QtTest>

class TestError : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void errorValues_data();
    void errorValues();
    void categoriesAreToldApartById();
    void extrasAreCopiedWithTheValue();
};

void TestError::errorValues_data()
{
    QTest::addColumn<error::Error>("error");
    QTest::addColumn<bool>("isSet");
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("message");
    QTest::addColumn<quint64>("categoryId");
    const quint64 test = typeId<support::TestCategory>();
    QTest::newRow("default") << error::Error() << false << -1 << QString()
                             << typeId<error::EmptyCategory>();
    // Code 0 is a real error here, not success.
    QTest::newRow("generic") << error::genericError() << true << 0 << "Generic"
                             << typeId<error::GenericCategory>();
    // Only -1 means no error, in any category.
    QTest::newRow("minus one") << support::testError(-1) << false << -1 << "test error -1" << test;
    QTest::newRow("zero") << support::testError(0) << true << 0 << "test error 0" << test;
    QTest::newRow("positive") << support::testError(9) << true << 9 << "test error 9" << test;
    QTest::newRow("other negative")
        << support::testError(-2) << true << -2 << "test error -2" << test;
}

void TestError::errorValues()
{
    QFETCH(error::Error, error);
    // QTEST compares with the named column of the current row, so these columns need no QFETCH.
    QTEST(error.isSet(), "isSet");
    QTEST(error.code(), "code");
    QTEST(error.message(), "message");
    QTEST(error.categoryId(), "categoryId");
    // No row sets an extra, and asking for a missing one gives an invalid QVariant.
    QVERIFY(!error.extra(QStringLiteral("type")).isValid());
}

void TestError::categoriesAreToldApartById()
{
    // Declared before b, which is built from its address, so that it outlives b.
    const support::TestCategory anotherInstance;
    const error::Error a = support::testError(1);
    const error::Error b(1, &anotherInstance);
    // The id follows the category's type; comparing the addresses of the instances could tell
    // these two apart.
    QCOMPARE(a.categoryId(), b.categoryId());
    QVERIFY(a.categoryId() != error::genericError().categoryId());
    QVERIFY(a.categoryId() != error::Error().categoryId());
    // One generic category, whichever error carries it.
    QCOMPARE(error::genericError().category(), error::genericError().category());
}

void TestError::extrasAreCopiedWithTheValue()
{
    error::Error e = support::testError(3);
    e.setExtra(QStringLiteral("command"), QStringLiteral("G0X1"));
    const error::Error copy = e;
    // The copy was taken between the two writes, so it must still hold the first value.
    e.setExtra(QStringLiteral("command"), QStringLiteral("G1Y2"));
    QCOMPARE(e.extra(QStringLiteral("command")).toString(), QStringLiteral("G1Y2"));
    QCOMPARE(copy.extra(QStringLiteral("command")).toString(), QStringLiteral("G0X1"));
    QVERIFY(!copy.extra(QStringLiteral("type")).isValid());
}

QTEST_GUILESS_MAIN(TestError)
#include "tst_error.moc"
