/*
 * Checks small free helpers against tables of input and expected output: time and size texts,
 * angle arithmetic and conversions between number and string lists. It also checks the data
 * directory path and the test for the GUI thread. Several slots bear the name of the function they
 * check, so inside the class those functions are called with a leading :: to get past the slot.
 * The path tests rely on the application names that initTestCase sets.
 */
#include "util/angles.h"
#include "util/datalocation.h"
#include "util/guithread.h"
#include "util/stringlists.h"
#include "util/textformat.h"

#include <QCoreApplication>
#include <QThread>
#include <QtTest>

#include <climits>

class TestTextFormat : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // QtTest runs this slot once before all the tests.
    void initTestCase();

    void msToTimeText_data();
    void msToTimeText();

    void formatSize_data();
    void formatSize();

    void normalizeAngle_data();
    void normalizeAngle();
    void angleDistance_data();
    void angleDistance();

    void intListToStringList();
    void stringListToIntList_data();
    void stringListToIntList();

    void dataLocationUsesApplicationNames();
    void dataLocationIsTrimmed();

    void isGuiThread();
};

void TestTextFormat::initTestCase()
{
    // Both names become directories in the data path, and dataLocationIsTrimmed compares against
    // them literally.
    QCoreApplication::setOrganizationName(QStringLiteral("CncTestOrg"));
    QCoreApplication::setApplicationName(QStringLiteral("CncTestApp"));
}

void TestTextFormat::msToTimeText_data()
{
    QTest::addColumn<qint64>("ms");
    QTest::addColumn<QString>("text");

    QTest::newRow("zero") << qint64(0) << QStringLiteral("00:00:00");
    QTest::newRow("five seconds") << qint64(5000) << QStringLiteral("00:00:05");
    QTest::newRow("milliseconds truncated") << qint64(1999) << QStringLiteral("00:00:01");
    // 3599999 ms is cut to 3599 whole seconds, so 59:59; rounding would give 01:00:00.
    QTest::newRow("last millisecond of the hour") << qint64(3599999) << QStringLiteral("00:59:59");
    // 90061 seconds are 25 hours (90000), one minute and one second.
    QTest::newRow("hours not wrapped at a day") << qint64(90061000) << QStringLiteral("25:01:01");
    // Two digits are the least width of the hours, not a limit.
    QTest::newRow("three-digit hours") << qint64(360000000) << QStringLiteral("100:00:00");
}

void TestTextFormat::msToTimeText()
{
    QFETCH(qint64, ms);
    QFETCH(QString, text);

    // Without the :: the name would find this slot, which takes no arguments.
    QCOMPARE(::msToTimeText(ms), text);
}

void TestTextFormat::formatSize_data()
{
    QTest::addColumn<int>("bytes");
    QTest::addColumn<QString>("text");

    QTest::newRow("zero") << 0 << QStringLiteral("0.00 bytes");
    QTest::newRow("bytes") << 512 << QStringLiteral("512.00 bytes");
    // The unit changes at exactly 1024, so 1023 is still written in bytes.
    QTest::newRow("just below a kilobyte") << 1023 << QStringLiteral("1023.00 bytes");
    QTest::newRow("one kilobyte") << 1024 << QStringLiteral("1.00 Kb");
    QTest::newRow("fractional kilobytes") << 1536 << QStringLiteral("1.50 Kb");
    QTest::newRow("one megabyte") << 1048576 << QStringLiteral("1.00 Mb");
    QTest::newRow("one gigabyte") << 1073741824 << QStringLiteral("1.00 Gb");
    // 2147483647 / 1073741824 is just under 2 and rounds up to 2.00 with two decimals.
    QTest::newRow("largest count") << INT_MAX << QStringLiteral("2.00 Gb");
    // The unit is chosen by the signed value and not by its magnitude: -2048 is below 1024, so it
    // is not scaled.
    QTest::newRow("negative stays in bytes") << -2048 << QStringLiteral("-2048.00 bytes");
}

void TestTextFormat::formatSize()
{
    QFETCH(int, bytes);
    QFETCH(QString, text);

    QCOMPARE(::formatSize(bytes), text);
}

void TestTextFormat::normalizeAngle_data()
{
    QTest::addColumn<double>("angle");
    QTest::addColumn<double>("normalized");

    QTest::newRow("zero") << 0.0 << 0.0;
    QTest::newRow("inside the range") << 359.5 << 359.5;
    // The range is half open: 0 belongs to it and 360 does not.
    QTest::newRow("full turn") << 360.0 << 0.0;
    QTest::newRow("two full turns") << 720.0 << 0.0;
    QTest::newRow("more than a turn") << 725.25 << 5.25;
    QTest::newRow("negative quarter") << -90.0 << 270.0;
    QTest::newRow("negative full turn") << -360.0 << 0.0;
    QTest::newRow("just below zero") << -0.5 << 359.5;
    // Three turns are needed to get into the range: -725 + 1080 = 355.
    QTest::newRow("more than a negative turn") << -725.0 << 355.0;
    // Adding 360 to -1e-20 gives exactly 360.0 in a double, which is outside the range, so the
    // result has to be folded to 0 once more.
    QTest::newRow("tiny negative rounds to 360") << -1e-20 << 0.0;
}

void TestTextFormat::normalizeAngle()
{
    QFETCH(double, angle);
    QFETCH(double, normalized);

    // QCOMPARE compares doubles with a relative tolerance, which shrinks to nothing at zero. The
    // rows that expect 0.0 therefore accept only an exact zero.
    QCOMPARE(::normalizeAngle(angle), normalized);
}

void TestTextFormat::angleDistance_data()
{
    QTest::addColumn<double>("a");
    QTest::addColumn<double>("b");
    QTest::addColumn<double>("distance");

    // The plain difference is 340, more than half a turn, so the way across zero counts: 360 - 340
    // = 20.
    QTest::newRow("across zero") << 10.0 << 350.0 << 20.0;
    QTest::newRow("across zero, other order") << 350.0 << 10.0 << 20.0;
    QTest::newRow("same angle") << 90.0 << 90.0 << 0.0;
    QTest::newRow("direct way shorter") << 0.0 << 90.0 << 90.0;
    QTest::newRow("opposite") << 0.0 << 180.0 << 180.0;
    // The difference is 200, so the other way round is shorter: 360 - 200 = 160.
    QTest::newRow("round the back shorter") << 100.0 << 300.0 << 160.0;
}

void TestTextFormat::angleDistance()
{
    QFETCH(double, a);
    QFETCH(double, b);
    QFETCH(double, distance);

    QCOMPARE(::angleDistance(a, b), distance);
}

void TestTextFormat::intListToStringList()
{
    // The two limits of int show that the sign and all ten digits survive.
    QCOMPARE(::intListToStringList({ 7, 0, -3, INT_MAX, INT_MIN }),
        QStringList({ QStringLiteral("7"), QStringLiteral("0"), QStringLiteral("-3"),
            QStringLiteral("2147483647"), QStringLiteral("-2147483648") }));
    QCOMPARE(::intListToStringList({}), QStringList());
}

void TestTextFormat::stringListToIntList_data()
{
    QTest::addColumn<QStringList>("texts");
    QTest::addColumn<QList<int>>("numbers");

    // A text that fails to convert keeps its place as 0, so the result is as long as the input and
    // the indexes still match.
    QTest::newRow("non-number gives zero")
        << QStringList { QStringLiteral("7"), QStringLiteral("x"), QStringLiteral("-3") }
        << QList<int> { 7, 0, -3 };
    // Decimal only: no octal or hexadecimal prefixes.
    QTest::newRow("leading zero is decimal")
        << QStringList { QStringLiteral("010") } << QList<int> { 10 };
    QTest::newRow("hexadecimal prefix is not a number")
        << QStringList { QStringLiteral("0x10") } << QList<int> { 0 };
    QTest::newRow("trailing garbage is not a number")
        << QStringList { QStringLiteral("12abc"), QString() } << QList<int> { 0, 0 };
    // One more than INT_MAX: the result is 0, neither wrapped to a negative number nor clamped.
    QTest::newRow("out of range is not a number")
        << QStringList { QStringLiteral("2147483648") } << QList<int> { 0 };
    QTest::newRow("empty") << QStringList() << QList<int>();
}

void TestTextFormat::stringListToIntList()
{
    QFETCH(QStringList, texts);
    QFETCH(QList<int>, numbers);

    QCOMPARE(::stringListToIntList(texts), numbers);
}

void TestTextFormat::dataLocationUsesApplicationNames()
{
    const QString location = dataLocation();
    QVERIFY(!location.isEmpty());
    QCOMPARE(location, location.trimmed());
    QVERIFY2(location.contains(QCoreApplication::applicationName()), qPrintable(location));
    QCOMPARE(location, QStandardPaths::writableLocation(QStandardPaths::AppLocalDataLocation));
}

void TestTextFormat::dataLocationIsTrimmed()
{
    // The environment belongs to the whole process, so the old value is put back below. qgetenv
    // gives an empty array both for an unset and for an empty variable, hence the separate flag.
    const QByteArray previous = qgetenv("XDG_DATA_HOME");
    const bool hadPrevious = qEnvironmentVariableIsSet("XDG_DATA_HOME");
    // The two leading spaces are what dataLocation has to remove.
    qputenv("XDG_DATA_HOME", "  /tmp/cnc-data-home");

    const QString location = dataLocation();

    // Restored before the comparison, because a failing QCOMPARE returns from the function at once
    // and would leave the changed value to later tests.
    if (hadPrevious)
        qputenv("XDG_DATA_HOME", previous);
    else
        qunsetenv("XDG_DATA_HOME");

    QCOMPARE(location, QStringLiteral("/tmp/cnc-data-home/CncTestOrg/CncTestApp"));
}

void TestTextFormat::isGuiThread()
{
    QVERIFY(::isGuiThread());

    // Starts as true, so only a worker that really ran and got false can pass the check.
    bool inWorker = true;
    QScopedPointer<QThread> worker(QThread::create([&inWorker] { inWorker = ::isGuiThread(); }));
    worker->start();
    // Once the wait has succeeded the worker has ended, so reading inWorker no longer races with
    // its write.
    QVERIFY(worker->wait(10000));
    QCOMPARE(inWorker, false);
}

QTEST_GUILESS_MAIN(TestTextFormat)
#include "tst_textformat.moc"
