#include "support/testcategory.h"
#include "util/error.h"

#include <QtTest>

class TestError : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void defaultErrorIsNotSet();
    void onlyMinusOneMeansNoError_data();
    void onlyMinusOneMeansNoError();
    void genericErrorIsCodeZeroInOneCategory();
    void categoriesAreToldApartById();
    void extrasAreCopiedWithTheValue();
};

void TestError::defaultErrorIsNotSet()
{
    const error::Error none;
    QVERIFY(!none.isSet());
    QCOMPARE(none.code(), -1);
    QCOMPARE(none.categoryId(), 0xA19C66205782FEB7ull);
    QCOMPARE(none.message(), QString());
    QVERIFY(!none.extra(QStringLiteral("type")).isValid());
}

void TestError::onlyMinusOneMeansNoError_data()
{
    QTest::addColumn<int>("code");
    QTest::addColumn<bool>("isSet");
    QTest::newRow("minus one") << -1 << false;
    QTest::newRow("zero") << 0 << true;
    QTest::newRow("positive") << 9 << true;
    QTest::newRow("other negative") << -2 << true;
}

void TestError::onlyMinusOneMeansNoError()
{
    QFETCH(int, code);
    QFETCH(bool, isSet);
    const error::Error e = support::testError(code);
    QCOMPARE(e.isSet(), isSet);
    QCOMPARE(e.code(), code);
    QCOMPARE(e.message(), QStringLiteral("test error %1").arg(code));
}

void TestError::genericErrorIsCodeZeroInOneCategory()
{
    const error::Error first = error::genericError();
    const error::Error second = error::genericError();
    QVERIFY(first.isSet());
    QCOMPARE(first.code(), 0);
    QCOMPARE(first.message(), QStringLiteral("Generic"));
    QCOMPARE(first.categoryId(), typeId<error::GenericCategory>());
    QCOMPARE(first.category(), second.category());
}

void TestError::categoriesAreToldApartById()
{
    const support::TestCategory anotherInstance;
    const error::Error a = support::testError(1);
    const error::Error b(1, &anotherInstance);
    QCOMPARE(a.categoryId(), b.categoryId());
    QVERIFY(a.categoryId() != error::genericError().categoryId());
    QVERIFY(a.categoryId() != error::Error().categoryId());
}

void TestError::extrasAreCopiedWithTheValue()
{
    error::Error e = support::testError(3);
    e.setExtra(QStringLiteral("command"), QStringLiteral("G0X1"));
    const error::Error copy = e;
    e.setExtra(QStringLiteral("command"), QStringLiteral("G1Y2"));
    QCOMPARE(e.extra(QStringLiteral("command")).toString(), QStringLiteral("G1Y2"));
    QCOMPARE(copy.extra(QStringLiteral("command")).toString(), QStringLiteral("G0X1"));
    QVERIFY(!copy.extra(QStringLiteral("type")).isValid());
}

QTEST_GUILESS_MAIN(TestError)
#include "tst_error.moc"
