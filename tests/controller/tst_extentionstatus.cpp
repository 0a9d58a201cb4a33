/*
 * Checks how ExtentionStatus follows the extension board through the Xs, Xi and Xo fields of the
 * controller's status lines. Each line is taken as the full picture: a missing field means no
 * board or no set pins, and a signal comes only for what differs from the line before. When
 * several parts change, the signals come in the order inputs, outputs, state. Pins can also be
 * reset from outside without a signal, and the next line is then compared with the cleared pins.
 */
#include "controller/status/devicestatus.h"
#include "controller/status/extentionstatus.h"
#include "controller/status/iostate.h"
#include "support/signalrecorder.h"

#include <QtTest>

using namespace controller;

class TestExtentionStatus : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void update_data();
    void update();
    void changesAreLogged();
    void resetPinsSignalAgainOnTheNextReport();
};

void TestExtentionStatus::update_data()
{
    QTest::addColumn<QStringList>("before");
    QTest::addColumn<QString>("line");
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("inputs");
    QTest::addColumn<QString>("outputs");
    QTest::addColumn<QStringList>("emitted");

    const int idle = DeviceStatus::IDLE;
    const int disconnected = DeviceStatus::DISCONECTED;
    // The 14 unset pins between I1 and I16 leave their separators, 15 blanks in all. Around a
    // single pin there are none, as the "I4" row below shows.
    const QString i1i16 = "I1" + QString(15, ' ') + "I16";
    // before lines | line | board state | inputs | outputs | signals of the line
    QTest::newRow("no board fields at first")
        << QStringList() << "<Idle|MPos:0,0,0>" << disconnected << ""
        << "" << QStringList();
    QTest::newRow("board idle") << QStringList() << "<Idle|Xs:Idle>" << idle << ""
                                << "" << QStringList { "statusChanged" };
    QTest::newRow("board idle again")
        << QStringList { "<Idle|Xs:Idle>" } << "<Idle|Xs:Idle>" << idle << ""
        << "" << QStringList();
    // A state field with an unreadable text still shows that a board is there: the state becomes
    // unknown, not disconnected.
    QTest::newRow("board state no state name")
        << QStringList { "<Idle|Xs:Idle>" } << "<Idle|Xs:Ready>" << int(DeviceStatus::UNKNOWN) << ""
        << "" << QStringList { "statusChanged" };
    // The digits after a letter are read as a whole: "I1I16" is pin 1 and pin 16.
    QTest::newRow("first and last input")
        << QStringList { "<Idle|Xs:Idle>" } << "<Idle|Xs:Idle|Xi:I1I16>" << idle << i1i16 << ""
        << QStringList { "inputsChanged" };
    QTest::newRow("same inputs again")
        << QStringList { "<Idle|Xs:Idle|Xi:I1I16>" } << "<Idle|Xs:Idle|Xi:I1I16>" << idle << i1i16
        << "" << QStringList();
    // A1 is passed over and I2 is still found. The inputs are signalled first although the state
    // field stands before them in the line.
    QTest::newRow("other letters are skipped")
        << QStringList() << "<Idle|Xs:Idle|Xi:A1I2>" << idle << "I2"
        << "" << QStringList { "inputsChanged", "statusChanged" };
    // Pins are taken even when the state field is absent, while the state itself stays
    // disconnected.
    QTest::newRow("outputs without state field")
        << QStringList() << "<Idle|Xo:O3>" << disconnected << ""
        << "O3" << QStringList { "outputsChanged" };
    QTest::newRow("inputs field gone")
        << QStringList { "<Idle|Xs:Idle|Xi:I5>" } << "<Idle|Xs:Idle>" << idle << ""
        << "" << QStringList { "inputsChanged" };
    // With all three fields gone, set pins are cleared and the state drops to disconnected, each
    // with its own signal.
    QTest::newRow("board unplugged")
        << QStringList { "<Idle|Xs:Run|Xi:I5|Xo:O2>" } << "<Idle>" << disconnected << ""
        << "" << QStringList { "inputsChanged", "outputsChanged", "statusChanged" };
    // The I7 under Pn belongs to another field and must not show up among the board's inputs. The
    // comma between O1 and O2 is skipped like any other character.
    QTest::newRow("fields end at the next bar")
        << QStringList() << "<Idle|Xi:I4|Xs:Jog|Xo:O1,O2|Pn:I7>" << int(DeviceStatus::JOG) << "I4"
        << "O1 O2" << QStringList { "inputsChanged", "outputsChanged", "statusChanged" };
}

void TestExtentionStatus::update()
{
    QFETCH(QStringList, before);
    QFETCH(QString, line);
    QFETCH(int, status);
    QFETCH(QString, inputs);
    QFETCH(QString, outputs);
    QFETCH(QStringList, emitted);

    ExtentionStatus board;
    // The earlier lines run before the recorder is attached, so only the signals of the tested
    // line are collected.
    for (const QString &earlier : qAsConst(before))
        board.update(earlier);
    support::SignalRecorder recorder(&board);
    board.update(line);
    QCOMPARE(recorder.names(), emitted);
    QCOMPARE(board.status(), status);
    QCOMPARE(board.inputs()->toString(), inputs);
    QCOMPARE(board.outputs()->toString(), outputs);
}

// There is no comparison at the end: ignoreMessage() itself fails the test when an announced
// message does not appear. Both therefore have to be announced before the update.
void TestExtentionStatus::changesAreLogged()
{
    ExtentionStatus board;
    // The whole state table, in name order.
    QTest::ignoreMessage(QtDebugMsg,
        QRegularExpression(QStringLiteral(R"(^\[ext\.status\] Ext\. board inputs changed: )"
                                          R"(QMap\(\("I1", false\)\("I10", false\).*)"
                                          R"(\("I2", true\).*\("I9", false\)\)$)")));
    QTest::ignoreMessage(QtDebugMsg,
        QRegularExpression(QStringLiteral(R"(^\[ext\.status\] Ext\. board outputs changed: )"
                                          R"(QMap\(.*\("O7", true\).*\)$)")));
    board.update(QStringLiteral("<Idle|Xi:I2|Xo:O7>"));
}

void TestExtentionStatus::resetPinsSignalAgainOnTheNextReport()
{
    ExtentionStatus board;
    const QString line = QStringLiteral("<Idle|Xs:Idle|Xi:I3|Xo:O4>");
    board.update(line);
    // Scripts read every board pin, set or not.
    QCOMPARE(board.inputs()->property("i3"), QVariant(1));
    QCOMPARE(board.inputs()->property("i4"), QVariant(0));
    QCOMPARE(board.outputs()->property("o4"), QVariant(1));

    support::SignalRecorder recorder(&board);
    // A reset clears the pins silently and leaves the board's state as it was.
    board.inputs()->reset();
    board.outputs()->reset();
    QCOMPARE(recorder.names(), QStringList());
    QCOMPARE(board.inputs()->toString(), QString());
    QCOMPARE(board.status(), int(DeviceStatus::IDLE));

    // The same line counts as a change now, since the pins were cleared in between. The state
    // still matches, so statusChanged does not come.
    board.update(line);
    QCOMPARE(recorder.names(), (QStringList { "inputsChanged", "outputsChanged" }));
    QCOMPARE(board.inputs()->property("i3"), QVariant(1));
}

QTEST_GUILESS_MAIN(TestExtentionStatus)
#include "tst_extentionstatus.moc"
