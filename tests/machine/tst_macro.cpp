/*
 * Checks the state of a default Macro and of a filled one, and the text that streaming a Macro to
 * QDebug gives.
 */
#include "machine/macro.h"

#include <QDebug>
#include <QTest>

class TestMacro : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void defaults();
    void debugText_data();
    void debugText();
};

void TestMacro::defaults()
{
    const Macro empty;
    QVERIFY(empty.id().isNull());
    QCOMPARE(empty.baseId(), 0);
    QVERIFY(empty.isCommon());
    QVERIFY(empty.isShown());
    QVERIFY(!empty.isHidden());
    QVERIFY(!empty.isTemporary());

    // Of the three flags only the first is set, and it comes back through isHidden(). The 7
    // returns as baseId() and the final 4 as controllerId().
    const Macro full(QUuid::createUuid(), 7, 2, QStringLiteral("probe"), QString(), QString(), true,
        false, false, 4);
    QCOMPARE(full.baseId(), 7);
    QVERIFY(full.isHidden());
    QVERIFY(!full.isCommon());
    QVERIFY(!full.isShown());
    QCOMPARE(full.controllerId(), 4);
    QVERIFY(!full.isTemporary());
}

void TestMacro::debugText_data()
{
    QTest::addColumn<QString>("script");
    QTest::addColumn<bool>("hidden");
    QTest::addColumn<QString>("end");

    QTest::newRow("hidden") << "G0 X1" << true << ", script:G0 X1, hidden:1}";
    QTest::newRow("shown") << "G0 X1" << false << ", script:G0 X1, hidden:0}";
    // Chained QString::arg() calls would replace a %1 brought in by an earlier argument, so the
    // script must come through unchanged.
    QTest::newRow("placeholders in the script stay")
        << "print('%1 %2')" << true << ", script:print('%1 %2'), hidden:1}";
}

void TestMacro::debugText()
{
    QFETCH(QString, script);
    QFETCH(bool, hidden);

    const QUuid id = QUuid::createUuid();
    Macro macro(id, 12, 3, QStringLiteral("Corner"), QStringLiteral("finds a corner"), script);
    macro.setHidden(hidden);
    QString text;
    QDebug(&text).nospace() << macro;

    // The id is random, so the expected start is built from it. Only the start and the end are
    // compared; what stands between them is left open.
    const QString start = QStringLiteral("Macro{id:") + id.toString(QUuid::WithBraces)
        + QStringLiteral(", index:3, name:Corner, description:finds a corner");
    QVERIFY2(text.startsWith(start), qPrintable(text));
    QFETCH(QString, end);
    QVERIFY2(text.endsWith(end), qPrintable(text));
}

QTEST_APPLESS_MAIN(TestMacro)

#include "tst_macro.moc"
