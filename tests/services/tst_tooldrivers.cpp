/*
 * Drives executive nodes through a ToolModeChanger and compares the lines a test board receives
 * with the scripts of the nodes' activation and deactivation macros. The macros live both in the
 * application's macro manager and in the macros table, and init() clears the table and reloads the
 * manager before each case. The board is connected once and shared by the cases, so lines still on
 * their way have to be drained between them. Other cases cover the names of the driver types and
 * the driver a node gets from its stored row.
 */
#include "app/application.h"
#include "app/managers.h"
#include "controller/cncinfo.h"
#include "livedatabase.h"
#include "nodetestboard.h"
#include "scripting/macromanager.h"
#include "services/executivenode/executivenode.h"
#include "services/executivenode/executivenodemanager.h"
#include "services/executivenode/tooldriver.h"
#include "services/executivenode/toolmodechanger.h"
#include "settings/records/macroaction.h"

#include <QKeySequence>
#include <QTest>

#include <memory>

using controller::Tool;
using executivenode::ExecutiveNode;
using executivenode::ToolDriver;
using Lines = QList<QByteArray>;

namespace {

// The empty line must not reach the board, and the repeated G4 P0.5 must arrive twice: the
// expected lines are G4 P0.5, M64 P4, G4 P0.5.
const QString threeLines = QStringLiteral("G4 P0.5\n\nM64 P4\nG4 P0.5");

MacroManager *macros() { return Managers::macroManager(); }

// A macro the manager holds and the table keeps.
MacroAction *storedMacro(const QString &name, const QString &script)
{
    // The returned pointer is good only until the manager replaces its macro objects, so a case
    // that reloads them keeps the id instead.
    auto *macro = new MacroAction;
    macro->setId(QUuid::createUuid());
    macro->setName(name);
    macro->setScript(script);
    macro->setHidden(true);
    macro->setCommon(false);
    macro->setControllerId(Managers::cncInfo()->controllerId());
    macros()->addUserMacro(macro);
    // Without the row in the table the macro would be lost at the next reload, and
    // reloadedMacrosAreSent could not edit its script by SQL.
    macros()->saveUserMacros();
    return macro;
}

// Either macro may be null; switching in that direction then sends nothing. setDriver replaces the
// stepper driver that a new node starts with.
std::unique_ptr<ExecutiveNode> pneumaticNode(Macro *activation, Macro *deactivation)
{
    auto node = std::make_unique<ExecutiveNode>(QStringLiteral("Lift"), Tool::Milling);
    auto *driver = new executivenode::ToolDriverPneumatic(node.get());
    driver->setActivationMacro(activation);
    driver->setDeactivationMacro(deactivation);
    node->setDriver(driver);
    return node;
}

} // namespace

class tst_ToolDrivers : public QObject
{
    Q_OBJECT

    std::unique_ptr<NodeTestBoard> m_board;

private Q_SLOTS:
    void initTestCase()
    {
        QTRY_VERIFY(Application::instance()->mainWindow());
        m_board = std::make_unique<NodeTestBoard>();
        QVERIFY(m_board->connect());
    }
    void cleanupTestCase()
    {
        // The session does not have to be gone when the call returns, so the next line keeps the
        // event loop running until it is.
        NodeTestBoard::disconnectAll();
        QTRY_VERIFY(!Managers::controller()->session());
    }
    void init()
    {
        // Rows go first, then the manager reloads; in the other order it would still hold the
        // macros of the previous case.
        Sql().exec(QStringLiteral("DELETE FROM macros"));
        macros()->loadMacros();
        // What earlier cases sent is through before this one starts.
        m_board->peer.clearReceived();
        m_board->linesUntilMarker();
        m_board->peer.clearReceived();
    }

    void typeNames_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("type");

        QTest::newRow("pneumatic") << "Pneumatic" << 1;
        QTest::newRow("stepper") << "Stepper" << 2;
        QTest::newRow("lower case") << "pneumatic" << 0;
        QTest::newRow("not set") << "Not set" << 0;
        QTest::newRow("padded") << " Stepper" << 0;
    }
    void typeNames()
    {
        QFETCH(QString, name);
        QFETCH(int, type);

        QCOMPARE(ToolDriver::typeFromName(name), type);
        // Only real types map back to their name: "pneumatic", "Not set" and " Stepper" all give
        // 0, which has the single name "Not set".
        if (type != 0)
            QCOMPARE(ToolDriver::typeName(type), name);
    }

    void driversOfTheKinds()
    {
        ExecutiveNode node(QStringLiteral("Head"), Tool::Milling);
        QCOMPARE(node.driver()->typeName(), QStringLiteral("Stepper"));
        QVERIFY(!node.driver()->isPneumatic());
        node.setDriver(new executivenode::ToolDriverPneumatic(&node));
        QCOMPARE(node.driver()->typeName(), QStringLiteral("Pneumatic"));
        QVERIFY(node.driver()->isPneumatic());
        QCOMPARE(ToolDriver::typeName(0), QStringLiteral("Not set"));
        QCOMPARE(ToolDriver::typeName(7), QStringLiteral("Not set"));
    }

    void anUnknownStoredTypeLoadsAStepper()
    {
        Sql sql;
        sql.exec(QStringLiteral("DELETE FROM executive_node"));
        // Type 7 matches no driver kind. The node is still loaded, with a stepper in its place,
        // rather than being skipped or left without a driver.
        sql.exec(QStringLiteral("INSERT INTO executive_node (controller_id, name, tool_type, "
                                "zero_offset, driver_type) VALUES (%1, 'Odd', %2, "
                                "'0,0,0,0,0,0', 7)")
                     .arg(Managers::cncInfo()->controllerId())
                     .arg(int(Tool::Milling)));
        ExecutiveNodeManager *nodes = Managers::executiveNodeManager();
        nodes->loadNodes();
        QCOMPARE(nodes->nodes().size(), 1);
        QCOMPARE(nodes->nodes().first()->driver()->type(), int(ToolDriver::Stepper));
        QCOMPARE(nodes->nodes().first()->driver()->typeName(), QStringLiteral("Stepper"));
        // init() resets only the macros, so this case has to remove its node from both the table
        // and the manager itself.
        sql.exec(QStringLiteral("DELETE FROM executive_node"));
        nodes->loadNodes();
    }

    void activationSendsTheMacroOnce()
    {
        const auto node = pneumaticNode(storedMacro(QStringLiteral("on"), threeLines), nullptr);
        ToolModeChanger changer;
        changer.activate(node.get());
        QCOMPARE(m_board->linesUntilMarker(), (Lines { "G4 P0.5", "M64 P4", "G4 P0.5" }));
        m_board->peer.clearReceived();
        // The node is already in the active list, so its macro is not sent again and it is not
        // listed twice. A null node is ignored.
        changer.activate(node.get());
        changer.activate(nullptr);
        QCOMPARE(m_board->linesUntilMarker(), Lines());
        QCOMPARE(changer.activeNodes(), QList<ExecutiveNode *> { node.get() });

        // No deactivation macro: nothing to send, yet the node leaves the list.
        m_board->peer.clearReceived();
        changer.deactivate(node.get());
        QCOMPARE(m_board->linesUntilMarker(), Lines());
        QVERIFY(changer.activeNodes().isEmpty());
    }

    void deactivationAlwaysSends()
    {
        const auto node = pneumaticNode(storedMacro(QStringLiteral("on"), QStringLiteral("M64 P1")),
            storedMacro(QStringLiteral("off"), QStringLiteral("M65 P1\nG4 P1")));
        ToolModeChanger changer;
        // Nothing was activated before. Unlike activate(), deactivate() does not depend on the
        // active list, so two calls send the two-line script twice, four lines in all.
        changer.deactivate(node.get());
        changer.deactivate(node.get());
        QCOMPARE(m_board->linesUntilMarker(), (Lines { "M65 P1", "G4 P1", "M65 P1", "G4 P1" }));
        QVERIFY(changer.activeNodes().isEmpty());
    }

    void aDestroyedNodeLeavesTheList()
    {
        auto first = pneumaticNode(nullptr, nullptr);
        const auto second = pneumaticNode(nullptr, nullptr);
        ToolModeChanger changer;
        changer.activate(first.get());
        changer.activate(second.get());
        // Takes the second node out and adds it again, so the list has been through a removal
        // before the first node is destroyed.
        changer.deactivate(second.get());
        changer.activate(second.get());
        first.reset();
        QCOMPARE(changer.activeNodes(), QList<ExecutiveNode *> { second.get() });
        QCOMPARE(m_board->linesUntilMarker(), Lines());
    }

    // Saving tool-change macros replaces every macro object; the drivers look
    // theirs up again by uuid.
    void reloadedMacrosAreSent()
    {
        MacroAction *lift = storedMacro(QStringLiteral("lift"), QStringLiteral("M64 P2"));
        // Copied now because saveToolChangeMacros replaces the object behind lift, which must not
        // be read after that.
        const QUuid id = lift->id();
        const auto first = pneumaticNode(lift, nullptr);
        const auto second = pneumaticNode(lift, nullptr);
        // One node for each stage, since an active node sends nothing: the first before the
        // reload, the second after it, the third once the macro is removed.
        const auto third = pneumaticNode(lift, nullptr);
        ToolModeChanger changer;
        changer.activate(first.get());

        // Changes the row without telling the manager, so G4 P0.25 can arrive only if the table
        // was read again and the driver found the new object.
        Sql().exec(QStringLiteral("UPDATE macros SET script = 'M64 P2\nG4 P0.25' WHERE name = "
                                  "'lift'"));
        MacroAction toolChange(QUuid::createUuid(), 0, 0, QStringLiteral("change"), QString(),
            QStringLiteral("M6"), QKeySequence());
        macros()->saveToolChangeMacros({ &toolChange });
        QVERIFY(macros()->contains(id));
        changer.activate(second.get());
        QCOMPARE(m_board->linesUntilMarker(), (Lines { "M64 P2", "M64 P2", "G4 P0.25" }));

        // A macro no longer held sends nothing.
        macros()->removeMacro(id);
        m_board->peer.clearReceived();
        changer.activate(third.get());
        QCOMPARE(m_board->linesUntilMarker(), Lines());
        // A node counts as active even when its macro could not be found, so the third one is
        // listed too.
        QCOMPARE(changer.activeNodes().size(), 3);
    }
};

int main(int argc, char *argv[]) { return runInApplication<tst_ToolDrivers>(argc, argv); }

#include "tst_tooldrivers.moc"
