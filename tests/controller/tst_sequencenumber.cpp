/*
 * Checks how commands are framed with a number for the wire and how replies are matched back to
 * them by that number. Each test has its own SequenceNumber, so numbering starts again at 1. A
 * number stays taken only while someone still holds the command it was given to; tests keep or
 * drop their TCommand to hold or free a number. Replies are built as decoded text and go through
 * parseNumber or takeCommand.
 */
#include "controller/sendqueuecategory.h"
#include "controller/sequencenumber.h"
#include "support/eventloop.h"

#include <QTest>

using namespace controller;
using namespace controller::command;

namespace {

// The wire's frame byte 0xC0 is not valid UTF-8, so in decoded reply text it shows as U+FFFD.
const QString replacement = QString(QChar::ReplacementCharacter);

QString framedReply(const QString &text, const QString &digits)
{
    return text + replacement + digits + replacement;
}

TCommand line(const QString &text = QStringLiteral("g0")) { return Command::create(text); }

} // namespace

class TestSequenceNumber : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void framesOnTheWire();
    void numbersWrapAndSkipHeldOnes();
    void realtimeBytesGoUnframed();
    void allNumbersHeldFailsTheFrame();
    void lineBreakInsideFailsTheFrame();
    void parseNumber_data();
    void parseNumber();
    void takeCommand();
    void lateReplies();
};

void TestSequenceNumber::framesOnTheWire()
{
    SequenceNumber numbers;
    const TCommand settings = line(QStringLiteral("$$"));
    // Neither a number nor the -1 for "none", so the check below proves that frame wrote it.
    int number = -2;
    QCOMPARE(numbers.frame(settings, &number), QByteArray::fromHex("2424C0303031C00D"));
    QCOMPARE(number, 1);
    QCOMPARE(SequenceNumber::wireSize(settings), 8);

    const TCommand next = line();
    // The literal is split because a hex escape takes every hex digit that follows: "\xC0002"
    // would be one oversized character.
    QCOMPARE(numbers.frame(next, &number),
        QByteArray("G0\xC0"
                   "002\xC0\r"));
    QCOMPARE(number, 2);
}

void TestSequenceNumber::numbersWrapAndSkipHeldOnes()
{
    SequenceNumber numbers;
    int number = -1;
    TCommand held;
    QList<int> given;
    for (int i = 1; i <= 257; ++i) {
        TCommand command = line();
        numbers.frame(command, &number);
        given.append(number);
        if (number == 2)
            held = command; // keeps 2 taken for the next round
    }
    // Index 253 is the 254th command: numbers run 1 to 255, then 0, then 1 again.
    QCOMPARE(given.mid(253, 4), (QList<int> { 254, 255, 0, 1 }));
    TCommand after = line();
    numbers.frame(after, &number);
    QCOMPARE(number, 3);
    held.reset();
    // `after` holds 3, so 254 frames give 4 to 255, then 0 and 1.
    for (int i = 0; i < 254; ++i) {
        TCommand command = line();
        numbers.frame(command, &number);
    }
    QCOMPARE(number, 1);
    numbers.frame(line(), &number);
    QCOMPARE(number, 2);
}

void TestSequenceNumber::realtimeBytesGoUnframed()
{
    SequenceNumber numbers;
    const TCommand reset = SharedPtrDelayedDelete::makeShared<Command>(
        '\x18', QStringLiteral("[CTRL+X]"), CommandContext::Ptr());
    // Starts at a valid number, so that -1 can only come from frame.
    int number = 0;
    QCOMPARE(numbers.frame(reset, &number), QByteArray("\x18"));
    QCOMPARE(number, -1);
    QCOMPARE(SequenceNumber::wireSize(reset), 1);
    QCOMPARE(SequenceNumber::frameOverhead(reset), 0);
}

void TestSequenceNumber::allNumbersHeldFailsTheFrame()
{
    SequenceNumber numbers;
    QList<TCommand> held;
    int number = -1;
    for (int i = 0; i < SequenceNumber::numberCount; ++i) {
        held.append(line());
        numbers.frame(held.last(), &number);
    }
    error::Error error;
    QCOMPARE(numbers.frame(line(), &number, &error), QByteArray());
    QCOMPARE(number, -1);
    QCOMPARE(error.categoryId(), error::SendQueueCategory::TypeId);
    QCOMPARE(error.code(), int(error::SendQueueCategory::NoFreeSequenceNumber));

    // Numbers were given from 1, so index 7 holds 8, the one number the search can then find.
    held.removeAt(7); // frees number 8
    QVERIFY(!numbers.frame(line(), &number, &error).isEmpty());
    QCOMPARE(number, 8);
}

void TestSequenceNumber::lineBreakInsideFailsTheFrame()
{
    SequenceNumber numbers;
    int number = 0;
    for (const char *text : { "g0\rg1", "g0\ng1" }) {
        error::Error error;
        QCOMPARE(numbers.frame(line(QString::fromLatin1(text)), &number, &error), QByteArray());
        QCOMPARE(number, -1);
        QCOMPARE(error.code(), int(error::SendQueueCategory::LineBreakInCommand));
        QVERIFY(error.message().contains(QLatin1String("line break")));
    }
    QCOMPARE(numbers.nextNumber(), 1); // no number was used up
}

void TestSequenceNumber::parseNumber_data()
{
    QTest::addColumn<QString>("reply");
    QTest::addColumn<int>("number");
    QTest::newRow("ok 001") << framedReply("ok", "001") << 1;
    QTest::newRow("error 255") << framedReply("error:22", "255") << 255;
    // Parsing checks the form only; takeCommand below is what turns 999 away.
    QTest::newRow("above range") << framedReply("ok", "999") << 999;
    QTest::newRow("one digit") << framedReply("ok", "7") << -1;
    QTest::newRow("frame not at end") << framedReply("ok", "007") + "x" << -1;
    QTest::newRow("no frame") << "ok" << -1;
    // Arabic-Indic digits, which QChar::isDigit accepts, must not count as a number.
    QTest::newRow("not ascii digits")
        << framedReply("ok", QStringLiteral("\u0661\u0662\u0663")) << -1;
    QTest::newRow("frame only") << framedReply("", "042") << 42;
}

void TestSequenceNumber::parseNumber()
{
    QFETCH(QString, reply);
    QTEST(SequenceNumber::parseNumber(reply), "number");
}

void TestSequenceNumber::takeCommand()
{
    SequenceNumber numbers;
    int number = 0;
    const TCommand command = line();
    numbers.frame(command, &number);

    QString reply = framedReply("ok", "001");
    QCOMPARE(numbers.takeCommand(reply), command);
    QCOMPARE(reply, QStringLiteral("ok"));

    // A number not given out, one out of range and no frame at all: each gives null and leaves the
    // reply whole, so that it can still be handled as it came.
    for (QString untouched :
        { framedReply("ok", "002"), framedReply("ok", "999"), QStringLiteral("ok") }) {
        const QString before = untouched;
        QVERIFY(numbers.takeCommand(untouched).isNull());
        QCOMPARE(untouched, before);
    }
}

void TestSequenceNumber::lateReplies()
{
    SequenceNumber numbers;
    int number = 0;
    TCommand first = line();
    numbers.frame(first, &number);
    first.reset(); // done: number 1 is free again

    QString late = framedReply("ok", "001");
    QVERIFY(numbers.takeCommand(late).isNull());
    QCOMPARE(late, framedReply("ok", "001"));

    // Once 1 is given to a newer command, the late reply is taken as its.
    for (int i = 0; i < 255; ++i)
        numbers.frame(line(), &number);
    // The loop used 2 to 255 and then 0, each freed at once, so the next number is 1.
    const TCommand newer = line();
    numbers.frame(newer, &number);
    QCOMPARE(number, 1);
    QCOMPARE(numbers.takeCommand(late), newer);
    support::runDeferredDeletes();
}

QTEST_GUILESS_MAIN(TestSequenceNumber)
#include "tst_sequencenumber.moc"
