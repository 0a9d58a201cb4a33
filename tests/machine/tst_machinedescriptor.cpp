/*
 * Checks the choice between a gantry and a lathe machine, the tool lists the two offer and the
 * axis settings of the lathe. The tests build a descriptor or a single machine, drive it through
 * its setters and count signals with a spy. The descriptor emits changed within the setter call,
 * but its tool signal comes from the event loop, so a test must let turns run before counting it.
 */
#include "machine/machine.h"
#include "machine/machinedescriptor.h"
#include "support/eventloop.h"

#include <QSignalSpy>
#include <QTest>

using machine::ToolList;
using Tool = controller::Tool;

class TestMachineDescriptor : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void startingTools();
    void availableTools_data();
    void availableTools();
    void selectingTheMachine();
    void toolSignalOncePerTurn();
    void laterDescriptorTakesOverFromAGoneFirst();
    void latheAxes_data();
    void latheAxes();
};

void TestMachineDescriptor::startingTools()
{
    machine::MachineDescriptor descriptor;
    // No machine is current until a type is set, although the gantry and the lathe can already be
    // reached through their own getters.
    QVERIFY(!descriptor.machine());
    const machine::Machine *gantry = descriptor.gantryMachine();
    QCOMPARE(
        gantry->availableTools(), ToolList({ Tool::Milling, Tool::Laser, Tool::TangentialBlade }));
    QCOMPARE(gantry->firstSupportedTool(), Tool::Milling);
    // Supported and available differ: the gantry can take Plasma, but its starting list leaves it
    // out.
    QVERIFY(gantry->isToolSupported(Tool::Plasma));
    QVERIFY(!gantry->isToolAvailable(Tool::Plasma));
    QCOMPARE(descriptor.latheMachine()->availableTools(), ToolList({ Tool::Lathe }));
}

void TestMachineDescriptor::availableTools_data()
{
    QTest::addColumn<ToolList>("tools");
    QTest::addColumn<ToolList>("available");
    QTest::addColumn<int>("signals");

    // Lathe is not a gantry tool and goes, and the second Plasma merges with the first, which
    // leaves Milling and Plasma.
    QTest::newRow("repeats and unsupported dropped, sorted")
        << ToolList { Tool::Plasma, Tool::Milling, Tool::Plasma, Tool::Lathe }
        << ToolList { Tool::Milling, Tool::Plasma } << 1;
    // Sorting turns this into the list the gantry starts with, so nothing changes and no signal is
    // due.
    QTest::newRow("same set in another order")
        << ToolList { Tool::TangentialBlade, Tool::Laser, Tool::Milling }
        << ToolList { Tool::Milling, Tool::Laser, Tool::TangentialBlade } << 0;
    QTest::newRow("none supported") << ToolList { Tool::Lathe, Tool::None } << ToolList {} << 1;
}

void TestMachineDescriptor::availableTools()
{
    QFETCH(ToolList, tools);

    machine::GantryMachine gantry;
    QSignalSpy changes(&gantry, &machine::Machine::availableToolsChanged);
    gantry.setAvailableTools(tools);
    // Repeating the call must add no signal, so even the rows that change the list expect a count
    // of 1.
    gantry.setAvailableTools(tools);

    QTEST(gantry.availableTools(), "available");
    QTEST(changes.count(), "signals");
    // With an empty list, value() falls back to Tool::None, which firstAvailableTool() has to
    // return as well.
    QCOMPARE(gantry.firstAvailableTool(), gantry.availableTools().value(0, Tool::None));
}

void TestMachineDescriptor::selectingTheMachine()
{
    machine::MachineDescriptor descriptor;
    QSignalSpy changes(&descriptor, &machine::MachineDescriptor::changed);

    descriptor.setMachineType(machine::Lathe);
    QCOMPARE(descriptor.machine(), descriptor.latheMachine());
    descriptor.setMachineType(machine::Lathe);
    QCOMPARE(changes.count(), 1);

    // The number 2 selects the gantry, and machineType() then reports machine::Gantry. This is a
    // real change from the lathe, hence the second signal.
    descriptor.setMachineType(2);
    QCOMPARE(descriptor.machine(), descriptor.gantryMachine());
    QCOMPARE(descriptor.machineType(), int(machine::Gantry));
    QCOMPARE(changes.count(), 2);

    // Both selections in one turn give one tool signal; afterwards only the
    // current machine's tools reach the descriptor.
    QSignalSpy tools(&descriptor, &machine::MachineDescriptor::availableToolsChanged);
    support::runTurns(2);
    QCOMPARE(tools.count(), 1);
    // The lathe is no longer current, so its change must leave the count at 1.
    descriptor.latheMachine()->setAvailableTools({});
    support::runTurns(2);
    QCOMPARE(tools.count(), 1);
}

void TestMachineDescriptor::toolSignalOncePerTurn()
{
    machine::MachineDescriptor descriptor;
    descriptor.setMachineType(machine::Gantry);
    QSignalSpy tools(&descriptor, &machine::MachineDescriptor::availableToolsChanged);
    // The selection itself brings a tool signal. Waiting for it first gives the counts below a
    // known start of 1.
    QVERIFY(tools.wait());

    machine::Machine *gantry = descriptor.machine();
    gantry->setAvailableTools({ Tool::Plasma });
    gantry->setAvailableTools({ Tool::Milling, Tool::Plasma });
    // Both lists were set without a turn in between, so nothing has been emitted yet; the turns
    // below add one signal for the two.
    QCOMPARE(tools.count(), 1);
    support::runTurns(2);
    QCOMPARE(tools.count(), 2);
}

void TestMachineDescriptor::laterDescriptorTakesOverFromAGoneFirst()
{
    // Created on the heap so that it can go before the second descriptor, which must not replace
    // it while it exists.
    auto *first = new machine::MachineDescriptor;
    machine::MachineDescriptor second;
    QCOMPARE(machine::MachineDescriptor::instance(), first);
    delete first;
    // The second descriptor is still alive, but it does not move up when the first is deleted.
    QVERIFY(!machine::MachineDescriptor::instance());

    machine::MachineDescriptor third;
    QCOMPARE(machine::MachineDescriptor::instance(), &third);
}

void TestMachineDescriptor::latheAxes_data()
{
    QTest::addColumn<QString>("letter");
    QTest::addColumn<int>("rotaryAxis");
    QTest::addColumn<int>("tailstockAxis");
    QTest::addColumn<bool>("tailstockPresent");

    QTest::newRow("Z") << "Z" << int(controller::Z) << int(controller::Z) << true;
    QTest::newRow("B") << "B" << int(controller::B) << int(controller::B) << true;
    QTest::newRow("X") << "X" << int(controller::X) << int(controller::X) << false;
    QTest::newRow("empty") << "" << int(controller::A) << int(controller::X) << false;
    QTest::newRow("lower case") << "a" << int(controller::A) << int(controller::X) << false;
}

void TestMachineDescriptor::latheAxes()
{
    QFETCH(QString, letter);

    machine::LatheMachine lathe;
    QCOMPARE(lathe.rotaryAxis(), int(controller::A));
    // C differs from the expected result in every row, so an X with no tailstock shows that the
    // letter replaced the old axis.
    lathe.setTailstockAxis(QStringLiteral("C"));
    lathe.setRotaryAxis(letter);
    lathe.setTailstockAxis(letter);

    QTEST(lathe.rotaryAxis(), "rotaryAxis");
    QTEST(lathe.tailstockAxis().axis, "tailstockAxis");
    QTEST(lathe.tailstockAxis().present, "tailstockPresent");
}

// The spies' waits and the turns need an application object with an event loop, but no GUI.
QTEST_GUILESS_MAIN(TestMachineDescriptor)

#include "tst_machinedescriptor.moc"
