/*
 * Checks how CoordinateSystem turns names into types, selects a system, saves and restores one,
 * and lists the types. A selection always signals a change first and sends a command only when it
 * came from the station, since the controller already knows its own choice. Restoring works
 * through the same sendCommand signal, so the tests watch signals rather than a connected
 * controller.
 */
#include "controller/coordinatesystem.h"

#include <QSignalSpy>
#include <QTest>

using controller::CoordinateSystem;

class TestCoordinateSystem : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void names_data();
    void names();
    void selectFromStationOrController_data();
    void selectFromStationOrController();
    void saveAndRestore();
    void forEachType();
};

void TestCoordinateSystem::names_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("changes");
    QTest::addColumn<int>("type");
    QTest::addColumn<QString>("typeName");
    QTest::newRow("G55") << "G55" << true << int(CoordinateSystem::G55) << "G55";
    // Names are matched without regard to case, and the name read back is in upper case.
    QTest::newRow("lower case with point")
        << "g59.1" << true << int(CoordinateSystem::G59_1) << "G59.1";
    QTest::newRow("G59.2") << "G59.2" << true << int(CoordinateSystem::G59_2) << "G59.2";
    // CURRENT stands for no chosen system: its own name, an unknown one and an empty one all leave
    // it in place, with an empty type name.
    QTest::newRow("CURRENT") << "CURRENT" << false << int(CoordinateSystem::CURRENT) << "";
    QTest::newRow("no such system") << "G60" << false << int(CoordinateSystem::CURRENT) << "";
    QTest::newRow("empty") << "" << false << int(CoordinateSystem::CURRENT) << "";
}

void TestCoordinateSystem::names()
{
    QFETCH(QString, name);
    QFETCH(int, type);
    CoordinateSystem system;
    QCOMPARE(int(system.typeFromName(name)), type);
    QSignalSpy changed(&system, &CoordinateSystem::changed);
    // QTEST compares the result with the value in the named column of the row.
    QTEST(system.setCurrentName(name), "changes");
    QCOMPARE(int(system.current()), type);
    QTEST(system.currentName(), "typeName");
    QCOMPARE(changed.count(), system.current() == CoordinateSystem::CURRENT ? 0 : 1);
}

void TestCoordinateSystem::selectFromStationOrController_data()
{
    QTest::addColumn<bool>("fromController");
    QTest::addColumn<QStringList>("sent");
    QTest::newRow("from the station") << false << QStringList { "G55" };
    QTest::newRow("from the controller") << true << QStringList {};
}

void TestCoordinateSystem::selectFromStationOrController()
{
    QFETCH(bool, fromController);
    QFETCH(QStringList, sent);
    CoordinateSystem system;
    QStringList events;
    // Both signals write to one list, so the comparison covers their order as well as their
    // number.
    connect(&system, &CoordinateSystem::changed, this, [&] { events << "changed"; });
    connect(&system, &CoordinateSystem::sendCommand, this,
        [&](const QString &text) { events << text; });
    QVERIFY(system.select(QStringLiteral("G55"), fromController));
    QCOMPARE(events, QStringList { "changed" } + sent);
    // Passed as coming from the station, so it is the unchanged system and not the source that
    // keeps the command back.
    QVERIFY(!system.select(QStringLiteral("G55"), false)); // unchanged: nothing sent
    QCOMPARE(events.size(), 1 + sent.size());
}

void TestCoordinateSystem::saveAndRestore()
{
    CoordinateSystem system;
    QSignalSpy sent(&system, &CoordinateSystem::sendCommand);
    system.restore(); // nothing saved
    QCOMPARE(sent.count(), 0);

    system.setCurrentName(QStringLiteral("G56"));
    system.save();
    system.setCurrentName(QStringLiteral("G54"));
    // G56 was saved and G54 chosen since, so the first call sends "G56". The second one sends
    // nothing more.
    system.restore();
    system.restore();
    QCOMPARE(sent.count(), 1);
    QCOMPARE(sent.at(0).at(0).toString(), QStringLiteral("G56"));

    // A cleared save counts as none, so the number of commands stays at 1.
    system.save();
    system.clearSaved();
    system.restore();
    QCOMPARE(sent.count(), 1);
}

void TestCoordinateSystem::forEachType()
{
    QStringList names;
    // The index counts from 0 in step with the types, and CURRENT is not visited.
    CoordinateSystem::forEachType([&names](CoordinateSystem::Type type, int index) {
        names << QStringLiteral("%1:%2").arg(index).arg(CoordinateSystem::typeName(type));
    });
    // The extra parentheses keep the commas of the list from splitting the macro's arguments.
    QCOMPARE(names,
        (QStringList {
            "0:G54", "1:G55", "2:G56", "3:G57", "4:G58", "5:G59", "6:G59.1", "7:G59.2" }));
}

QTEST_GUILESS_MAIN(TestCoordinateSystem)
#include "tst_coordinatesystem.moc"
