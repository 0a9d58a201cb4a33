/*
 * Checks the table behind DeviceStatus: the texts of GRBL status reports, the numbers and display
 * names of the states, and their sorting into rest, held and motion. A report text is turned into
 * a state by an exact match, and whatever does not match becomes Unknown, which is 0. The
 * enumeration and the table of names are separate lists, so one test holds them together. A new
 * state therefore needs an entry in both, new counts here and a place among the kinds.
 */
#include "controller/status/devicestatus.h"

#include <QMetaEnum>
#include <QtTest>

using controller::DeviceStatus;

class TestDeviceStatus : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void fromReportText_data();
    void fromReportText();
    void displayNames();
    void enumerationMatchesTheTable();
    void restAndMotionAsGrblMeansThem_data();
    void restAndMotionAsGrblMeansThem();
};

void TestDeviceStatus::fromReportText_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("status");
    QTest::newRow("Idle") << "Idle" << int(DeviceStatus::IDLE);
    QTest::newRow("Hold:0") << "Hold:0" << int(DeviceStatus::HOLD0);
    QTest::newRow("Hold:1") << "Hold:1" << int(DeviceStatus::HOLD1);
    // The numbers are written out here to pin the values themselves: Jog is 10 and parts Door:0 at
    // 9 from Door:1 at 11.
    QTest::newRow("Jog between the doors") << "Jog" << 10;
    QTest::newRow("Door:0") << "Door:0" << 9;
    QTest::newRow("Door:1") << "Door:1" << 11;
    QTest::newRow("Door:3") << "Door:3" << 13;
    QTest::newRow("Door:4") << "Door:4" << 14;
    QTest::newRow("the controller's spelling") << "Disconected" << 15;
    QTest::newRow("GRBL's sleep, after the others") << "Sleep" << 16;
    QTest::newRow("Unknown") << "Unknown" << 0;
    // Hold and Door need their sub-state; the bare word is not taken for sub-state 0.
    QTest::newRow("hold without sub-state") << "Hold" << 0;
    QTest::newRow("door without sub-state") << "Door" << 0;
    QTest::newRow("door sub-state above 4") << "Door:5" << 0;
    // The whole text has to match, including case and blanks; nothing is trimmed or completed.
    QTest::newRow("lower case") << "idle" << 0;
    QTest::newRow("leading blank") << " Idle" << 0;
    QTest::newRow("no prefix match") << "Idl" << 0;
    QTest::newRow("correct spelling is not a state") << "Disconnected" << 0;
    QTest::newRow("empty") << "" << 0;
}

void TestDeviceStatus::fromReportText()
{
    QFETCH(QString, text);
    QFETCH(int, status);
    QCOMPARE(int(DeviceStatus::fromReportText(text)), status);
}

void TestDeviceStatus::displayNames()
{
    // The sub-state is dropped for display, so several states share one name and a display name
    // cannot be turned back into a state.
    QCOMPARE(DeviceStatus::displayName(DeviceStatus::HOLD0), QStringLiteral("Hold"));
    QCOMPARE(DeviceStatus::displayName(DeviceStatus::HOLD1), QStringLiteral("Hold"));
    // The door states are not consecutive: 10 is left out because it is Jog.
    for (int door : { 9, 11, 12, 13, 14 })
        QCOMPARE(DeviceStatus::displayName(door), QStringLiteral("Door"));
    QCOMPARE(DeviceStatus::displayName(DeviceStatus::JOG), QStringLiteral("Jog"));
    QCOMPARE(DeviceStatus::displayName(DeviceStatus::DISCONECTED), QStringLiteral("Disconected"));
    QCOMPARE(DeviceStatus::displayName(DeviceStatus::SLEEP), QStringLiteral("Sleep"));
    // The states run from 0 to 16, so 17 and -1 are the nearest numbers outside. They give an
    // empty name.
    QCOMPARE(DeviceStatus::displayName(17), QString());
    QCOMPARE(DeviceStatus::displayName(-1), QString());
}

void TestDeviceStatus::enumerationMatchesTheTable()
{
    const QMetaEnum statuses = QMetaEnum::fromType<DeviceStatus::Status>();
    const DeviceStatus::Names names = DeviceStatus::names();
    QCOMPARE(statuses.keyCount(), 17);
    QCOMPARE(names.size(), 17);
    QStringList reportTexts;
    for (int i = 0; i < statuses.keyCount(); ++i) {
        // Position and value agree, so the numbers run from 0 without gaps and can serve as keys
        // of the table.
        QCOMPARE(statuses.value(i), i);
        QVERIFY(names.contains(i));
        reportTexts.append(names.value(i).first);
    }
    QCOMPARE(QByteArray(statuses.key(10)), QByteArray("JOG"));
    QCOMPARE(QByteArray(statuses.key(15)), QByteArray("DISCONECTED"));
    // Two states with the same report text would shrink the list below 17, and the text could then
    // stand for only one of them.
    reportTexts.removeDuplicates();
    QCOMPARE(reportTexts.size(), 17);
}

void TestDeviceStatus::restAndMotionAsGrblMeansThem_data()
{
    QTest::addColumn<QString>("text");
    // "rest", "held" (a completed hold, which is rest too), "motion" or "".
    QTest::addColumn<QString>("kind");
    const QStringList rest { "Idle", "Alarm", "Check", "Sleep" };
    const QStringList held { "Hold:0", "Queue", "Door:0", "Door:1" };
    const QStringList motion { "Run", "Jog", "Home", "Hold:1", "Door:2", "Door:3", "Door:4" };
    for (const QString &text : rest)
        QTest::newRow(qPrintable(text)) << text << "rest";
    for (const QString &text : held)
        QTest::newRow(qPrintable(text)) << text << "held";
    for (const QString &text : motion)
        QTest::newRow(qPrintable(text)) << text << "motion";
    QTest::newRow("Unknown") << "Unknown"
                             << "";
    QTest::newRow("Disconected") << "Disconected"
                                 << "";
    // The empty text marks the row that checks the whole table; its kind column carries the
    // expected number of states instead of a kind.
    QTest::newRow("every state sorted") << QString() << QString::number(17);
}

void TestDeviceStatus::restAndMotionAsGrblMeansThem()
{
    QFETCH(QString, text);
    QFETCH(QString, kind);
    if (text.isEmpty()) {
        // Each state is rest, motion or neither, never two of them.
        const DeviceStatus::Names names = DeviceStatus::names();
        QCOMPARE(QString::number(names.size()), kind);
        // Goes through the table itself, so a state that has no row of its own is checked as well.
        for (auto it = names.cbegin(); it != names.cend(); ++it) {
            const auto state = DeviceStatus::Status(it.key());
            QVERIFY2(!(DeviceStatus::isRest(state) && DeviceStatus::isMotion(state)),
                qPrintable(it->first));
            // Held implies rest: the check fails only for a state that is held but not at rest.
            QVERIFY2(
                !DeviceStatus::isHeld(state) || DeviceStatus::isRest(state), qPrintable(it->first));
        }
        // The checks below need the text of a single state, which this row does not have.
        return;
    }
    const DeviceStatus::Status state = DeviceStatus::fromReportText(text);
    // The way back must give the same text. A misspelled row would turn into Unknown and fail here
    // rather than pass as a state of no kind.
    QCOMPARE(DeviceStatus::reportText(state), text);
    QCOMPARE(DeviceStatus::isRest(state), kind == "rest" || kind == "held");
    QCOMPARE(DeviceStatus::isHeld(state), kind == "held");
    // An empty kind makes all three comparisons expect false, as for Unknown and Disconected.
    QCOMPARE(DeviceStatus::isMotion(state), kind == "motion");
}

QTEST_GUILESS_MAIN(TestDeviceStatus)
#include "tst_devicestatus.moc"
