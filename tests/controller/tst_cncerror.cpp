/*
 * Checks how a controller's reply line becomes an error with a code, a type and a text, and what
 * the tables of error and alarm texts answer for known and unknown codes. The reply test goes
 * through error::CommandCategory, while the other tests ask CncError and CncAlarm directly. A
 * function ending in _data fills a table, and Qt Test runs the function of the same name without
 * that ending once per row. QTEST compares a value with the column it names, so the column names
 * must match in both functions.
 */
#include "controller/cncerror.h"
#include "controller/commandcategory.h"

#include <QTest>

class TestCncError : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void replies_data();
    void replies();
    void titles_data();
    void titles();
    void nextCode_data();
    void nextCode();
    void walkOverErrorCodes();
    void probeFailures_data();
    void probeFailures();
};

void TestCncError::replies_data()
{
    QTest::addColumn<QString>("line");
    QTest::addColumn<int>("code");
    // 0 is an error reply and 1 an alarm. Rows without a readable code expect 0 as well, so the
    // type alone does not tell that an error was found.
    QTest::addColumn<int>("type");
    QTest::addColumn<QString>("message");
    QTest::newRow("error:22") << "error:22" << 22 << 0
                              << "Feed rate has not yet been set or is undefined.";
    QTest::newRow("ALARM:2")
        << "ALARM:2" << 2 << 1
        << "Program stopped. Please check maximum travel settings of your machine "
           "under the menu Machine->Properties->Maximum travel. Re-home your "
           "machine to clear alarm.";
    // The expected text comes from CncAlarm::description itself, so this row checks that lower
    // case leads to the same alarm. The row above pins the wording.
    QTest::newRow("alarm:2 lower") << "alarm:2" << 2 << 1 << CncAlarm::description(2);
    QTest::newRow("inside a message")
        << "[MSG:error:9]" << 9 << 0 << "G-code commands are locked out during alarm or jog state.";
    QTest::newRow("unknown alarm") << "ALARM:13" << 13 << 1 << "Unknown alarm code 13.";
    QTest::newRow("unknown error") << "error:99" << 99 << 0 << "Unknown error code 99.";
    // 0 is a code that was read, unlike the -1 of the rows below, yet its message is empty too.
    QTest::newRow("code 0") << "error:0" << 0 << 0 << "";
    QTest::newRow("last error") << "error:70" << 70 << 0 << "Bluetooth initalization failed.";
    QTest::newRow("last alarm") << "ALARM:18" << 18 << 1 << "Encoder error exceeds max value!";
    QTest::newRow("ok") << "ok" << -1 << 0 << "";
    QTest::newRow("empty") << "" << -1 << 0 << "";
    QTest::newRow("letters") << "error:abc" << -1 << 0 << "";
    // The number is larger than a 32-bit int can hold (2147483647), so the line counts as one
    // without a code.
    QTest::newRow("too many digits") << "error:99999999999" << -1 << 0 << "";
}

void TestCncError::replies()
{
    QFETCH(QString, line);
    const error::Error error = error::CommandCategory::fromResponse(line);
    QTEST(error.code(), "code");
    QTEST(error::CommandCategory::type(error), "type");
    QTEST(error.message(), "message");
    // The category is compared only when the error says it is set. A row whose reply sets no error
    // passes without this check.
    if (error.isSet())
        QCOMPARE(error.categoryId(), typeId<error::CommandCategory>());
}

void TestCncError::titles_data()
{
    QTest::addColumn<bool>("alarm");
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("title");
    QTest::newRow("error 0") << false << 0 << "ok";
    QTest::newRow("error 22") << false << 22 << "Undefined feed rate";
    QTest::newRow("error 52") << false << 52 << "Value out of range.";
    // 55 lies in the gap between the codes 54 and 58.
    QTest::newRow("error 55, a gap") << false << 55 << "Unknown error";
    QTest::newRow("alarm 1") << true << 1 << "Limit switch triggered";
    QTest::newRow("alarm 13, past the last") << true << 13 << "Unknown alarm";
    // Alarms have no entry for 0, whereas error 0 has the title "ok".
    QTest::newRow("alarm 0") << true << 0 << "Unknown alarm";
}

void TestCncError::titles()
{
    QFETCH(bool, alarm);
    QFETCH(int, code);
    QTEST(alarm ? CncAlarm::title(code) : CncError::title(code), "title");
}

void TestCncError::nextCode_data()
{
    QTest::addColumn<int>("code");
    QTest::addColumn<int>("next");
    QTest::newRow("across a gap") << 54 << 58;
    QTest::newRow("to the last") << 64 << 70;
    // 71, one past the last code 70, is the end mark of a walk over the codes.
    QTest::newRow("after the last") << 70 << 71;
    // A code that is not in the table gives the end mark, not the next known code 58, so a walk
    // started in a gap stops at once.
    QTest::newRow("unknown code") << 55 << 71;
}

void TestCncError::nextCode()
{
    QFETCH(int, code);
    QTEST(CncError::nextCode(code), "next");
}

void TestCncError::walkOverErrorCodes()
{
    QList<int> codes;
    // The loop stops on exactly 71, so it depends on nextCode reaching that value after the last
    // code.
    for (int code = 0; code != 71; code = CncError::nextCode(code))
        codes.append(code);
    // Index 53 holds code 53, so an ascending walk has no gap before it. Those 53 codes and the 9
    // listed below make 62.
    QCOMPARE(codes.size(), 62);
    QCOMPARE(codes.mid(53), (QList<int> { 53, 54, 58, 60, 61, 62, 63, 64, 70 }));

    int alarms = 0;
    // The comparison adds 1 for a code that has a title of its own. Trying numbers well past the
    // last alarm, 18, also catches an unexpected title there.
    for (int code = 0; code < 100; ++code)
        alarms += CncAlarm::title(code) != QLatin1String("Unknown alarm");
    QCOMPARE(alarms, 16);
}

void TestCncError::probeFailures_data()
{
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("line");
    QTest::addColumn<QString>("first");
    QTest::newRow("5, line known")
        << 5 << "G38.2Z-50F100"
        << "Probe fail: no contact within the travel of \"G38.2Z-50F100\".";
    QTest::newRow("5, line not known")
        << 5 << QString() << "Probe fail: no contact within the programmed travel.";
    // For alarm 4 the probe word decides the text: G38.3 moves towards the work, so contact at the
    // start is the failure, while G38.4 moves away and fails when there is no contact. Without the
    // line neither can be claimed, hence the neutral text below.
    QTest::newRow("4, towards the work")
        << 4 << "G38.3Z-5"
        << "Probe fail: the probe was already in contact when \"G38.3Z-5\" started.";
    QTest::newRow("4, away from it")
        << 4 << "G38.4Z5"
        << "Probe fail: the probe was not in contact when \"G38.4Z5\" started.";
    QTest::newRow("4, line not known")
        << 4 << QString() << "Probe fail: the probe was not in the state its move starts from.";
    // Alarms other than 4 and 5 give an empty text, even when a probe line is passed.
    QTest::newRow("other alarm") << 1 << "G38.2Z-50F100" << QString();
}

// The probe alarms say what failed and send the operator to the unlock, not
// to a homing the machine may not have.
void TestCncError::probeFailures()
{
    QFETCH(int, code);
    QFETCH(QString, line);
    QFETCH(QString, first);
    // Splitting an empty text still yields one empty entry, so first() is valid for the row
    // without a message.
    const QStringList text = CncAlarm::probeFailure(code, line).split(QLatin1Char('\n'));
    QCOMPARE(text.first(), first);
    // value(1) gives an empty string when there is no second line, so a missing hint shows up as a
    // failed comparison and not as an index out of range.
    if (!first.isEmpty())
        QCOMPARE(text.value(1),
            QStringLiteral("Check the probe and its connection, then unlock the machine."));
}

// The guiless main creates a QCoreApplication, so the test needs no display. The moc file is
// included below because the Q_OBJECT class is defined in a .cpp file.
QTEST_GUILESS_MAIN(TestCncError)
#include "tst_cncerror.moc"
