/*
 * Runs Qt Test cases on executive nodes, command bindings and the database clone inside the
 * running application, with a simulated board on the other end of the controller session. A
 * typical case writes rows with raw SQL, lets a manager or settings class load them, then compares
 * the objects in memory, the rows left in the tables and, for activation, the lines the board
 * received. The session is opened once and shared, while init() empties the tables and reloads the
 * managers before each case. A case that moves the board or changes controller settings therefore
 * has to put them back for the cases after it.
 */
#include "app/application.h"
#include "app/managers.h"
#include "controller/axes.h"
#include "controller/cncinfo.h"
#include "controller/config/config.h"
#include "controller/controller.h"
#include "controller/workposition.h"
#include "livedatabase.h"
#include "nodetestboard.h"
#include "scripting/macromanager.h"
#include "services/commandbindingmanager.h"
#include "services/executivenode/executivenode.h"
#include "services/executivenode/executivenodemanager.h"
#include "services/executivenode/executorssettings.h"
#include "services/executivenode/tooldriver.h"
#include "services/workprofilemanager.h"
#include "settings/database/cncbasesettings.h"
#include "settings/database/commandbinding.h"
#include "settings/database/macrocallssettings.h"
#include "settings/database/macrossettings.h"
#include "settings/database/mainprovider.h"
#include "settings/database/settingsbase.h"
#include "settings/mainsettings.h"
#include "settings/records/macroaction.h"
#include "support/messagelog.h"

#include <QRegExp>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTest>

#include <memory>

using controller::Tool;
using executivenode::ExecutiveNode;

namespace {

ExecutiveNodeManager *nodes() { return ExecutiveNodeManager::instance(); }
CommandBindingManager *bindings() { return CommandBindingManager::instance(); }
int controllerId() { return Managers::cncInfo()->controllerId(); }

// Inserts a node for the connected controller with driver type 2 and returns the result of exec(),
// which the cases use as the id of the new row. The extra strings are spliced straight into the
// statement, so each must open with its own comma, as in ", max_laser_pwr" paired with ", 0".
int insertNode(Sql &sql, const QString &name, Tool::ToolType type, const QString &offset,
    const QString &extraColumns = QString(), const QString &extraValues = QString())
{
    // Each arg() call fills the lowest-numbered marker still left, so the calls must keep the
    // order %1 to %6. The last call fills %5 and %6 in one go.
    return sql.exec(QStringLiteral("INSERT INTO executive_node (controller_id, name, tool_type, "
                                   "zero_offset, driver_type%1) VALUES (%2, '%3', %4, '%5', 2%6)")
                        .arg(extraColumns)
                        .arg(controllerId())
                        .arg(name)
                        .arg(int(type))
                        .arg(offset, extraValues));
}

// Searches the manager's present list, not the table, so loadNodes() has to run after the row is
// inserted. With equal names the first one wins; an unknown name gives nullptr.
ExecutiveNode *loadedNode(const QString &name)
{
    for (ExecutiveNode *node : nodes()->nodes()) {
        if (node->name() == name)
            return node;
    }
    return nullptr;
}

} // namespace

// Qt Test runs the private slots in order of declaration, and feeds a case from the slot of the
// same name ending in _data. Because Q_OBJECT stands in a .cpp file, the generated .moc file has
// to be included after the class.
class tst_ExecutiveNodes : public QObject
{
    Q_OBJECT

    std::unique_ptr<NodeTestBoard> m_board;

private Q_SLOTS:
    void initTestCase()
    {
        // QTRY_VERIFY keeps the event loop turning while it waits, so the window can still appear
        // during the wait. If a check in this slot fails, Qt Test skips the cases, which could not
        // work without a session.
        QTRY_VERIFY(Application::instance()->mainWindow());
        m_board = std::make_unique<NodeTestBoard>();
        QVERIFY(m_board->connect());
        QVERIFY(m_board->settleSessionStart());
        // The node inserts and loads below are keyed by this id, so it has to be known before the
        // first case runs.
        QVERIFY(controllerId() > 0);
    }
    void cleanupTestCase()
    {
        // The session must be gone while the board still exists: m_board is destroyed only later,
        // together with the test object.
        NodeTestBoard::disconnectAll();
        QTRY_VERIFY(!Managers::controller()->session());
    }
    void init()
    {
        // Runs before every case and again before every data row. The tables are emptied first and
        // the managers loaded afterwards, so that no object from the previous case stays in memory
        // without a row behind it.
        Sql sql;
        sql.exec(QStringLiteral("DELETE FROM executive_node"));
        sql.exec(QStringLiteral("DELETE FROM macrocalls"));
        sql.exec(QStringLiteral("DELETE FROM macros"));
        // This setting holds the id of the active node. A node that was never saved has id 0, so 0
        // means that none is remembered.
        Managers::mainSettings()->executorActiveOffset.setValue(0);
        Managers::macroManager()->loadMacros();
        bindings()->loadBindings();
        // The tool control brings the stored speed in step at every
        // activation; with none stored it has nothing to send among the
        // node's lines.
        Managers::mainSettings()->spindleSpeed.setValue(0);
        Managers::mainSettings()->laserPower.setValue(0);
        // Nodes come last because they refer to bindings, and bindings refer to macros.
        nodes()->loadNodes();
    }

    // Command bindings.

    void commandExpression_data()
    {
        // The rule behind the rows: a command is found only where its first and last characters do
        // not continue a word or number of the same kind. A letter may follow a digit and a digit
        // may follow a letter, so M6 is found in X10M6 and in M6T1.
        QTest::addColumn<QString>("command");
        QTest::addColumn<QString>("line");
        QTest::addColumn<bool>("found");

        QTest::newRow("alone") << "M6"
                               << "M6" << true;
        QTest::newRow("between words") << "M6"
                                       << "N10 M6 T2" << true;
        QTest::newRow("after a number") << "M6"
                                        << "X10M6" << true;
        QTest::newRow("before a word") << "M6"
                                       << "M6T1" << true;
        QTest::newRow("lower case") << "M6"
                                    << "m6" << true;
        // The 6 is followed by another digit, so the number in the line is 61 and M6 must not
        // fire.
        QTest::newRow("longer number") << "M6"
                                       << "M61" << false;
        // The M follows another letter here, unlike in X10M6, where it follows a digit and counts
        // as the start of a word.
        QTest::newRow("inside a word") << "M6"
                                       << "GM6" << false;
        // The command text is used as a pattern without escaping, so the dot stands for one
        // character and takes the 1 of M16.
        QTest::newRow("dot is a pattern") << "M.6"
                                          << "M16" << true;
        // A command may start with a digit, and then it is a digit before it that blocks the
        // match. In M6T the 6 starts the number; in M16T it is the second digit of 16.
        QTest::newRow("leading digit after letter") << "6T"
                                                    << "M6T" << true;
        QTest::newRow("leading digit after digit") << "6T"
                                                   << "M16T" << false;
    }
    void commandExpression()
    {
        QFETCH(QString, command);
        QFETCH(QString, line);
        QFETCH(bool, found);
        // indexIn() returns the position of the first match or -1, so a match at position 0 counts
        // as found too.
        QCOMPARE(CommandBindingManager::commandExpression(command).indexIn(line) >= 0, found);
    }

    void macrosText()
    {
        const QUuid a = QUuid::createUuid();
        const QUuid b = QUuid::createUuid();
        const QString text = CommandBinding::macrosToString({ a, b });
        QCOMPARE(text, a.toString() + QLatin1Char(',') + b.toString());
        // An empty part between two commas is dropped, so it leaves no null id in the list.
        QCOMPARE(
            CommandBinding::macrosFromString(a.toString() + QStringLiteral(",,") + b.toString()),
            (QList<QUuid> { a, b }));
        // Text that is not a UUID is kept as a null QUuid, unlike an empty part. The list still
        // has two entries, and callers can meet a null id in it.
        QCOMPARE(CommandBinding::macrosFromString(a.toString() + QStringLiteral(",junk")),
            (QList<QUuid> { a, QUuid() }));
    }

    void expressionsFollowTheBindings()
    {
        // A binding without a command is held by the manager but gets no expression; an empty
        // pattern would match every line.
        auto *empty = new CommandBinding;
        auto *m6 = new CommandBinding;
        m6->setCommand(QStringLiteral("M6"));
        bindings()->addBinding(empty);
        bindings()->addBinding(m6);
        QCOMPARE(bindings()->regExps().keys(), QList<QUuid> { m6->uuid() });
        m6->setCommand(QStringLiteral("M7"));
        // Adding the same object again must leave one entry under its uuid, with the expression
        // built from M7. Once it is removed, the empty binding is the only one left, which gives
        // the final count of 1.
        bindings()->addBinding(m6);
        QVERIFY(bindings()->regExps().value(m6->uuid())->indexIn(QStringLiteral("M7")) >= 0);
        bindings()->removeBinding(m6->uuid());
        QVERIFY(bindings()->regExps().isEmpty());
        QCOMPARE(bindings()->bindings().size(), 1);
    }

    void bindingsOfEveryControllerLoadOnce()
    {
        // Kept so that the controller id can be put back after the switch to 5 below.
        const int own = controllerId();
        Sql sql;
        // The rows cover a binding shared by all controllers (NULL) and one each for controllers 5
        // and 7. Their index values fall from 3 to 1, so the order of insertion cannot pass for
        // the order by index. The column name is quoted because INDEX is an SQL keyword.
        sql.exec(QStringLiteral("INSERT INTO macrocalls (controller_id, uuid, command, `index`, "
                                "macros, enabled) VALUES (NULL, '%1', 'M100', 3, '', 1), "
                                "(5, '%2', 'M101', 2, '', 1), (7, '%3', 'M102', 1, '', 1)")
                     .arg(QUuid::createUuid().toString(), QUuid::createUuid().toString(),
                         QUuid::createUuid().toString()));
        bindings()->loadBindings();
        // The second load must replace what the first one read: three bindings, not six.
        bindings()->loadBindings();
        QCOMPARE(bindings()->bindings().size(), 3);
        // hasCommand() also sees bindings of other controllers, since M102 belongs to controller
        // 7. It compares with regard to case, whereas commandExpression() finds M6 in a lower case
        // line.
        QVERIFY(bindings()->hasCommand(QStringLiteral("M102")));
        QVERIFY(!bindings()->hasCommand(QStringLiteral("m102")));

        // For controller 5 the list holds its own binding and the shared one, sorted by index:
        // M101 with 2 comes before M100 with 3, and M102 is left out.
        Managers::cncInfo()->setControllerId(5);
        QStringList current;
        for (const CommandBinding *binding : bindings()->currentBindings())
            current << binding->command();
        // Put back before the comparison, because a failing QCOMPARE returns from the case at once
        // and would leave id 5 to the cases that follow.
        Managers::cncInfo()->setControllerId(own);
        QCOMPARE(current, (QStringList { QStringLiteral("M101"), QStringLiteral("M100") }));

        // A uuid that no binding has is ignored, and the three rows stay.
        bindings()->removeBindings({ QUuid::createUuid().toString() });
        QCOMPARE(sql.value(QStringLiteral("SELECT count(*) FROM macrocalls")).toInt(), 3);
        // M100 is shared and has the highest index, so it is last in the list whichever id the
        // connected controller has.
        const CommandBinding *m100 = bindings()->currentBindings().constLast();
        // The removal reaches the table at once, without a call to saveBindings(). The m100
        // pointer must not be used after this line.
        bindings()->removeBindings({ m100->uuid().toString() });
        QCOMPARE(sql.column(QStringLiteral("SELECT command FROM macrocalls ORDER BY command")),
            (QStringList { QStringLiteral("M101"), QStringLiteral("M102") }));
        QCOMPARE(bindings()->bindings().size(), 2);
    }

    // The node record and its store.

    void zeroOffsetText_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("written");

        QTest::newRow("general form") << "0.1,-2,0,0,0,0.000001"
                                      << "0.1,-2,0,0,0,1e-06";
        // 1050.125 has seven significant digits, so a form with six would lose the last one.
        // 1500000 turns into 1.5e+06, which is shorter but still exact.
        QTest::newRow("exact beyond 6 digits") << "1050.125,12.5,-0.0001,0,0,1500000"
                                               << "1050.125,12.5,-0.0001,0,0,1.5e+06";
        // The empty part does not count as a zero: the numbers after it move up one place, so
        // seven parts give six values.
        QTest::newRow("empty part dropped") << "1,,2,3,4,5,6"
                                            << "1,2,3,4,5,6";
        // A part that is not a number still takes its place, with the value 0.
        QTest::newRow("no numbers") << "a,b,c,d,e,f"
                                    << "0,0,0,0,0,0";
        // Missing values at the end are filled with 0, so the written text has six numbers even
        // when the stored one was short.
        QTest::newRow("short") << "7"
                               << "7,0,0,0,0,0";
    }
    void zeroOffsetText()
    {
        QFETCH(QString, text);
        QFETCH(QString, written);
        QCOMPARE(ZeroOffset::fromString(text).toString(), written);
    }

    void newNodeDefaults()
    {
        ExecutiveNode node(QStringLiteral("Head"), Tool::Laser);
        QCOMPARE(node.id(), 0);
        QCOMPARE(node.driver()->type(), int(executivenode::ToolDriver::Stepper));
        QCOMPARE(node.zeroOffset().toString(), QStringLiteral("0,0,0,0,0,0"));
        QCOMPARE(node.gcodeToolNumber(), 1);
        // Both pairs of limits have their defaults whatever the tool type, so this laser node has
        // a spindle limit as well.
        QCOMPARE(node.maxSpindleRpm(), 24000);
        QCOMPARE(node.maxLaserPower(), 1000);
        QCOMPARE(node.xAxis()->name(), QStringLiteral("X"));
        QCOMPARE(node.verticalAxis()->name(), QStringLiteral("Z"));
        // A new node has no rotary axis, and its velocity must then read as 0 without an axis to
        // ask.
        QVERIFY(!node.rotaryAxis());
        QCOMPARE(node.rotaryAxisG0Velocity(), 0.0);
    }

    void storedLimitsAndDrivers()
    {
        Sql sql;
        const int plain = insertNode(
            sql, QStringLiteral("Plain"), Tool::Milling, QStringLiteral("1050.125,0,0,0,0,0"));
        // The second row stores 0 as both upper limits, to be compared with the NULL limits of the
        // first row.
        const int zeros
            = insertNode(sql, QStringLiteral("Zeros"), Tool::Laser, QStringLiteral("0,0,0,0,0,0"),
                QStringLiteral(", max_spindle_rpm, max_laser_pwr"), QStringLiteral(", 0, 0"));
        // insertNode() writes driver type 2, so the type 0 and the NULL limits have to be set
        // afterwards.
        sql.exec(QStringLiteral("UPDATE executive_node SET min_spindle_rpm = NULL, "
                                "max_spindle_rpm = NULL, min_laser_pwr = NULL, max_laser_pwr = "
                                "NULL, driver_type = 0 WHERE id = %1")
                     .arg(plain));

        // loadNodes() of the settings class hands its nodes to the caller, who must delete them;
        // the nodes of the manager are a separate set. The size is checked before at() is used.
        const QList<ExecutiveNode *> loaded = ExecutorsSettings().loadNodes(controllerId());
        QCOMPARE(loaded.size(), 2);
        const std::unique_ptr<ExecutiveNode> first(loaded.at(0));
        const std::unique_ptr<ExecutiveNode> second(loaded.at(1));
        QCOMPARE(first->id(), plain);
        QCOMPARE(first->minSpindleRpm(), 0);
        // A missing upper limit and a stored 0 both load as the default, 24000 for the spindle and
        // 1000 for the laser. A missing lower limit loads as 0.
        QCOMPARE(first->maxSpindleRpm(), 24000);
        QCOMPARE(first->minLaserPower(), 0);
        QCOMPARE(first->maxLaserPower(), 1000);
        QCOMPARE(first->driver()->type(), int(executivenode::ToolDriver::Stepper));
        QCOMPARE(first->zeroOffset().x(), 1050.125);
        QCOMPARE(first->xAxis()->name(), QStringLiteral("X"));
        QCOMPARE(second->id(), zeros);
        QCOMPARE(second->maxSpindleRpm(), 24000);
        QCOMPARE(second->maxLaserPower(), 1000);

        // zeroOffset() gives access to the node's own offset, so these setters change what
        // saveNode() writes. Saving a node that already has an id updates its row and returns the
        // same id.
        first->zeroOffset().setC(0.000001);
        first->zeroOffset().setX(0.1);
        first->zeroOffset().setY(-2);
        QCOMPARE(ExecutorsSettings().saveNode(first.get(), controllerId()), plain);
        // The stored 0 was loaded as a stepper, and the save writes that type back as 2.
        QCOMPARE(sql.value(QStringLiteral("SELECT driver_type FROM executive_node WHERE id = %1")
                               .arg(plain))
                     .toInt(),
            2);
        QCOMPARE(sql.value(QStringLiteral("SELECT zero_offset FROM executive_node WHERE id = %1")
                               .arg(plain))
                     .toString(),
            QStringLiteral("0.1,-2,0,0,0,1e-06"));
    }

    void hiddenToolTypesStayInTheTable()
    {
        Sql sql;
        // The default load leaves out the blade and the node without a tool, so only Torch comes
        // back. ToolTypes::All returns all three, and neither load deletes a row.
        insertNode(sql, QStringLiteral("Blade"), Tool::TangentialBlade, QString());
        insertNode(sql, QStringLiteral("None"), Tool::None, QString());
        insertNode(sql, QStringLiteral("Torch"), Tool::Plasma, QString());
        QList<ExecutiveNode *> loaded = ExecutorsSettings().loadNodes(controllerId());
        QCOMPARE(loaded.size(), 1);
        QCOMPARE(loaded.constFirst()->name(), QStringLiteral("Torch"));
        // The first set has to be deleted before the list is assigned again, or the nodes would
        // leak.
        qDeleteAll(loaded);
        loaded = ExecutorsSettings().loadNodes(controllerId(), ExecutorsSettings::ToolTypes::All);
        QCOMPARE(loaded.size(), 3);
        qDeleteAll(loaded);
        QCOMPARE(sql.value(QStringLiteral("SELECT count(*) FROM executive_node")).toInt(), 3);
    }

    void savingAStepperDeletesItsMacrosAndBindings()
    {
        // The probe and tool-change macros stay held.
        const int heldBefore = Managers::macroManager()->count();
        auto *macro = new MacroAction;
        // The id is kept in a variable of its own so that the last check can ask for the macro
        // without touching the object, which the manager has dropped by then.
        const QUuid macroId = QUuid::createUuid();
        macro->setId(macroId);
        macro->setName(QStringLiteral("M120"));
        macro->setCommon(false);
        macro->setControllerId(controllerId());
        Managers::macroManager()->addUserMacro(macro);
        Managers::macroManager()->saveUserMacros();
        auto *binding = new CommandBinding;
        binding->setCommand(QStringLiteral("M120"));
        binding->setMacros({ macro->id() });
        binding->setCommon(false);
        binding->setControllerId(controllerId());
        bindings()->addBinding(binding);
        // The binding has to be stored before its id goes into the node row below, because the
        // driver finds its binding by that id.
        bindings()->saveBindings();
        Sql sql;
        sql.exec(QStringLiteral("INSERT INTO executive_node (controller_id, name, tool_type, "
                                "driver_type, pin, activation_macro_bindings_id) VALUES "
                                "(%1, 'Pneumatic', 0, 1, 'O2', %2)")
                     .arg(controllerId())
                     .arg(binding->id()));
        const QList<ExecutiveNode *> loaded = ExecutorsSettings().loadNodes(controllerId());
        QCOMPARE(loaded.size(), 1);
        const std::unique_ptr<ExecutiveNode> node(loaded.constFirst());
        // Pointers are compared here: the driver refers to the very objects the managers hold, not
        // to copies. The macro is reached through the binding's list. The row names no
        // deactivation binding, so that one is null.
        QCOMPARE(node->driver()->activationBinding(), binding);
        QCOMPARE(node->driver()->activationMacro(), macro);
        QVERIFY(!node->driver()->deactivationBinding());
        QCOMPARE(node->driver()->pin(), QStringLiteral("O2"));

        // A stepper that still names them, as a driver turned stepper would.
        auto *stepper = new executivenode::ToolDriverStepper;
        stepper->setActivationBinding(binding);
        stepper->setActivationMacro(macro);
        node->setDriver(stepper);
        // Saving a node with a stepper removes the macros and bindings its driver still names,
        // from the tables and from both managers. After this call the binding and macro pointers
        // are not used again.
        ExecutorsSettings().saveNode(node.get(), controllerId());
        QCOMPARE(sql.value(QStringLiteral("SELECT count(*) FROM macrocalls")).toInt(), 0);
        QCOMPARE(sql.value(QStringLiteral("SELECT count(*) FROM macros")).toInt(), 0);
        QVERIFY(bindings()->bindings().isEmpty());
        QCOMPARE(Managers::macroManager()->count(), heldBefore);
        QVERIFY(!Managers::macroManager()->contains(macroId));
    }

    // Activation on the controller.

    void activationConfiguresTheController()
    {
        Sql sql;
        // The X offsets 10 and 25 and the Y offsets 0 and -4 differ, while Z is 5 in both nodes.
        // The switch must therefore shift X and Y and leave Z as it is.
        const int milling = insertNode(
            sql, QStringLiteral("Mill"), Tool::Milling, QStringLiteral("10,0,5,0,0,0"));
        insertNode(sql, QStringLiteral("Beam"), Tool::Laser, QStringLiteral("25,-4,5,0,0,0"),
            QStringLiteral(", min_laser_pwr, max_laser_pwr"), QStringLiteral(", 0, 1000"));
        Managers::mainSettings()->executorActiveOffset.setValue(milling);
        m_board->position = "100.000,50.000,20.000";
        // The shift is computed from the last reported position, so the case waits until the
        // board's new position has arrived.
        QTRY_COMPARE(Managers::workPosition()->position()[0], 100.0f);
        QTRY_COMPARE(Managers::workPosition()->position()[2], 20.0f);

        // Received lines are cleared before each step, so that the list up to the marker holds
        // only what that step sent.
        m_board->peer.clearReceived();
        nodes()->loadNodes();
        QCOMPARE(nodes()->activeNode()->name(), QStringLiteral("Mill"));
        // The remembered node comes back without a shift, and its limits are
        // the controller's already: every session would write them again.
        QCOMPARE(m_board->linesUntilMarker(), QList<QByteArray>());

        // The spy starts after the first load, so it counts only the switch to Beam.
        QSignalSpy changes(nodes(), &ExecutiveNodeManager::activeNodeChanged);
        m_board->peer.clearReceived();
        nodes()->activateNode(loadedNode(QStringLiteral("Beam")));
        // $31 holds 0 already.
        const QList<QByteArray> beam { "$30=1000", "$32=1", "G21", "G92X115.000Y46.000Z20.000" };
        QCOMPARE(m_board->linesUntilMarker(beam), beam);
        QCOMPARE(Managers::config()->text(30), QStringLiteral("1000"));
        QCOMPARE(changes.count(), 1);
        QCOMPARE(nodes()->activeNode()->name(), QStringLiteral("Beam"));
        QCOMPARE(Managers::config()->toolMode(), Tool::Laser);

        m_board->peer.clearReceived();
        // Activating the node that is already active sends nothing and emits no signal. A second
        // shift would move the coordinates again.
        nodes()->activateNode(loadedNode(QStringLiteral("Beam")));
        QCOMPARE(m_board->linesUntilMarker(), QList<QByteArray>());
        QCOMPARE(changes.count(), 1);
        QCOMPARE(
            Managers::mainSettings()->executorActiveOffset.value(), nodes()->activeNode()->id());

        // Later cases share this session and expect the board at zero, in milling mode and with
        // 24000 as the upper spindle limit.
        m_board->position = "0.000,0.000,0.000";
        Managers::config()->setToolMode(Tool::Milling);
        Managers::config()->set(30, 24000);
    }

    // Without a remembered node the first one becomes active: a shift only
    // by its own offset, none for a node without one.
    void firstNodeShiftsOnlyByItsOffset_data()
    {
        QTest::addColumn<QString>("offset");
        QTest::addColumn<QList<QByteArray>>("sent");
        QTest::newRow("no offset") << "0,0,0,0,0,0" << QList<QByteArray>();
        // No node was active before, so the whole offset is added: X 100 + 10, Y 50 + 0, Z 20 + 5.
        QTest::newRow("offset") << "10,0,5,0,0,0"
                                << QList<QByteArray> { "G21", "G92X110.000Y50.000Z25.000" };
    }
    void firstNodeShiftsOnlyByItsOffset()
    {
        QFETCH(QString, offset);
        QFETCH(QList<QByteArray>, sent);
        Sql sql;
        // These limits are the ones the controller already holds, so no $30 or $31 line mixes with
        // the expected ones.
        insertNode(sql, QStringLiteral("First"), Tool::Milling, offset,
            QStringLiteral(", min_spindle_rpm, max_spindle_rpm"), QStringLiteral(", 0, 24000"));
        // An id without a row stands for a remembered node that has been deleted; the load then
        // falls back to the first node.
        Managers::mainSettings()->executorActiveOffset.setValue(999);
        m_board->position = "100.000,50.000,20.000";
        QTRY_COMPARE(Managers::workPosition()->position()[0], 100.0f);
        // What the cases before sent is all in before the look.
        QVERIFY(m_board->settleSessionStart());
        nodes()->loadNodes();
        QCOMPARE(nodes()->activeNode()->name(), QStringLiteral("First"));
        QCOMPARE(m_board->linesUntilMarker(sent), sent);
        m_board->position = "0.000,0.000,0.000";
    }

    void toolModeFromTheControllerPicksANode()
    {
        Sql sql;
        const int milling = insertNode(sql, QStringLiteral("Mill"), Tool::Milling, QString());
        // Two laser nodes show which one is taken when several fit the tool mode: the first in the
        // list.
        insertNode(sql, QStringLiteral("Beam 1"), Tool::Laser, QString());
        insertNode(sql, QStringLiteral("Beam 2"), Tool::Laser, QString());
        Managers::mainSettings()->executorActiveOffset.setValue(milling);
        nodes()->loadNodes();
        QCOMPARE(nodes()->activeNode()->name(), QStringLiteral("Mill"));

        // Gives the board new settings and makes the controller read them again. The answer comes
        // later through a callback that writes to the local variable done, so the lambda has to
        // wait for it before it returns.
        const auto readSettings = [this](const QByteArray &toolMode) {
            m_board->setSettings({ "$30=24000", "$31=0", "$32=" + toolMode, "$130=300.000",
                "$131=300.000", "$132=100.000" });
            bool done = false;
            Managers::controller()->fetchConfig(
                [&done](controller::config::Config *) { done = true; }, this);
            QTRY_VERIFY(done);
        };

        readSettings("1");
        QCOMPARE(nodes()->activeNode()->name(), QStringLiteral("Beam 1"));

        // Debug lines are formatted only while the log takes them.
        Managers::mainSettings()->syslogSeverity.setValue(0);
        support::MessageLog log;
        // No node has the type for mode 3, so the active node stays as it is and only a debug line
        // tells of it.
        readSettings("3");
        QCOMPARE(nodes()->activeNode()->name(), QStringLiteral("Beam 1"));
        QVERIFY2(log.messages().contains(
                     QStringLiteral("debug: [tool_cor] Can't find any executive node for tool mode "
                                    "TangentialBlade")),
            qPrintable(log.messages().join(QLatin1Char('\n'))));

        Managers::mainSettings()->syslogSeverity.reset();
        readSettings("0");
        QCOMPARE(nodes()->activeNode()->name(), QStringLiteral("Mill"));
        m_board->setSettings(
            { "$30=24000", "$31=0", "$32=0", "$130=300.000", "$131=300.000", "$132=100.000" });
    }

    void defaultNodesTakeTheControllerLimitsForItsToolMode()
    {
        Sql sql;
        // The new base profile is written straight to the table, so the profile manager has to
        // load again before the default nodes are created.
        sql.exec(QStringLiteral("INSERT INTO work_profile (name, controller_id, base_profile) "
                                "VALUES ('Basic', %1, 1)")
                     .arg(controllerId()));
        WorkProfileManager::instance()->loadProfiles();
        // Values other than the defaults of 24000 and 0 show which node took its limits from the
        // controller.
        Managers::config()->set(30, 12000);
        Managers::config()->set(31, 100);
        QVERIFY(nodes()->createDefaultNodes({}));
        // The controller settings and the profiles are put back before the comparison, which would
        // leave the case early on a failure.
        Managers::config()->set(30, 24000);
        Managers::config()->set(31, 0);
        sql.exec(QStringLiteral("DELETE FROM work_profile WHERE controller_id = %1")
                     .arg(controllerId()));
        WorkProfileManager::instance()->loadProfiles();

        // The controller is in milling mode, so only the milling node takes 100 and 12000, for its
        // spindle and its laser limits alike; the others get the defaults. In SQLite a NULL in one
        // part makes the whole text NULL, so the comparison also proves that every limit was
        // written.
        QCOMPARE(sql.column(QStringLiteral(
                     "SELECT name || ' ' || tool_type || ' ' || min_spindle_rpm || ' ' || "
                     "max_spindle_rpm || ' ' || min_laser_pwr || ' ' || max_laser_pwr FROM "
                     "executive_node ORDER BY id")),
            (QStringList { QStringLiteral("Milling 0 100 12000 100 12000"),
                QStringLiteral("Laser 1 0 24000 0 1000"),
                QStringLiteral("Lathe 2 0 24000 0 1000") }));
    }

    void removingTheActiveNodeLeavesNoneActive()
    {
        Sql sql;
        const int id = insertNode(sql, QStringLiteral("Mill"), Tool::Milling, QString());
        // Nothing is remembered, so the load makes this only node the active one.
        nodes()->loadNodes();
        QCOMPARE(nodes()->activeNode()->id(), id);
        // The removal deletes the row at once and chooses no successor.
        nodes()->removeNode(id);
        QVERIFY(!nodes()->activeNode());
        QVERIFY(nodes()->nodes().isEmpty());
        QCOMPARE(sql.value(QStringLiteral("SELECT count(*) FROM executive_node")).toInt(), 0);
    }

    // The database clone.

    void cloneCopiesOneControllersShare()
    {
        const int source = 5;
        Sql sql;
        // init() does not empty the controllers table, so rows with these ids may exist already
        // and are replaced.
        sql.exec(QStringLiteral("INSERT OR REPLACE INTO controllers (id, board_serial) VALUES "
                                "(5, 'five'), (6, 'six')"));
        sql.exec(QStringLiteral("DELETE FROM work_profile"));
        const int base5 = sql.exec(QStringLiteral(
            "INSERT INTO work_profile (name, controller_id, base_profile) VALUES ('Basic', 5, 1)"));
        sql.exec(QStringLiteral(
            "INSERT INTO work_profile (name, controller_id, base_profile) VALUES ('Basic', 6, 1)"));
        // One macro each for the source, for another controller and for all of them: the clone
        // must take the first and the third.
        sql.exec(QStringLiteral("INSERT INTO macros (controller_id, uuid, name, script) VALUES "
                                "(5, '%1', 'five', 'a'), (6, '%2', 'six', 'b'), "
                                "(NULL, '%3', 'common', 'c')")
                     .arg(QUuid::createUuid().toString(), QUuid::createUuid().toString(),
                         QUuid::createUuid().toString()));
        // The high ids 40 to 42 make it visible that the copy numbers its bindings afresh.
        sql.exec(QStringLiteral("INSERT INTO macrocalls (id, controller_id, uuid, command, macros, "
                                "enabled) VALUES (40, 5, '%1', 'M150', '', 1), "
                                "(41, 6, '%2', 'M160', '', 1), (42, NULL, '%3', 'M170', '', 1)")
                     .arg(QUuid::createUuid().toString(), QUuid::createUuid().toString(),
                         QUuid::createUuid().toString()));
        // Lift refers to a binding and a profile that exist. Blade refers to no binding and to
        // profile 999, which does not exist. Other belongs to controller 6 and must stay out of
        // the copy.
        sql.exec(QStringLiteral("INSERT INTO executive_node (controller_id, name, tool_type, "
                                "driver_type, activation_macro_bindings_id, work_profile_id) "
                                "VALUES (5, 'Lift', 0, 1, 40, %1), (5, 'Blade', 3, 2, 0, 999), "
                                "(6, 'Other', 0, 2, 0, 0)")
                     .arg(base5));
        sql.exec(QStringLiteral("UPDATE probe_params SET search_dist = 5"));
        const int probeRows
            = sql.value(QStringLiteral("SELECT count(*) FROM probe_params")).toInt();
        bindings()->loadBindings();
        // Remembered to check later that the renumbering in the copy leaves the bindings in memory
        // alone.
        const int runningId = bindings()->bindingById(40)->id();

        QVERIFY(CncBaseSettings().backupController(QStringLiteral("backup.db"), source));

        Sql copy(QStringLiteral("backup.db"));
        // The copy knows a single controller, with id 1 and the serial Any, in place of the
        // source; the rows that belonged to controller 5 now carry that id.
        QCOMPARE(copy.column(QStringLiteral("SELECT id || ' ' || board_serial FROM controllers")),
            QStringList { QStringLiteral("1 Any") });
        // ifnull() is needed because || with a NULL gives NULL. The shared macro keeps its NULL
        // instead of being tied to controller 1.
        QCOMPARE(copy.column(QStringLiteral(
                     "SELECT name || ' ' || ifnull(controller_id, '-') FROM macros ORDER BY name")),
            (QStringList { QStringLiteral("common -"), QStringLiteral("five 1") }));
        // Binding 40 becomes 1 and 42 becomes 2, while 41 of controller 6 is left out.
        QCOMPARE(copy.column(QStringLiteral("SELECT id || ' ' || command || ' ' || "
                                            "ifnull(controller_id, '-') FROM macrocalls ORDER BY "
                                            "command")),
            (QStringList { QStringLiteral("1 M150 1"), QStringLiteral("2 M170 -") }));
        QCOMPARE(copy.column(QStringLiteral("SELECT id || ' ' || controller_id FROM work_profile")),
            QStringList { QStringLiteral("1 1") });
        // References follow the new ids: Lift pointed to binding 40 and now points to 1, and its
        // profile is 1 as well. For Blade the 0 stays 0, and the profile that does not exist
        // becomes 0.
        QCOMPARE(copy.column(QStringLiteral("SELECT name || ' ' || controller_id || ' ' || "
                                            "activation_macro_bindings_id || ' ' || "
                                            "work_profile_id FROM executive_node ORDER BY name")),
            (QStringList { QStringLiteral("Blade 1 0 0"), QStringLiteral("Lift 1 1 1") }));
        QCOMPARE(
            copy.value(QStringLiteral("SELECT count(*) FROM probe_params")).toInt(), probeRows);
        // With no probe rows min() gives NULL, which toInt() turns into 0, so the expected value
        // depends on the row count.
        QCOMPARE(copy.value(QStringLiteral("SELECT min(search_dist) FROM probe_params")).toInt(),
            probeRows > 0 ? 5 : 0);
        QCOMPARE(bindings()->bindingById(40)->id(), runningId);
        QCOMPARE(sql.value(QStringLiteral("SELECT count(*) FROM executive_node")).toInt(), 3);
    }

    void cloneRefusesTheLiveDatabase()
    {
        Sql sql;
        insertNode(sql, QStringLiteral("Mill"), Tool::Milling, QString());
        const int controllers
            = sql.value(QStringLiteral("SELECT count(*) FROM controllers")).toInt();
        support::MessageLog log;
        // The live file is given once by its name and once by its absolute path, because comparing
        // the plain text alone would miss the second form.
        QVERIFY(!CncBaseSettings().backupController(liveDatabase, controllerId()));
        QVERIFY(!CncBaseSettings().backupController(
            SettingsBase::absolutePath(liveDatabase), controllerId()));
        QCOMPARE(sql.value(QStringLiteral("SELECT count(*) FROM executive_node")).toInt(), 1);
        QCOMPARE(
            sql.value(QStringLiteral("SELECT count(*) FROM controllers")).toInt(), controllers);
        // The application's own database must still be readable after the refusals, so the manager
        // loads from it again.
        nodes()->loadNodes();
        QCOMPARE(nodes()->nodes().size(), 1);
    }

    void cloneStopsWhenTheTargetDoesNotOpen()
    {
        Sql sql;
        insertNode(sql, QStringLiteral("Mill"), Tool::Milling, QString());
        // The folder does not exist, so no database file can be created there.
        QVERIFY(!CncBaseSettings().backupController(
            QStringLiteral("/nonexistent/folder/backup.db"), controllerId()));
        QCOMPARE(sql.value(QStringLiteral("SELECT count(*) FROM executive_node")).toInt(), 1);
        // The row for the controller named Any belongs in a copy only. Finding none here shows
        // that the clone did not go on and write into the live database when its target failed to
        // open.
        QCOMPARE(sql.value(QStringLiteral("SELECT count(*) FROM controllers WHERE board_serial = "
                                          "'Any'"))
                     .toInt(),
            0);
    }
};

int main(int argc, char *argv[]) { return runInApplication<tst_ExecutiveNodes>(argc, argv); }

#include "tst_executivenodes.moc"
